#pragma once
// W1, the stock data the benchmarks of whole operations share: by default 1,000,000 stock
// rows over 20,000 registered products (and 500 that are not), one to four lots each, dates
// over three years, written as Paradox tables by pxlib (its own 2 KiB blocks, values encoded
// by pxlib) and as the same rows in a native SQLite file, dates as Julian days. The balance
// query at the cut-off gives about 53,000 pairs. Fixed seed: the same rows every run.
#include "tests/estoque_fields.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// pxlib's header declares its functions without C linkage for C++.
extern "C" {
#include <paradox.h>
}

namespace bench::w1 {

// 2025-06-30 00:00 as a Julian day, how SQLite's julianday() gives it.
constexpr double CutoffJulian = 2460856.5;
constexpr int Products = 20000;

[[noreturn]] inline void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "W1: %s: %s\n", what, qPrintable(detail));
    std::exit(2);
}

struct Column
{
    QByteArray name;
    char type; // pxfAlpha, pxfNumber or pxfTimestamp
    int size;
};

// One table written by pxlib and by SQLite. Values go in as text (an empty one is NULL), as a
// double, or for a timestamp as whole milliseconds since 0001-01-01 00:00.
class TableWriter
{
public:
    TableWriter(const QString &paradoxDir, sqlite3 *db, const char *table,
        const std::vector<Column> &columns)
        : m_columns(columns), m_db(db)
    {
        m_doc = PX_new();
        auto *fields = static_cast<pxfield_t *>(
            m_doc->malloc(m_doc, sizeof(pxfield_t) * columns.size(), "w1"));
        QString sql = QStringLiteral("CREATE TABLE %1 (").arg(QLatin1String(table));
        QString marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            fields[i].px_fname = static_cast<char *>(
                m_doc->malloc(m_doc, std::size_t(columns[i].name.size()) + 1, "w1"));
            std::strcpy(fields[i].px_fname, columns[i].name.constData());
            fields[i].px_ftype = columns[i].type;
            fields[i].px_flen = columns[i].size;
            fields[i].px_fdc = 0;
            m_recordSize += columns[i].size;
            sql += QStringLiteral("%1%2 %3").arg(i ? ", " : "", QLatin1String(columns[i].name),
                columns[i].type == pxfAlpha ? "TEXT" : "REAL");
            marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
        }
        const QByteArray path
            = QFile::encodeName(QDir(paradoxDir).filePath(QLatin1String(table) + ".DB"));
        if (PX_create_file(
                m_doc, fields, int(columns.size()), path.constData(), pxfFileTypNonIndexDB)
            < 0)
            fail("pxlib cannot create", QString::fromLocal8Bit(path));
        PX_set_value(m_doc, "codepage", 1252);
        exec(db, (sql + ")").toUtf8().constData());
        const QByteArray insert = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                      .arg(QLatin1String(table), marks)
                                      .toUtf8();
        sqlite3_prepare_v2(db, insert.constData(), -1, &m_insert, nullptr);
        m_record.resize(size_t(m_recordSize));
    }
    ~TableWriter()
    {
        PX_close(m_doc);
        PX_delete(m_doc);
        sqlite3_finalize(m_insert);
    }

    struct Value
    {
        QByteArray text;
        double number = 0;
    };
    void add(const std::vector<Value> &values)
    {
        std::memset(m_record.data(), 0, m_record.size());
        char *out = m_record.data();
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const Column &c = m_columns[i];
            const Value &v = values[i];
            if (c.type == pxfAlpha) {
                if (!v.text.isEmpty()) {
                    PX_put_data_alpha(m_doc, out, c.size, const_cast<char *>(v.text.constData()));
                    sqlite3_bind_text(m_insert, int(i) + 1, v.text.constData(), int(v.text.size()),
                        SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_null(m_insert, int(i) + 1);
                }
            } else if (c.type == pxfTimestamp) {
                // Paradox counts 0001-01-01 as day 1 (engine/paradox/FORMAT.md 5.4); SQLite's
                // julianday() divides whole milliseconds since the Julian epoch by a day.
                PX_put_data_double(m_doc, out, c.size, v.number + 86400000.0);
                sqlite3_bind_double(
                    m_insert, int(i) + 1, (v.number + 148731163200000.0) / 86400000.0);
            } else {
                PX_put_data_double(m_doc, out, c.size, v.number);
                sqlite3_bind_double(m_insert, int(i) + 1, v.number);
            }
            out += c.size;
        }
        if (PX_put_record(m_doc, m_record.data()) < 0)
            fail("pxlib", QStringLiteral("cannot put a record"));
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            fail("sqlite", QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_reset(m_insert);
    }

    static void exec(sqlite3 *db, const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
            fail("sqlite", QString::fromUtf8(error));
    }

private:
    std::vector<Column> m_columns;
    sqlite3 *m_db;
    pxdoc_t *m_doc = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    int m_recordSize = 0;
    std::vector<char> m_record;
};

