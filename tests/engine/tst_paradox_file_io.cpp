// The part of the file layer written once for every system (locks.cpp, positioned_io.cpp), on
// each system's calls: which of this thread's shared locks make an exclusive lock it asks for
// refused rather than waited for, that a shared lock of another thread is waited for instead,
// that a shared lock not granted leaves nothing behind, and where a read or a write that fails
// part-way says it stopped.
#include "engine/error.h"
#include "paradox/files/file_io.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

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

// A descriptor of its own, closed with it.
struct Descriptor
{
    Descriptor(const QString &path, int flags = O_RDWR) : fd(io::openFile(path, flags)) { }
    ~Descriptor() { io::closeFile(fd); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd;
};

QString refusal(const QString &path)
{
    return QStringLiteral("cannot lock '%1' for writing while this program reads it: a scan of "
                          "the table is under way in the same thread; read it to the end or close "
                          "it first")
        .arg(path);
}

// The message of what `run` throws; empty when it throws nothing.
QString messageOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const engine::Error &error) {
        return error.message();
    }
    return QString();
}

// Runs `hold` on a thread of its own, which calls the function it is given once it holds what
// it is to hold, and then waits until letGo(). What `hold` throws before that, the constructor
// throws.
class OtherThread
{
public:
    explicit OtherThread(std::function<void(const std::function<void()> &wait)> hold)
    {
        std::promise<void> held;
        std::future<void> ready = held.get_future();
        m_thread = std::thread([this, hold, held = std::move(held)]() mutable {
            bool told = false;
            try {
                hold([&] {
                    told = true;
                    held.set_value();
                    m_letGo.get_future().wait_for(std::chrono::seconds(60));
                });
            } catch (...) {
                if (!told)
                    held.set_exception(std::current_exception());
            }
        });
        if (ready.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            qFatal("the other thread did not take its lock");
        try {
            ready.get();
        } catch (...) {
            m_thread.join();
            throw;
        }
    }
    ~OtherThread() { letGo(); }
    void letGo()
    {
        if (!m_thread.joinable())
            return;
        m_letGo.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_letGo;
    std::thread m_thread;
};

} // namespace

class TestParadoxFileIo : public QObject
{
    Q_OBJECT

private slots:
    void exclusiveLockOfAThreadThatReads_data();
    void exclusiveLockOfAThreadThatReads();
    void sharedLockOfAnotherThreadIsWaitedFor();
    void sharedLockNotGrantedLeavesNothing_data();
    void sharedLockNotGrantedLeavesNothing();
    void transferThatCannotFinishNamesWhereItStopped();
};

void TestParadoxFileIo::exclusiveLockOfAThreadThatReads_data()
{
    QTest::addColumn<int>("taken"); // shared locks on the file, each through its own descriptor
    QTest::addColumn<int>("letGo"); // of them, before the exclusive lock is asked for
    QTest::addColumn<bool>("tried"); // taken with tryLock() rather than lock()
    QTest::addColumn<bool>("sameDescriptor"); // the exclusive lock asked through the first's
    QTest::addColumn<bool>("otherFile"); // the shared locks are on another file
    QTest::addColumn<bool>("refused");
    QTest::newRow("one shared lock") << 1 << 0 << false << false << false << true;
    QTest::newRow("one taken at once") << 1 << 0 << true << false << false << true;
    QTest::newRow("through the same descriptor") << 1 << 0 << false << true << false << true;
    QTest::newRow("two, one let go") << 2 << 1 << false << false << false << true;
    QTest::newRow("two, both let go") << 2 << 2 << false << false << false << false;
    QTest::newRow("one let go") << 1 << 1 << true << false << false << false;
    QTest::newRow("on another file") << 2 << 0 << false << false << true << false;
}

// A thread that waited for an exclusive lock while it held a shared one of the same file would
// wait for itself; it is refused at once, and only while a shared lock of its own is held.
void TestParadoxFileIo::exclusiveLockOfAThreadThatReads()
{
    QFETCH(int, taken);
    QFETCH(int, letGo);
    QFETCH(bool, tried);
    QFETCH(bool, sameDescriptor);
    QFETCH(bool, otherFile);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("Estoque.DB")), "0123456789");
    const QString other = makeFile(dir.filePath(QStringLiteral("Produtos.DB")), "0123456789");
    const QString read = otherFile ? other : path;
    std::vector<std::unique_ptr<Descriptor>> readers;
    std::vector<std::unique_ptr<io::SharedLock>> locks;
    for (int i = 0; i < taken; ++i) {
        readers.push_back(std::make_unique<Descriptor>(read, O_RDONLY));
        locks.push_back(std::make_unique<io::SharedLock>());
        if (tried)
            QVERIFY(locks.back()->tryLock(readers.back()->fd, read));
        else
            locks.back()->lock(readers.back()->fd, read, 0);
    }
    for (int i = 0; i < letGo; ++i)
        locks.at(size_t(i))->unlock();

    Descriptor writer(path);
    const int fd = sameDescriptor ? readers.front()->fd : writer.fd;
    // Granted at once when it is not refused: no other lock holds the file then.
    QCOMPARE(
        messageOf([&] { io::FileLock lock(fd, path, 0); }), refused ? refusal(path) : QString());
    QCOMPARE(io::lockIsFree(writer.fd, path), otherFile || letGo == taken);
}

