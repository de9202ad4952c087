#pragma once
// A TCP relay for the server fault tests: it listens on a free local port and carries every
// connection to the server, byte for byte, until told to cut them. It works in a thread of its
// own, because a zeroing run holds the GUI thread from the click to the box while the server's
// answers must still get through.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace teste {

class RepasseTcp
{
public:
    // Listens on 127.0.0.1 at a port the system picks; throws engine::Error when it cannot.
    RepasseTcp(const QString &servidor, quint16 portaServidor);
    ~RepasseTcp();
    RepasseTcp(const RepasseTcp &) = delete;
    RepasseTcp &operator=(const RepasseTcp &) = delete;

    quint16 porta() const;
    // Aborts every connection carried now, on both sides, as a server that went away would;
    // returns when they are gone. Connections made afterwards are carried again.
    void cortar();
    // While on, carries nothing either way and closes nothing, as a network path that went
    // silent: the bytes wait on both sides. Returns once the relay has taken it in.
    void silenciar(bool mudo);
    // Goes silent, as silenciar(true), at the first chunk a client sends from now on for which
    // `escolhe` says true (a chunk: the bytes one read takes from the client's side, which for
    // a client that waits for each answer is one request); that chunk is held, and carried
    // when silenciar(false) comes; with `depoisDele`, it is carried and the silence starts
    // after it, so that the request reaches the server and only its answer is lost. `escolhe`
    // runs in the relay's thread.
    void silenciarNoEnvio(
        std::function<bool(const QByteArray &pedaco)> escolhe, bool depoisDele = false);
    // Whether silenciarNoEnvio's chunk has come.
    bool silenciou() const;
    // How many connections it has taken so far.
    int conexoes() const;
    // The chunks the clients sent so far, in order, over every connection.
    QList<QByteArray> envios() const;

private:
    struct Estado;
    std::unique_ptr<Estado> m_estado;
};

} // namespace teste
