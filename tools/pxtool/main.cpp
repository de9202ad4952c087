// pxtool COMMAND [ARGUMENTS]: inspect, dump, create and append to Paradox tables through the
// engine. The commands are listed in commands.h.
#include "tools/pxtool/commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace pxtool {

QString usage(const Command &command, const QString &details)
{
    QString text = QStringLiteral("usage: pxtool %1 %2\n%3.\n")
                       .arg(QLatin1String(command.name), QLatin1String(command.synopsis),
                           QLatin1String(command.summary));
    if (!details.isEmpty())
        text += QLatin1Char('\n') + details;
    return text;
}

const Command &command(const char *name)
{
    for (const Command &entry : Commands) {
        if (std::strcmp(entry.name, name) == 0)
            return entry;
    }
    Q_ASSERT(false);
    return Commands[0];
}

bool wantsHelp(const QStringList &arguments)
{
    return arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"));
}

QString onlyFile(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')))
            throw UsageError(QStringLiteral("unknown option '%1'").arg(argument));
    }
    if (arguments.size() != 1)
        throw UsageError(QStringLiteral("expects one FILE"));
    return arguments.first();
}

void writeOut(const QByteArray &bytes)
{
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        throw engine::Error(QStringLiteral("cannot write to standard output: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace pxtool

namespace {

QString overview()
{
    QString text = QStringLiteral("usage: pxtool COMMAND [ARGUMENTS]\n"
                                  "Works on Paradox table files (NAME.DB and its companions).\n\n"
                                  "Commands:\n");
    for (const pxtool::Command &command : pxtool::Commands)
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QLatin1String(command.name), QLatin1String(command.synopsis),
                        QLatin1String(command.summary));
    text += QStringLiteral("\n'pxtool COMMAND --help' describes one command.\n");
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The CSV's lines end in CR LF already: the C runtime's text mode would add a CR to each.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs(qPrintable(overview()), stderr);
        return 2;
    }
    if (arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")) {
        std::fputs(overview().toUtf8().constData(), stdout);
        return 0;
    }
    const QString name = arguments.takeFirst();
    for (const pxtool::Command &command : pxtool::Commands) {
        if (name != QLatin1String(command.name))
            continue;
        try {
            const int status = command.run(arguments);
            if (std::fflush(stdout) != 0)
                throw engine::Error(QStringLiteral("cannot write to standard output: %1")
                                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return status;
        } catch (const pxtool::UsageError &error) {
            std::fprintf(stderr, "pxtool %s: %s (see 'pxtool %s --help')\n", command.name,
                error.what(), command.name);
            return 2;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "pxtool %s: %s\n", command.name, error.what());
            return 1;
        }
    }
    std::fprintf(stderr, "pxtool: '%s' is not a command (see 'pxtool --help')\n",
        name.toLocal8Bit().constData());
    return 2;
}
