#pragma once
// A stand-in for SQL Server for the MSSQL tests, on 127.0.0.1 at a port the system picks.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <future>

namespace testsupport {

// A stand-in for SQL Server on 127.0.0.1 that goes as far as its mode says: it never reads
// (Silent), answers the PRELOGIN packet with bytes that are no TDS (Garbage), answers the
// login and then nothing (LoginThenSilent), or answers the login and every request with an
// empty DONE except one whose text holds `silentOn`, which it never answers (Serving). Its own
// thread, since the client's calls block the test's.
class FakeTds : public QThread
{
public:
    enum Mode { Silent, Garbage, LoginThenSilent, Serving };
    explicit FakeTds(Mode mode, const QString &silentOn = QStringLiteral("zz_silence"))
        : m_mode(mode), m_silentOn(silentOn)
    { }
    ~FakeTds() override
    {
        m_done = true;
        wait();
    }
    quint16 start()
    {
        QThread::start();
        return m_port.get_future().get();
    }
    std::atomic<bool> loggedIn { false };

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port.set_value(server.serverPort());
        QList<QTcpSocket *> clients;
        QList<QByteArray> buffers;
        QList<int> stages; // 0: PRELOGIN due, 1: LOGIN7 due, 2: logged in, 3: silent
        while (!m_done) {
            if (server.waitForNewConnection(20)) {
                while (QTcpSocket *client = server.nextPendingConnection()) {
                    clients.append(client);
                    buffers.append(QByteArray());
                    stages.append(0);
                }
            }
            for (int i = 0; i < clients.size(); ++i) {
                QTcpSocket &client = *clients[i];
                if (m_mode == Silent || stages[i] == 3)
                    continue;
                client.waitForReadyRead(5);
                buffers[i] += client.readAll();
                QByteArray message;
                while (takeMessage(buffers[i], message))
                    answer(client, message, stages[i]);
            }
        }
        qDeleteAll(clients);
    }

private:
    // One whole message from `buffer`, headers of its first packet kept.
    static bool takeMessage(QByteArray &buffer, QByteArray &message)
    {
        QByteArray whole;
        qsizetype at = 0;
        for (;;) {
            if (buffer.size() < at + 8)
                return false;
            const int length = quint8(buffer[at + 2]) << 8 | quint8(buffer[at + 3]);
            if (length < 8 || buffer.size() < at + length)
                return false;
            whole += whole.isEmpty() ? buffer.mid(at, length) : buffer.mid(at + 8, length - 8);
            const bool last = quint8(buffer[at + 1]) & 0x01;
            at += length;
            if (last) {
                buffer.remove(0, at);
                message = whole;
                return true;
            }
        }
    }

    static void send(QTcpSocket &client, const QByteArray &body)
    {
        QByteArray packet("\x04\x01\x00\x00\x00\x00\x01\x00", 8);
        packet += body;
        packet[2] = char(packet.size() >> 8);
        packet[3] = char(packet.size() & 0xFF);
        client.write(packet);
        client.flush();
    }

    static QByteArray done()
    {
        // DONE: status, current command, a row count of 8 bytes (TDS 7.2 and later).
        return QByteArray("\xFD\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 13);
    }

    void answer(QTcpSocket &client, const QByteArray &message, int &stage)
    {
        if (stage == 0) {
            if (m_mode == Garbage) {
                client.write(
                    QByteArray("HTTP/1.0 400 Bad Request\r\n\r\nnot a server of this kind"));
                client.flush();
                stage = 3;
                return;
            }
            // PRELOGIN answer: VERSION at offset 11 (6 bytes), ENCRYPTION at 17 (1 byte,
            // 2 = not supported), then the data.
            send(client,
                QByteArray("\x00\x00\x0B\x00\x06\x01\x00\x11\x00\x01\xFF"
                           "\x0F\x00\x07\xD0\x00\x00\x02",
                    18));
            stage = 1;
            return;
        }
        if (stage == 1) {
            // LOGINACK: interface 1 (SQL), TDS 7.4, the program's name, its version.
            const QString name = QStringLiteral("Fake");
            QByteArray ack("\x01\x74\x00\x00\x04", 5);
            ack += char(name.size());
            ack += QByteArray(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
            ack += QByteArray("\x10\x00\x00\x00", 4);
            QByteArray body("\xAD", 1);
            body += char(ack.size() & 0xFF);
            body += char(ack.size() >> 8);
            body += ack;
            send(client, body + done());
            loggedIn = true;
            stage = m_mode == LoginThenSilent ? 3 : 2;
            return;
        }
        const QString &marker = m_silentOn;
        if (message.contains(
                QByteArray(reinterpret_cast<const char *>(marker.utf16()), marker.size() * 2))) {
            stage = 3;
            return;
        }
        send(client, done());
    }

    const Mode m_mode;
    const QString m_silentOn;
    std::atomic<bool> m_done { false };
    std::promise<quint16> m_port;
};

} // namespace testsupport
