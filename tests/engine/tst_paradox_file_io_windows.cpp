// The file layer on Windows (file_io_windows.cpp), under wine in the build's tests: other
// programs keep a table open for reading and writing while we hold it, a second process's lock
// makes ours wait until it is let go, \\?\ and long paths reach the same file as the plain
// ones, and names match without regard to case.
#include "engine/paradox/table.h"
#include "paradox/files/file_io.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>

using namespace engine::paradox;

namespace {

QString makeFile(const QString &path, const QByteArray &bytes)
{
    const int fd = io::openFile(path, O_RDWR | O_CREAT | O_TRUNC);
    io::writeAt(fd, 0, bytes, path);
    io::closeFile(fd);
    return path;
}

// \\?\C:\... for a path of this machine.
QString extended(const QString &path)
{
    return QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

class TestParadoxFileIoWindows : public QObject
{
    Q_OBJECT

private slots:
    void otherProgramsReadAndWriteWhileWeHoldTheTable();
    void anotherProcessesLockMakesOursWait();
    void pathsOfTheSystem_data();
    void pathsOfTheSystem();
    void namesMatchWithoutCase();
};

void TestParadoxFileIoWindows::otherProgramsReadAndWriteWhileWeHoldTheTable()
{
    QTemporaryDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("Estoque.DB")), "0123456789");
    const int fd = io::openFile(path, O_RDWR);
    {
        io::FileLock lock(fd, path);
        QProcess child;
        child.start(QStringLiteral(ZE_FILE_IO_CHILD),
            { QStringLiteral("compartilhar"), path, QStringLiteral("abc") });
        QVERIFY(child.waitForFinished(20000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("10"));
        // Its bytes, read through our handle at their offset.
        QCOMPARE(io::fileSize(fd, path), 13);
        QCOMPARE(io::readAt(fd, 10, 3, path), QByteArray("abc"));
        io::writeAt(fd, 13, QByteArray("de"), path);
    }
    // Removal is shared too: another program may remove the name while we hold the file.
    QVERIFY(QFile::remove(path));
    io::closeFile(fd);
    QVERIFY(!QFile::exists(path));
}

void TestParadoxFileIoWindows::anotherProcessesLockMakesOursWait()
{
    QTemporaryDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("Estoque.DB")), "0123456789");
    QProcess holder;
    holder.start(QStringLiteral(ZE_TRAVA_TESTE), { QStringLiteral("segurar"), path });
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("travado"));

    const int fd = io::openFile(path, O_RDWR);
    QVERIFY(!io::lockIsFree(fd, path));
    io::SharedLock reading;
    QVERIFY(!reading.tryLock(fd, path));
    // The lock is on no byte of the data: reading and writing go on meanwhile.
    QCOMPARE(io::readAt(fd, 0, 4, path), QByteArray("0123"));
    io::writeAt(fd, 10, QByteArray("x"), path);

    std::atomic<bool> granted = false;
    std::thread appender([&] {
        io::FileLock lock(fd, path);
        granted = true;
    });
    QTest::qWait(500);
    QVERIFY2(!granted, "our lock was granted while another process held the file");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(20000));
    QTRY_VERIFY_WITH_TIMEOUT(granted.load(), 10000);
    appender.join();
    QVERIFY(io::lockIsFree(fd, path));
    io::closeFile(fd);
}

void TestParadoxFileIoWindows::pathsOfTheSystem_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("backslashes") << "backslashes";
    QTest::newRow("extended (\\\\?\\)") << "extended";
    QTest::newRow("longer than MAX_PATH") << "long";
}

void TestParadoxFileIoWindows::pathsOfTheSystem()
{
    QFETCH(QString, form);
    QTemporaryDir dir;
    QString folder = dir.path();
    if (form == QLatin1String("long")) {
        for (int i = 0; i < 6; ++i)
            folder += QStringLiteral("/pasta-com-um-nome-bem-comprido-de-quarenta-%1").arg(i);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(folder.size() > 260);
    }
    const QString plain = QDir(folder).filePath(QStringLiteral("Estoque.DB"));
    QString path = plain;
    if (form == QLatin1String("backslashes"))
        path = QDir::toNativeSeparators(plain);
    else if (form == QLatin1String("extended"))
        path = extended(plain);

    makeFile(path, "0123456789");
    const int fd = io::openFile(path, O_RDWR);
    const int other
        = io::openFile(form == QLatin1String("long") ? extended(plain) : plain, O_RDONLY);
    QCOMPARE(io::fileStamp(fd, path), io::fileStamp(other, plain));
    QCOMPARE(io::readAt(other, 2, 3, plain), QByteArray("234"));
    QCOMPARE(io::sizeOfPath(path), std::optional<qint64>(10));
    io::closeFile(other);
    io::closeFile(fd);
    QVERIFY(io::onLocalDisk(folder));
    const int directory = io::openDirectory(folder);
    QVERIFY(directory >= 0);
    QStringList names;
    const bool listed
        = io::forEachEntry(directory, [&](const char *name) { names << QFile::decodeName(name); });
    // Wine lists no folder past MAX_PATH; the lock-file watch then looks the names up one by one.
    if (form != QLatin1String("long")) {
        QVERIFY(listed);
        QVERIFY2(names.contains(QStringLiteral("Estoque.DB")), qPrintable(names.join(u' ')));
    }
    QVERIFY(io::directoryStamp(directory).has_value());
    io::closeDirectory(directory);
    io::removeFile(path);
    QCOMPARE(io::sizeOfPath(plain), std::nullopt);
}

void TestParadoxFileIoWindows::namesMatchWithoutCase()
{
    QTemporaryDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("Estoque.DB")), "0123456789");
    const QString other = dir.filePath(QStringLiteral("ESTOQUE.db"));
    const int fd = io::openFile(path, O_RDONLY);
    const int same = io::openFile(other, O_RDONLY);
    QCOMPARE(io::fileStamp(same, other), io::fileStamp(fd, path));
    io::closeFile(same);
    io::closeFile(fd);
    QCOMPARE(findFile(dir.path(), QStringLiteral("estoque.db")).isEmpty(), false);
    QCOMPARE(io::openFileIfExists(dir.filePath(QStringLiteral("Produtos.DB")), O_RDONLY), -1);
    // A UNC name of no server is no disk of this machine.
    QVERIFY(!io::onLocalDisk(QStringLiteral("\\\\servidor-que-nao-existe\\dados")));
}

QTEST_GUILESS_MAIN(TestParadoxFileIoWindows)
#include "tst_paradox_file_io_windows.moc"
