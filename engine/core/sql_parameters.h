#pragma once
// The :Name parameters of a statement's text, found one way for every store: the data
// components derive a query's parameters from it and the server drivers turn the same marks
// into '?', so a name the caller is asked to set is the name the statement is run with.
#include <QList>
#include <QString>
#include <QStringView>

namespace engine {

// A colon and a name: a letter or '_', then letters, digits, '_' and '$' (as in SQLite's
// parameters and the servers' identifiers, RDB$DATABASE). Outside quoted literals and quoted
// identifiers (a doubled quote stays inside) and comments (-- to the line's end, /* */).
// A colon before anything else (a digit: an array slice 1:2) marks nothing.
struct SqlParameter
{
    qsizetype start = 0; // of the colon
    qsizetype length = 0; // the colon and the name
    QString name; // without the colon, as written
};

// Every mark in order of appearance, a name used twice once each time.
QList<SqlParameter> sqlParameters(QStringView sql);

} // namespace engine
