// Scans every field of a 1,000,000-row stock table with TableReader and with pxlib, in one
// run over the same file, and prints the times and their ratio. Goal: ours at least 5x faster.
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
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Estoque.DB"));
    {
        engine::paradox::createTable(path, bench::estoqueFields());
        engine::paradox::TableAppender table(path);
        bench::EstoqueRows generator;
        for (int i = 0; i < rows; ++i)
            table.append(generator.next());
        table.close();
    }

    // Warm the page cache so that neither side pays for the first read.
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            while (!file.read(1 << 20).isEmpty()) { }
        }
    }

    QElapsedTimer timer;
    timer.start();
    qint64 seen = 0;
    {
        engine::paradox::TableReader reader(path);
        const int fields = int(reader.header().fields.size());
        while (reader.next()) {
            for (int f = 0; f < fields; ++f)
                seen += reader.value(f).isValid();
        }
    }
    const qint64 ours = timer.nsecsElapsed();

    timer.restart();
    qint64 theirSeen = 0;
    {
        pxdoc_t *doc = PX_new();
        PX_open_file(doc, QFile::encodeName(path).constData());
        PX_set_targetencoding(doc, "UTF-8");
        const int records = PX_get_num_records(doc);
        const int fields = PX_get_num_fields(doc);
        for (int r = 0; r < records; ++r) {
            pxval_t **values = PX_retrieve_record(doc, r);
            for (int f = 0; f < fields; ++f) {
                theirSeen += !values[f]->isnull;
                if (values[f]->type == pxfAlpha && values[f]->value.str.val)
                    doc->free(doc, values[f]->value.str.val);
                doc->free(doc, values[f]);
            }
            doc->free(doc, values);
        }
        PX_close(doc);
        PX_delete(doc);
    }
    const qint64 theirs = timer.nsecsElapsed();

    std::printf("paradox scan, %d rows x 8 fields: ours %.3f s, pxlib %.3f s, pxlib/ours %.2fx "
                "(goal >= 5x); values seen %lld / %lld\n",
        rows, ours / 1e9, theirs / 1e9, double(theirs) / double(ours), static_cast<long long>(seen),
        static_cast<long long>(theirSeen));
    return 0;
}
