// Child process of the read-only tests: the second program that wants the table's lock.
//   trava_teste livre FILE...     exit 0 when an exclusive lock on every file is granted at
//                                 once (and released again), 1 naming the first file that
//                                 someone else holds
//   trava_teste segurar FILE...   takes an exclusive lock on every file, waiting for it, writes
//                                 "travado" and a line feed, and holds them until its standard
//                                 input ends
// The locks are the appender's own (engine/paradox/files/file_io.h), so they conflict with an
// appender of ours, in this process or another. Messages go to standard error.
#include "engine/error.h"
#include "paradox/files/file_io.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>

namespace io = engine::paradox::io;

int main(int argc, char **argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "livre") != 0 && std::strcmp(argv[1], "segurar") != 0)) {
        std::fprintf(stderr, "usage: trava_teste livre|segurar FILE...\n");
        return 2;
    }
    const bool segurar = std::strcmp(argv[1], "segurar") == 0;
    std::vector<int> arquivos;
    std::vector<std::unique_ptr<io::FileLock>> travas;
    try {
        for (int i = 2; i < argc; ++i) {
            const QString arquivo = QString::fromLocal8Bit(argv[i]);
            const int fd = io::openFile(arquivo, O_RDWR);
            arquivos.push_back(fd);
            if (segurar) {
                travas.push_back(std::make_unique<io::FileLock>(fd, arquivo));
            } else if (!io::lockIsFree(fd, arquivo)) {
                std::fprintf(stderr, "'%s' is locked by someone else\n", argv[i]);
                return 1;
            }
        }
    } catch (const engine::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    if (!segurar)
        return 0;
    std::puts("travado");
    std::fflush(stdout);
    char resto[256];
    while (std::fread(resto, 1, sizeof resto, stdin) > 0) { }
    return 0;
}
