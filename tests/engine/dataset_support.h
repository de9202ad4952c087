#pragma once
// What the connection, data component and balance query tests share: tables made with
// createTable and filled through TableAppender, the shared fixtures folder, and a driver that
// records the lines it was opened with. The balance query is the program's own
// (stock::LinhasQEstoque(), stock/dados_estoque.h), so these tests run the text it sends.
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/paradox/table.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace datasettest {

using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

FieldDesc alpha(const QString &name, int size);
FieldDesc field(const QString &name, FieldType type); // fixed-size types

// Creates `dir`/`fileName` with `fields` and appends `rows`.
void makeTable(const QString &dir, const QString &fileName, const QList<FieldDesc> &fields,
    const QList<QVariantList> &rows = {});
// The same table on a Firebird session, under the unquoted `name`, each column of the server
// type the stock tables are held in there (Number as DOUBLE PRECISION, Alpha as VARCHAR);
// a NULL in `rows` stays NULL, as no column has a default. Throws engine::Error with the
// server's text.
void makeFirebirdTable(engine::Session &session, const QString &name,
    const QList<FieldDesc> &fields, const QList<QVariantList> &rows = {});

// ${ZE_SHARED_FIXTURES}/paradox-pxlib/stock-2000-seed1, or empty when absent.
QString stockFixture();
// The four stock tables of that shared database, with the same traits (drawn from a fixed
// sequence, so the same on every machine), made in `dir` by our creator and appender: 2000
// movements over 40 products, fractions and negative quantities, times at and just after
// midnight, NULL lots and Cancelado, products missing from Cad_Produtos or with unregistered or
// NULL groups, groups with NULL or unregistered supergroups, and supergroup names with
// accents, a quote and an ampersand ("Calças e Bermudas", "Linha D'Água", "Jeans & Sarja").
void makeStockDatabase(const QString &dir);
// Copies the files of `from` into `to`, writable. False when `from` is absent.
bool copyFolder(const QString &from, const QString &to);

// Every row of a table file through TableReader.
QList<QVariantList> readRows(const QString &path);

// Registers driver RECORDER: its sessions store the lines they were opened with in
// recordedLines() and open no table.
void registerRecorder();
engine::ParamLines recordedLines();

QDateTime at(
    int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);

} // namespace datasettest
