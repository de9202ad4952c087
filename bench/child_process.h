#pragma once
// Runs a program as a child process with some bytes on its standard input, and reports its
// output, its wall-clock time and its own peak memory (wait4's rusage, which QProcess does not
// give), so that ours and a peer are measured the same way.
#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

struct ChildRun
{
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    double peakMiB = 0;
    QByteArray output;
};

// Exits the benchmark when the program cannot be started or does not exit with 0.
inline ChildRun runChild(const QStringList &command, const QByteArray &input = {})
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    std::vector<QByteArray> arguments;
    for (const QString &argument : command)
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    ChildRun run;
    qsizetype written = 0;
    if (input.isEmpty()) {
        close(in[1]);
        in[1] = -1;
    }
    for (;;) {
        pollfd fds[2] = { { out[0], POLLIN, 0 }, { in[1], POLLOUT, 0 } };
        if (poll(fds, in[1] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (in[1] >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.constData() + written,
                size_t(qMin<qsizetype>(input.size() - written, 1 << 16)));
            if (n > 0)
                written += n;
            if (n <= 0 || written == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[1 << 16];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            run.output.append(buffer, n);
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(command.join(u' ')));
        std::exit(2);
    }
    return run;
}

} // namespace bench
