// The manual pages against the tools themselves. pxtool's: every command that `pxtool --help`
// lists has its entry, with every option its own --help names, and the page describes no
// command the tool lacks. zerar-estoque-saldos's: the same for its commands, its options and
// its exit codes, which its one --help lists together.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

QString pxtoolOutput(const QStringList &arguments)
{
    QProcess pxtool;
    pxtool.start(QStringLiteral(ZE_PXTOOL), arguments);
    if (!pxtool.waitForFinished() || pxtool.exitCode() != 0)
        qFatal("pxtool %s failed: %s", qPrintable(arguments.join(u' ')),
            pxtool.readAllStandardError().constData());
    return QString::fromUtf8(pxtool.readAllStandardOutput());
}

// The "  NAME SYNOPSIS" lines under "Commands:" in the overview.
QStringList commandNames()
{
    QStringList names;
    static const QRegularExpression line(QStringLiteral("^  (\\S+)"));
    for (const QString &text : pxtoolOutput({ QStringLiteral("--help") }).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

// The entries of the COMMANDS section, by command name, as plain text.
QMap<QString, QString> pageEntries()
{
    QFile file(QStringLiteral(ZE_MANUAL_PAGE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the manual page: %s", qPrintable(file.errorString()));
    const QString page
        = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH COMMANDS\n"));
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    // An entry whose tag is an option belongs to the command above it.
    QMap<QString, QString> entries;
    QString command;
    for (const QString &entry :
        page.mid(start, end - start).split(QStringLiteral("\n.TP\n")).mid(1)) {
        static const QRegularExpression tag(QStringLiteral("^\\.B[IR]? (\\S+)"));
        const QString name = tag.match(entry).captured(1);
        if (!name.startsWith(u'-'))
            command = name;
        entries[command] += entry;
    }
    return entries;
}

QString saldosHelp()
{
    QProcess saldos;
    saldos.start(QStringLiteral(ZE_SALDOS), { QStringLiteral("--help") });
    if (!saldos.waitForFinished() || saldos.exitCode() != 0)
        qFatal("zerar-estoque-saldos --help failed: %s", saldos.readAllStandardError().constData());
    // The help goes to a pipe in the system's 8-bit code page (Windows-1252 on Windows).
    return QString::fromLocal8Bit(saldos.readAllStandardOutput());
}

// The first words of the "  WORD  ..." lines of the help's block under `heading`.
QStringList helpBlock(const QString &help, const QString &heading)
{
    QStringList words;
    const qsizetype start = help.indexOf(u'\n' + heading + u'\n');
    if (start < 0)
        return words;
    static const QRegularExpression line(QStringLiteral("^  (\\S+)"));
    for (const QString &text : help.mid(start + heading.size() + 2).split(u'\n')) {
        if (text.isEmpty())
            break;
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            words << match.captured(1).remove(u',');
    }
    return words;
}

// The tags of the .TP entries of one section of the page, and its text.
QStringList sectionTags(const QString &page, const QString &section, QString *text = nullptr)
{
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH ") + section + u'\n');
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    const QString body = start < 0 ? QString() : page.mid(start, end - start);
    if (text)
        *text = body;
    QStringList tags;
    static const QRegularExpression tag(QStringLiteral("\n\\.TP\n\\.B[IR]? (\\S+)"));
    for (const QRegularExpressionMatch &match : tag.globalMatch(body))
        tags << match.captured(1);
    return tags;
}

QString saldosPage()
{
    QFile file(QStringLiteral(ZE_SALDOS_PAGE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the manual page: %s", qPrintable(file.errorString()));
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

} // namespace

class TestManualPage : public QObject
{
    Q_OBJECT

private slots:
    void describesTheCommand_data();
    void describesTheCommand();
    void describesNoOtherCommand();
    void balanceToolPageMatchesItsHelp();
};

void TestManualPage::describesTheCommand_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : commandNames())
        QTest::newRow(qPrintable(name)) << name;
}

void TestManualPage::describesTheCommand()
{
    QFETCH(QString, name);
    const QMap<QString, QString> entries = pageEntries();
    QVERIFY2(entries.contains(name), qPrintable(name + QStringLiteral(" has no entry")));
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    const QString help = pxtoolOutput({ name, QStringLiteral("--help") });
    for (const QRegularExpressionMatch &match : option.globalMatch(help))
        QVERIFY2(entries.value(name).contains(match.captured()),
            qPrintable(name + QStringLiteral(": the page lacks ") + match.captured()));
}

void TestManualPage::describesNoOtherCommand()
{
    const QStringList commands = commandNames();
    for (const QString &name : pageEntries().keys())
        QVERIFY2(commands.contains(name),
            qPrintable(name + QStringLiteral(" is not a command of pxtool")));
}

void TestManualPage::balanceToolPageMatchesItsHelp()
{
    const QString help = saldosHelp();
    const QString page = saldosPage();
    const QStringList commands = helpBlock(help, QStringLiteral("Comandos:"));
    QCOMPARE(commands, (QStringList { "previa", "lancamentos", "conferir" }));
    QCOMPARE(sectionTags(page, QStringLiteral("COMANDOS")), commands);

    QString options;
    sectionTags(page, QStringLiteral("OPÇÕES"), &options);
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    for (const QRegularExpressionMatch &match : option.globalMatch(help))
        QVERIFY2(options.contains(match.captured()),
            qPrintable(QStringLiteral("the page lacks ") + match.captured()));

    const QStringList codes = helpBlock(help, QStringLiteral("Códigos de saída:"));
    QCOMPARE(codes, (QStringList { "0", "1", "2", "3", "128+N" }));
    QCOMPARE(sectionTags(page, QStringLiteral("CÓDIGOS DE SAÍDA")), codes);
}

QTEST_GUILESS_MAIN(TestManualPage)
#include "tst_manual_page.moc"
