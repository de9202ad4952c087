#pragma once
// A TCP relay for the server fault tests: it listens on a free local port and carries every
// connection to the server, byte for byte, until told to cut them. It works in a thread of its
// own, because a zeroing run holds the GUI thread from the click to the box while the server's
// answers must still get through.
#include <QString>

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
    // How many connections it has taken so far.
    int conexoes() const;

private:
    struct Estado;
    std::unique_ptr<Estado> m_estado;
};

} // namespace teste
