#pragma once
// The commands of pxtool. Each lives in cmd_<name>.cpp; to add one, declare its run function
// here, add its line to Commands and its file to CMakeLists.txt. A command gets the arguments
// after its name, prints its usage on --help, writes its output to standard output and raises
// engine::Error (UsageError for bad arguments) on failure; main() alone catches.
#include "engine/error.h"

#include <QStringList>

namespace pxtool {

// Arguments a command cannot make sense of; main() adds the hint to run --help.
class UsageError : public engine::ErrorKind<UsageError>
{
public:
    using ErrorKind::ErrorKind;
};

struct Command
{
    const char *name;
    const char *synopsis; // the arguments, as --help shows them
    const char *summary;
    int (*run)(const QStringList &arguments); // the exit status
};

int runInfo(const QStringList &arguments);
int runCheck(const QStringList &arguments);
int runDump(const QStringList &arguments);
int runCreate(const QStringList &arguments);
int runAppend(const QStringList &arguments);
int runSample(const QStringList &arguments);
int runQuery(const QStringList &arguments);
int runJournal(const QStringList &arguments);

inline constexpr Command Commands[] = {
    { "info", "FILE", "print the table's level, code page, counts and fields", runInfo },
    { "check", "FILE", "check the table's indexes against its data", runCheck },
    { "journal", "FILE [--set-aside]",
        "show what an unfinished append's journal would put back, or set it aside", runJournal },
    { "dump", "FILE [--codepage N]", "write the records as CSV on standard output", runDump },
    { "create", "FILE --field NAME:TYPE[:SIZE] ... [--level 7|4] [--codepage N]",
        "create an empty unkeyed table", runCreate },
    { "append", "FILE [--codepage N] < CSV", "append the CSV records on standard input",
        runAppend },
    { "sample", "DIR", "write the sample stock database", runSample },
    { "query", "DIR 'SQL' [--param NAME=VALUE ...]",
        "run an SQL statement on the tables of DIR and write its rows as CSV", runQuery },
};

// The usage text of one command: its synopsis, summary and the details given.
QString usage(const Command &command, const QString &details);
// The command called `name`; Requires: it is in Commands.
const Command &command(const char *name);
// True when the arguments hold --help or -h.
bool wantsHelp(const QStringList &arguments);
// The one FILE of a command that takes no options; throws UsageError on an option or on
// any other count of arguments.
QString onlyFile(const QStringList &arguments);
// Writes UTF-8 bytes to standard output; raises engine::Error when the write fails.
void writeOut(const QByteArray &bytes);

} // namespace pxtool
