#include "tests/app/repasse_tcp.h"

#include "engine/error.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace teste {

// Everything below `contexto` lives in the relay's thread and is touched only there, through
// calls queued to it.
struct RepasseTcp::Estado
{
    QThread linha;
    QObject *contexto = nullptr;
    QTcpServer *escuta = nullptr;
    QList<QPair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> pares;
    QString servidor;
    quint16 portaServidor = 0;
    quint16 porta = 0;
    int conexoes = 0;
    bool mudo = false;
    std::function<bool(const QByteArray &)> escolhe;
    bool depoisDele = false;
    bool silenciou = false;
    QList<QByteArray> envios;
    QHash<QTcpSocket *, QByteArray> retidos; // by the socket they are for

    template <typename F> void naLinha(F &&f)
    {
        QMetaObject::invokeMethod(contexto, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    void passar(QTcpSocket *de, QTcpSocket *para, bool doCliente)
    {
        if (mudo || de->bytesAvailable() <= 0)
            return;
        const QByteArray bytes = de->readAll();
        if (doCliente) {
            envios.append(bytes);
            if (escolhe && escolhe(bytes)) {
                escolhe = {};
                silenciou = true;
                mudo = true;
                if (depoisDele)
                    para->write(bytes);
                else
                    retidos[para] += bytes;
                return;
            }
        }
        para->write(bytes);
    }

    // What waited while the relay was silent goes on.
    void retomar()
    {
        for (const auto &[cliente, destino] : std::as_const(pares)) {
            if (cliente && destino && destino->state() == QAbstractSocket::ConnectedState) {
                if (const QByteArray held = retidos.take(destino); !held.isEmpty())
                    destino->write(held);
                passar(cliente, destino, true);
                passar(destino, cliente, false);
            }
        }
    }

    void aceitar()
    {
        while (QTcpSocket *cliente = escuta->nextPendingConnection()) {
            ++conexoes;
            auto *destino = new QTcpSocket(contexto);
            cliente->setParent(contexto);
            pares.append(qMakePair(QPointer<QTcpSocket>(cliente), QPointer<QTcpSocket>(destino)));
            // The client's first bytes wait in its socket until the server side is there.
            QObject::connect(destino, &QTcpSocket::connected, contexto, [this, cliente, destino] {
                QObject::connect(cliente, &QTcpSocket::readyRead, destino,
                    [this, cliente, destino] { passar(cliente, destino, true); });
                passar(cliente, destino, true);
            });
            QObject::connect(destino, &QTcpSocket::readyRead, cliente,
                [this, cliente, destino] { passar(destino, cliente, false); });
            auto fechar = [this, cliente, destino] {
                retidos.remove(destino);
                cliente->disconnectFromHost();
                destino->disconnectFromHost();
                cliente->deleteLater();
                destino->deleteLater();
            };
            QObject::connect(cliente, &QTcpSocket::disconnected, contexto, fechar);
            QObject::connect(destino, &QTcpSocket::disconnected, contexto, fechar);
            QObject::connect(destino, &QTcpSocket::errorOccurred, contexto, fechar);
            destino->connectToHost(servidor, portaServidor);
        }
    }
};

RepasseTcp::RepasseTcp(const QString &servidor, quint16 portaServidor)
    : m_estado(std::make_unique<Estado>())
{
    Estado &e = *m_estado;
    e.servidor = servidor;
    e.portaServidor = portaServidor;
    e.contexto = new QObject;
    e.contexto->moveToThread(&e.linha);
    e.linha.start();
    QString falha;
    e.naLinha([&e, &falha] {
        e.escuta = new QTcpServer(e.contexto);
        if (!e.escuta->listen(QHostAddress::LocalHost, 0)) {
            falha = e.escuta->errorString();
            return;
        }
        e.porta = e.escuta->serverPort();
        QObject::connect(e.escuta, &QTcpServer::newConnection, e.contexto, [&e] { e.aceitar(); });
    });
    if (!falha.isEmpty()) {
        e.naLinha([&e] { delete e.contexto; });
        e.linha.quit();
        e.linha.wait();
        throw engine::Error(QStringLiteral("relay: cannot listen on 127.0.0.1: ") + falha);
    }
}

RepasseTcp::~RepasseTcp()
{
    Estado &e = *m_estado;
    e.naLinha([&e] { delete e.contexto; });
    e.linha.quit();
    e.linha.wait();
}

quint16 RepasseTcp::porta() const
{
    return m_estado->porta;
}

void RepasseTcp::cortar()
{
    Estado &e = *m_estado;
    e.naLinha([&e] {
        for (const auto &[cliente, destino] : std::as_const(e.pares)) {
            if (cliente)
                cliente->abort();
            if (destino)
                destino->abort();
        }
        e.pares.clear();
    });
}

void RepasseTcp::silenciar(bool mudo)
{
    Estado &e = *m_estado;
    e.naLinha([&e, mudo] {
        e.mudo = mudo;
        if (!mudo)
            e.retomar();
    });
}

void RepasseTcp::silenciarNoEnvio(
    std::function<bool(const QByteArray &pedaco)> escolhe, bool depoisDele)
{
    Estado &e = *m_estado;
    e.naLinha([&e, &escolhe, depoisDele] {
        e.escolhe = std::move(escolhe);
        e.depoisDele = depoisDele;
        e.silenciou = false;
    });
}

bool RepasseTcp::silenciou() const
{
    bool sim = false;
    m_estado->naLinha([&] { sim = m_estado->silenciou; });
    return sim;
}

QList<QByteArray> RepasseTcp::envios() const
{
    QList<QByteArray> lista;
    m_estado->naLinha([&] { lista = m_estado->envios; });
    return lista;
}

int RepasseTcp::conexoes() const
{
    int n = 0;
    m_estado->naLinha([&] { n = m_estado->conexoes; });
    return n;
}

} // namespace teste
