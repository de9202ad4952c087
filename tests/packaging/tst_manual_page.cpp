// The manual page of pxtool against the tool itself: every command that `pxtool --help` lists
// has its entry, with every option of its synopsis, and the page describes no command the
// tool lacks.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

struct HelpEntry
{
    QString name;
    QString synopsis;
};

// "  NAME SYNOPSIS" lines under "Commands:" in the overview.
QList<HelpEntry> helpEntries()
{
    QProcess pxtool;
    pxtool.start(QStringLiteral(ZE_PXTOOL), { QStringLiteral("--help") });
    if (!pxtool.waitForFinished() || pxtool.exitCode() != 0)
        qFatal("pxtool --help failed: %s", pxtool.readAllStandardError().constData());
    QList<HelpEntry> entries;
    static const QRegularExpression line(QStringLiteral("^  (\\S+) ?(.*)$"));
    for (const QString &text : QString::fromUtf8(pxtool.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            entries.append({ match.captured(1), match.captured(2) });
    }
    return entries;
}

// The entries of the COMMANDS section, by command name, as plain text.
QMap<QString, QString> pageEntries()
{
    QFile file(QStringLiteral(ZE_MANUAL_PAGE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the manual page: %s", qPrintable(file.errorString()));
    const QString page = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH COMMANDS\n"));
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    QMap<QString, QString> entries;
    for (const QString &entry : page.mid(start, end - start).split(QStringLiteral("\n.TP\n")).mid(1)) {
        static const QRegularExpression name(QStringLiteral("^\\.BI? (\\S+)"));
        const QRegularExpressionMatch match = name.match(entry);
        if (match.hasMatch())
            entries.insert(match.captured(1), entry);
    }
    return entries;
}

} // namespace

class TestManualPage : public QObject
{
    Q_OBJECT

private slots:
    void describesTheCommand_data();
    void describesTheCommand();
    void describesNoOtherCommand();
};

void TestManualPage::describesTheCommand_data()
{
    QTest::addColumn<QString>("synopsis");
    for (const HelpEntry &entry : helpEntries())
        QTest::newRow(qPrintable(entry.name)) << entry.synopsis;
}

void TestManualPage::describesTheCommand()
{
    QFETCH(QString, synopsis);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    const QMap<QString, QString> entries = pageEntries();
    QVERIFY2(entries.contains(name), qPrintable(name + QStringLiteral(" has no entry")));
    static const QRegularExpression option(QStringLiteral("--[a-z-]+"));
    for (const QRegularExpressionMatch &match : option.globalMatch(synopsis))
        QVERIFY2(entries.value(name).contains(match.captured()),
                 qPrintable(name + QStringLiteral(": the page lacks ") + match.captured()));
}

void TestManualPage::describesNoOtherCommand()
{
    QStringList commands;
    for (const HelpEntry &entry : helpEntries())
        commands << entry.name;
    for (const QString &name : pageEntries().keys())
        QVERIFY2(commands.contains(name), qPrintable(name + QStringLiteral(" is not a command of pxtool")));
}

QTEST_GUILESS_MAIN(TestManualPage)
#include "tst_manual_page.moc"