// The columns of W1's Estoque: the tests' layout (tests/estoque_fields.h) in pxlib's terms.
inline std::vector<Column> estoqueColumns()
{
    using engine::paradox::FieldType;
    std::vector<Column> columns;
    for (const engine::paradox::FieldDesc &field : testsupport::estoqueFields()) {
        const char type = field.type == FieldType::Alpha ? pxfAlpha
            : field.type == FieldType::Number            ? pxfNumber
            : field.type == FieldType::Timestamp         ? pxfTimestamp
                                                         : 0;
        if (!type)
            fail("no pxlib type for the Estoque field", field.name);
        columns.push_back({ field.name.toLatin1(), type, field.size });
    }
    return columns;
}

// Writes the four tables into paradoxDir (Estoque.DB, Cad_Produtos.DB, Cad_Grupos.DB,
// Cad_SuperGruposProdutos.DB) and into the SQLite file sqliteFile, which must not exist.
inline void write(const QString &paradoxDir, const QString &sqliteFile, int rows = 1000000)
{
    QDir().mkpath(paradoxDir);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(sqliteFile).constData(), &db) != SQLITE_OK)
        fail("sqlite cannot open", sqliteFile);
    TableWriter::exec(db, "BEGIN");
    {
        TableWriter t(paradoxDir, db, "Cad_SuperGruposProdutos",
            { { "Grupo", pxfAlpha, 2 }, { "Descricao", pxfAlpha, 50 } });
        for (int s = 1; s <= 10; ++s)
            t.add({ { QByteArray::number(s).rightJustified(2, '0') },
                { "Supergrupo " + QByteArray::number(s) } });
    }
    {
        // Groups 191 to 200 name a supergroup that is not registered.
        TableWriter t(paradoxDir, db, "Cad_Grupos",
            { { "Grupo", pxfAlpha, 5 }, { "Supergrupo", pxfAlpha, 2 } });
        for (int g = 1; g <= 200; ++g)
            t.add({ { "G" + QByteArray::number(g).rightJustified(4, '0') },
                { QByteArray::number(g > 190 ? 99 : g % 10 + 1).rightJustified(2, '0') } });
    }
    auto product = [](int p) { return "CAM-" + QByteArray::number(p).rightJustified(6, '0'); };
    {
        TableWriter t(paradoxDir, db, "Cad_Produtos",
            { { "Produto", pxfAlpha, 15 }, { "Grupo", pxfAlpha, 5 } });
        for (int p = 1; p <= Products; ++p)
            t.add({ { product(p) },
                { "G" + QByteArray::number(p % 200 + 1).rightJustified(4, '0') } });
    }
    {
        TableWriter t(paradoxDir, db, "Estoque", estoqueColumns());
        QRandomGenerator random(20250630);
        const char *tipos[] = { "ENTRADA", "SAIDA", "AJUSTE", "DEVOLUCAO", "TRANSF" };
        const double start = double(QDate(1, 1, 1).daysTo(QDate(2024, 1, 1))) * 86400000.0;
        for (int i = 0; i < rows; ++i) {
            const int p = int(random.bounded(Products + 500)) + 1;
            const int lots = p % 4 + 1;
            // A tenth of the rows of every fifth product carry no lot.
            const QByteArray lote = p % 5 == 0 && random.bounded(10) == 0
                ? QByteArray()
                : "L" + QByteArray::number(p) + "-" + QByteArray::number(random.bounded(lots) + 1);
            const int c = int(random.bounded(20));
            t.add({ { product(p) }, { {}, double(int(random.bounded(801)) - 400) / 4.0 },
                { tipos[random.bounded(5)] },
                { QByteArray::number(i % 100000).rightJustified(5, '0') },
                { {}, start + double(random.bounded(3 * 365 * 86400)) * 1000.0 }, { lote },
                { {}, double(int(random.bounded(41)) - 20) },
                { c == 0 ? QByteArray() : QByteArray(c < 2 ? "T" : "F") } });
        }
    }
    TableWriter::exec(db, "COMMIT");
    sqlite3_close(db);
}

struct Files
{
    QString paradoxDir;
    QString sqliteFile;
};

// W1 with `rows` stock rows: in $ZE_BENCH_W1/<rows> when that variable is set, written there the
// first time and used again later (pxlib walks the block chain for every record it puts, so a
// million rows take it minutes), else written anew into `scratch`.
inline Files prepare(const QString &scratch, int rows = 1000000)
{
    const QByteArray cache = qgetenv("ZE_BENCH_W1");
    const QDir dir(
        cache.isEmpty() ? scratch : QDir(QFile::decodeName(cache)).filePath(QString::number(rows)));
    const Files files { dir.filePath(QStringLiteral("paradox")),
        dir.filePath(QStringLiteral("w1.sqlite")) };
    const QString done = dir.filePath(QStringLiteral("complete"));
    if (!cache.isEmpty() && QFile::exists(done))
        return files;
    std::printf("writing W1 (%d stock rows) with pxlib into %s...\n", rows, qPrintable(dir.path()));
    std::fflush(stdout);
    QDir(files.paradoxDir).removeRecursively();
    QFile::remove(files.sqliteFile);
    write(files.paradoxDir, files.sqliteFile, rows);
    QFile marker(done);
    if (!marker.open(QIODevice::WriteOnly))
        fail("cannot write", done);
    return files;
}

} // namespace bench::w1
