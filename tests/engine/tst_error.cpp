#include "engine/error.h"

#include <QTest>

#include <functional>

using namespace engine;

class TestError : public QObject
{
    Q_OBJECT

private slots:
    void subjectKeepsTheKind_data();
    void subjectKeepsTheKind();
};

void TestError::subjectKeepsTheKind_data()
{
    QTest::addColumn<std::function<void()>>("raise");
    QTest::addColumn<std::function<bool(const Error &)>>("isOfKind");
    auto row = [](const char *name, auto raise, auto isOfKind) {
        QTest::newRow(name) << std::function<void()>(raise)
                            << std::function<bool(const Error &)>(isOfKind);
    };
    row(
        "Error", [] { throw Error(QStringLiteral("reason")); },
        [](const Error &e) { return typeid(e) == typeid(Error); });
    row(
        "FormatError", [] { throw FormatError(QStringLiteral("reason")); },
        [](const Error &e) { return dynamic_cast<const FormatError *>(&e) != nullptr; });
    row(
        "KeyViolationError", [] { throw KeyViolationError(QStringLiteral("reason")); },
        [](const Error &e) { return dynamic_cast<const KeyViolationError *>(&e) != nullptr; });
    row(
        "ValidityCheckError", [] { throw ValidityCheckError(QStringLiteral("reason")); },
        [](const Error &e) { return dynamic_cast<const ValidityCheckError *>(&e) != nullptr; });
    row(
        "TableBusyError", [] { throw TableBusyError(QStringLiteral("reason")); },
        [](const Error &e) { return dynamic_cast<const TableBusyError *>(&e) != nullptr; });
    row(
        "TableChangedError", [] { throw TableChangedError(QStringLiteral("reason")); },
        [](const Error &e) { return dynamic_cast<const TableChangedError *>(&e) != nullptr; });
    row(
        "FieldNotFoundError", [] { throw FieldNotFoundError(QStringLiteral("reason")); },
        [](const Error &e) { return dynamic_cast<const FieldNotFoundError *>(&e) != nullptr; });
    row(
        "TypeMismatchError", [] { throw TypeMismatchError(QStringLiteral("reason")); },
        [](const Error &e) { return dynamic_cast<const TypeMismatchError *>(&e) != nullptr; });
}

// A failure that gains its subject on the way up is still the kind of failure it was.
void TestError::subjectKeepsTheKind()
{
    QFETCH(std::function<void()>, raise);
    QFETCH(std::function<bool(const Error &)>, isOfKind);
    try {
        try {
            raise();
        } catch (const Error &error) {
            throwWithSubject(error, QStringLiteral("stock.db"));
        }
        QFAIL("nothing was raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("stock.db: reason"));
        QVERIFY(isOfKind(error));
    }
}

QTEST_APPLESS_MAIN(TestError)
#include "tst_error.moc"
