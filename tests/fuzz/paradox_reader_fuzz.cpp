// Feeds arbitrary bytes to the Paradox reader as a table file, and the same bytes as its .MB
// companion, then reads every value of every record. engine::Error (FormatError among them)
// is the expected answer to bad input; a crash, a sanitizer report, a hang or any other
// exception is a bug.
#include "engine/error.h"
#include "engine/paradox/table.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    const QString table = dir.filePath(QStringLiteral("fuzz.db"));
    writeFile(table, data, size);
    writeFile(dir.filePath(QStringLiteral("fuzz.mb")), data, size);

    engine::paradox::OpenOptions options;
    options.bcdAsDecimal = size % 2 == 1;
    try {
        engine::paradox::TableReader reader(table, options);
        reader.columns();
        while (reader.next()) {
            reader.rawRecord();
            for (int i = 0; i < reader.header().fields.size(); ++i) {
                try {
                    reader.value(i);
                } catch (const engine::Error &) {
                    // One bad value; the rest of the record must still read safely.
                }
            }
        }
    } catch (const engine::Error &) { }
    return 0;
}