// The shared locks kept are this thread's: another thread's is waited for, as another
// process's is, up to the wait's bound.
void TestParadoxFileIo::sharedLockOfAnotherThreadIsWaitedFor()
{
    QTemporaryDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("Estoque.DB")), "0123456789");
    OtherThread reader([&](const std::function<void()> &wait) {
        Descriptor fd(path, O_RDONLY);
        io::SharedLock lock;
        lock.lock(fd.fd, path, 0);
        wait();
    });
    Descriptor writer(path);
    QVERIFY_THROWS_EXCEPTION(engine::TableBusyError, io::FileLock(writer.fd, path, 200));
    reader.letGo();
    QCOMPARE(messageOf([&] { io::FileLock lock(writer.fd, path, 0); }), QString());
}

void TestParadoxFileIo::sharedLockNotGrantedLeavesNothing_data()
{
    QTest::addColumn<bool>("tried");
    QTest::newRow("refused at once") << true;
    QTest::newRow("given up at its bound") << false;
}

// A shared lock that an appender of another thread kept from being granted is in no list of
// this thread's: once the appender is gone, this thread's own exclusive lock is granted.
void TestParadoxFileIo::sharedLockNotGrantedLeavesNothing()
{
    QFETCH(bool, tried);
    QTemporaryDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("Estoque.DB")), "0123456789");
    OtherThread appender([&](const std::function<void()> &wait) {
        Descriptor fd(path);
        io::FileLock lock(fd.fd, path, 0);
        wait();
    });
    Descriptor reader(path, O_RDONLY);
    io::SharedLock lock;
    if (tried)
        QVERIFY(!lock.tryLock(reader.fd, path));
    else
        QVERIFY_THROWS_EXCEPTION(engine::TableBusyError, lock.lock(reader.fd, path, 100));
    QVERIFY(!lock.held());
    appender.letGo();
    Descriptor writer(path);
    QCOMPARE(messageOf([&] { io::FileLock exclusive(writer.fd, path, 0); }), QString());
}

// A read runs into the end of the file after the bytes that are there, and says where; a write
// the descriptor does not allow says so, naming where it was to go.
void TestParadoxFileIo::transferThatCannotFinishNamesWhereItStopped()
{
    QTemporaryDir dir;
    const QString path = makeFile(dir.filePath(QStringLiteral("Estoque.DB")), "0123456789");
    Descriptor reader(path, O_RDONLY);
    char bytes[8] = {};
    QCOMPARE(messageOf([&] { io::readAt(reader.fd, 6, bytes, sizeof bytes, path); }),
        QStringLiteral("%1: file ends early at offset 0xa").arg(path));
    QCOMPARE(QByteArray(bytes, 4), QByteArray("6789"));
    QVERIFY_THROWS_EXCEPTION(engine::FormatError, io::readAt(reader.fd, 10, 1, path));
    QCOMPARE(io::readAt(reader.fd, 2, 3, path), QByteArray("234"));

    const QString written = messageOf([&] { io::writeAt(reader.fd, 0x1f, "x", 1, path); });
    const QString where = QStringLiteral("cannot write '%1' at offset 0x1f: ").arg(path);
    QVERIFY2(written.startsWith(where) && written.size() > where.size(), qPrintable(written));
    QCOMPARE(io::fileSize(reader.fd, path), 10);
}

QTEST_GUILESS_MAIN(TestParadoxFileIo)
#include "tst_paradox_file_io.moc"
