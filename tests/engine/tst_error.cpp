#include "engine/connection.h"
#include "engine/dataset.h"
#include "engine/driver.h"
#include "engine/error.h"

#include <QTest>

#include <functional>
#include <typeinfo>

using namespace engine;

using Raise = std::function<void(const QString &)>;
using IsOfKind = std::function<bool(const Error &)>;

// Where a store may fail under a data component.
enum class Place { OpenTable, NextRow, Append, OpenQuery, RunStatement };

Q_DECLARE_METATYPE(Raise)
Q_DECLARE_METATYPE(IsOfKind)
Q_DECLARE_METATYPE(Place)

namespace {

// A kind of a kind, declared as a kind added later would be: nothing else in the engine
// knows it, and it must still come back as itself.
class LaterBusyError : public ErrorKind<LaterBusyError, TableBusyError>
{
public:
    using ErrorKind::ErrorKind;
};

// The class exactly, not merely one of its parents.
template <typename Kind> QTestData &kindRow(const char *name, const char *place)
{
    const QByteArray row = place ? QByteArray(name) + ", " + place : QByteArray(name);
    return QTest::newRow(row.constData())
        << Raise([](const QString &message) { throw Kind(message); })
        << IsOfKind([](const Error &e) { return typeid(e) == typeid(Kind); });
}

// One row a kind, the engine's and one declared here; `place` names the rows and, when
// given, fills their third column.
void everyKind(const char *placeName = nullptr, Place place = Place::OpenTable)
{
    using KindRow = QTestData &(*)(const char *, const char *);
    const std::pair<const char *, KindRow> kinds[] = {
        { "Error", &kindRow<Error> },
        { "FormatError", &kindRow<FormatError> },
        { "FieldNotFoundError", &kindRow<FieldNotFoundError> },
        { "TypeMismatchError", &kindRow<TypeMismatchError> },
        { "KeyViolationError", &kindRow<KeyViolationError> },
        { "ValidityCheckError", &kindRow<ValidityCheckError> },
        { "TableChangedError", &kindRow<TableChangedError> },
        { "TableBusyError", &kindRow<TableBusyError> },
        { "UncertainWriteError", &kindRow<UncertainWriteError> },
        { "StopError", &kindRow<StopError> },
        { "a kind of TableBusyError", &kindRow<LaterBusyError> },
    };
    for (const auto &[name, row] : kinds) {
        QTestData &data = row(name, placeName);
        if (placeName)
            data << place;
    }
}

Raise storeRaise;
Place storePlace = Place::OpenTable;

void failAt(Place place)
{
    if (place == storePlace)
        storeRaise(QStringLiteral("Estoque.DB: reason"));
}

class FailingCursor : public RowCursor
{
public:
    const ColumnList &columns() const override { return m_columns; }
    bool next() override
    {
        // The first row comes as the data set opens; the second on its first next().
        if (m_rows++ > 0)
            failAt(Place::NextRow);
        return true;
    }
    QVariant value(int) const override { return QStringLiteral("P1"); }

private:
    ColumnList m_columns { { QStringLiteral("Produto"), ColumnKind::String, 15 } };
    int m_rows = 0;
};

class FailingTable : public TableHandle
{
public:
    const ColumnList &columns() const override { return m_columns; }
    std::unique_ptr<RowCursor> scan() override { return std::make_unique<FailingCursor>(); }
    QVariantList newRow() const override { return { QVariant() }; }
    void append(const QVariantList &) override { failAt(Place::Append); }

private:
    ColumnList m_columns { { QStringLiteral("Produto"), ColumnKind::String, 15 } };
};

class FailingSession : public Session
{
public:
    std::unique_ptr<TableHandle> openTable(const QString &) override
    {
        failAt(Place::OpenTable);
        return std::make_unique<FailingTable>();
    }
    std::unique_ptr<RowCursor> execute(const QString &sql, const QList<BoundParam> &) override
    {
        failAt(sql.startsWith(QLatin1String("SELECT")) ? Place::OpenQuery : Place::RunStatement);
        return std::make_unique<FailingCursor>();
    }
};

} // namespace

