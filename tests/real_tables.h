#pragma once
// The real tables (written by the engine, and a stock database written by pxlib) are read in
// place from ZE_SHARED_FIXTURES, ../shared/fixtures beside the source tree, and are never
// copied into the repository. A case that needs one skips, when it is absent, with one line
// that starts with RealTablesAbsent: scripts/test counts those lines apart from other skips,
// and fails under CI, where the tables must be there. Requires: the target defines
// ZE_SHARED_FIXTURES.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTest>

namespace realtables {

// The start of every skip line of a case that wants a real table; scripts/test looks for it.
inline constexpr char RealTablesAbsent[] = "real tables absent:";

inline QString folder()
{
    return QDir::cleanPath(QStringLiteral(ZE_SHARED_FIXTURES));
}

// `relative` inside the fixtures folder ("paradox-real/dbdemos/employee.db").
inline QString path(const QString &relative)
{
    return folder() + QLatin1Char('/') + relative;
}

inline bool present(const QString &relative)
{
    return QFileInfo::exists(path(relative));
}

inline QByteArray absentMessage(const QString &relative)
{
    return QByteArray(RealTablesAbsent) + ' ' + relative.toUtf8() + " is not in "
        + folder().toUtf8();
}

// The data of a case that takes nothing else and runs on a table of ours and on a real one: a
// column "start" holding "ours" or `real`, a row of each.
inline void startRows(const char *real)
{
    QTest::addColumn<QString>("start");
    QTest::newRow("ours") << QStringLiteral("ours");
    QTest::newRow(real) << QString::fromLatin1(real);
}

} // namespace realtables

// Skips the running case, with the one line above, unless `relative` is in the fixtures folder.
#define ZE_REQUIRE_REAL_TABLE(relative)                                                            \
    do {                                                                                           \
        if (!realtables::present(relative))                                                        \
            QSKIP(realtables::absentMessage(relative).constData());                                \
    } while (false)

// The same for a case whose table, a copy of the real `relative`, is `path`: empty when the
// real tables are absent.
#define ZE_REQUIRE_COPY(path, relative)                                                            \
    do {                                                                                           \
        if ((path).isEmpty())                                                                      \
            QSKIP(realtables::absentMessage(relative).constData());                                \
    } while (false)
