// Appends 100,000 stock records to a new table with TableAppender (each append written
// through to the system) and with pxlib (PX_put_record into a new table, written when pxlib
// sees fit), in one run, and prints the times and their ratio. Goal: ours no slower.
#include "bench/paradox_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

// pxlib's header declares its functions without C linkage for C++.
extern "C" {
#include <paradox.h>
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    QList<QVariantList> values;
    bench::EstoqueRows generator;
    for (int i = 0; i < rows; ++i)
        values << generator.next();

    // Ours, encoding included.
    const QString ourPath = dir.filePath(QStringLiteral("Ours.DB"));
    QElapsedTimer timer;
    timer.start();
    {
        engine::paradox::createTable(ourPath, bench::estoqueFields());
        engine::paradox::TableAppender table(ourPath);
        for (const QVariantList &row : values)
            table.append(row);
        table.close();
    }
    const qint64 ours = timer.nsecsElapsed();

    // pxlib gets the records already encoded (read back from our table), so its time is the
    // writing alone.
    QList<QByteArray> records;
    {
        engine::paradox::TableReader reader(ourPath);
        while (reader.next())
            records << reader.rawRecord();
    }
    const QString theirPath = dir.filePath(QStringLiteral("Pxlib.DB"));
    timer.restart();
    {
        pxdoc_t *doc = PX_new();
        const QList<engine::paradox::FieldDesc> fields = bench::estoqueFields();
        auto *pxfields = static_cast<pxfield_t *>(
            doc->malloc(doc, sizeof(pxfield_t) * fields.size(), "bench"));
        for (int i = 0; i < fields.size(); ++i) {
            const QByteArray name = fields.at(i).name.toLatin1();
            pxfields[i].px_fname = static_cast<char *>(doc->malloc(doc, name.size() + 1, "bench"));
            qstrcpy(pxfields[i].px_fname, name.constData());
            pxfields[i].px_ftype = char(fields.at(i).type);
            pxfields[i].px_flen = fields.at(i).size;
            pxfields[i].px_fdc = 0;
        }
        PX_create_file(doc, pxfields, int(fields.size()), QFile::encodeName(theirPath).constData(),
            pxfFileTypNonIndexDB);
        for (QByteArray &record : records)
            PX_put_record(doc, record.data());
        PX_close(doc);
        PX_delete(doc);
    }
    const qint64 theirs = timer.nsecsElapsed();

    std::printf("paradox append, %d records: ours %.3f s (write-through, one lock each), pxlib "
                "%.3f s, pxlib/ours %.2fx (goal >= 1x)\n",
        rows, ours / 1e9, theirs / 1e9, double(theirs) / double(ours));
    return 0;
}
