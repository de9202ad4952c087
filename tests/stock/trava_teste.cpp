// Child process of the read-only tests: the second program that wants the table's lock.
//   trava_teste livre FILE...     exit 0 when an exclusive lock on every file is granted at
//                                 once (and released again), 1 naming the first file that
//                                 someone else holds
//   trava_teste segurar FILE...   takes an exclusive lock on every file, waiting for it, writes
//                                 "travado" and a line feed, and holds them until its standard
//                                 input ends
// The locks are the appender's kind (open-file-description locks on the whole file), so they
// conflict with an appender of ours, in this process or another. Messages go to standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool travar(const char *arquivo, bool esperar)
{
    const int fd = ::open(arquivo, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open '%s': %s\n", arquivo, std::strerror(errno));
        return false;
    }
    struct flock trava
    {
    };
    trava.l_type = F_WRLCK;
    trava.l_whence = SEEK_SET;
    if (::fcntl(fd, esperar ? F_OFD_SETLKW : F_OFD_SETLK, &trava) != 0) {
        std::fprintf(stderr, "'%s' is locked by someone else: %s\n", arquivo, std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Kept open while holding; closed (which releases the lock) otherwise.
    if (!esperar)
        ::close(fd);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "livre") != 0 && std::strcmp(argv[1], "segurar") != 0)) {
        std::fprintf(stderr, "usage: trava_teste livre|segurar FILE...\n");
        return 2;
    }
    const bool segurar = std::strcmp(argv[1], "segurar") == 0;
    for (int i = 2; i < argc; ++i) {
        if (!travar(argv[i], segurar))
            return 1;
    }
    if (!segurar)
        return 0;
    std::puts("travado");
    std::fflush(stdout);
    char resto[256];
    while (::read(0, resto, sizeof resto) > 0) { }
    return 0;
}