class TestError : public QObject
{
    Q_OBJECT

private slots:
    void rewordingKeepsTheKind_data();
    void rewordingKeepsTheKind();
    void kindPassesThroughDataComponents_data();
    void kindPassesThroughDataComponents();
};

void TestError::rewordingKeepsTheKind_data()
{
    QTest::addColumn<Raise>("raise");
    QTest::addColumn<IsOfKind>("isOfKind");
    everyKind();
}

// A failure that gains its subject, or a new text, on the way up is still the kind of failure
// it was.
void TestError::rewordingKeepsTheKind()
{
    QFETCH(Raise, raise);
    QFETCH(IsOfKind, isOfKind);
    const std::function<void(const Error &)> rewordings[] = {
        [](const Error &error) { throwWithSubject(error, QStringLiteral("stock.db")); },
        [](const Error &error) { throwWithMessage(error, QStringLiteral("stock.db: reason")); },
    };
    for (const auto &reword : rewordings) {
        try {
            try {
                raise(QStringLiteral("reason"));
            } catch (const Error &error) {
                reword(error);
            }
            QFAIL("nothing was raised");
        } catch (const Error &error) {
            QCOMPARE(error.message(), QStringLiteral("stock.db: reason"));
            QVERIFY2(isOfKind(error), typeid(error).name());
        }
    }
}

void TestError::kindPassesThroughDataComponents_data()
{
    QTest::addColumn<Raise>("raise");
    QTest::addColumn<IsOfKind>("isOfKind");
    QTest::addColumn<Place>("place");
    const std::pair<Place, const char *> places[] = {
        { Place::OpenTable, "table opened" },
        { Place::NextRow, "table's next row" },
        { Place::Append, "row posted" },
        { Place::OpenQuery, "query opened" },
        { Place::RunStatement, "statement run" },
    };
    for (const auto &[place, name] : places)
        everyKind(name, place);
}

// The data components add nothing to a store's failure, and take nothing from it: the kind
// the store raised is the kind their caller catches.
void TestError::kindPassesThroughDataComponents()
{
    QFETCH(Raise, raise);
    QFETCH(IsOfKind, isOfKind);
    QFETCH(Place, place);
    storeRaise = raise;
    storePlace = place;
    registerDriver(QStringLiteral("FAILING"),
        [](const ParamLines &) { return std::make_unique<FailingSession>(); });
    Connection connection(QStringLiteral("Confeccao"));
    connection.setDriverName(QStringLiteral("FAILING"));
    Table table(QStringLiteral("TEstoque"), &connection);
    table.setTableName(QStringLiteral("Estoque"));
    Field *produto = table.addField(
        QStringLiteral("TEstoqueProduto"), QStringLiteral("Produto"), FieldKind::String, 15);
    Query query(QStringLiteral("QEstoque"), &connection);
    query.addField(
        QStringLiteral("QEstoqueProduto"), QStringLiteral("Produto"), FieldKind::String, 15);
    try {
        switch (place) {
        case Place::OpenTable:
            table.open();
            break;
        case Place::NextRow:
            table.open();
            table.next();
            break;
        case Place::Append:
            table.open();
            table.insert();
            produto->setAsString(QStringLiteral("P1"));
            table.post();
            break;
        case Place::OpenQuery:
            query.setSql({ QStringLiteral("SELECT Produto FROM Estoque") });
            query.open();
            break;
        case Place::RunStatement:
            query.setSql({ QStringLiteral("INSERT INTO Estoque (Produto) VALUES ('P1')") });
            query.execSql();
            break;
        }
        QFAIL("nothing was raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("Estoque.DB: reason"));
        QVERIFY2(isOfKind(error), typeid(error).name());
    }
}

QTEST_GUILESS_MAIN(TestError)
#include "tst_error.moc"
