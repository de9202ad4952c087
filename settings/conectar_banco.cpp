#include "settings/conectar_banco.h"

#include "engine/connection.h"
#include "engine/error.h"
#include "settings/senha.h"
#include "settings/windows_1252.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace settings {

namespace {

QString decodificarUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(bytes);
    if (utf8.hasError())
        throw engine::Error(QCoreApplication::translate("Settings",
            "InterBase password setting: Senha in section "
            "[Interbase] of zerar-estoque.ini is not valid UTF-8"));
    return texto;
}

} // namespace

void ConectarBanco(engine::Connection &database, const ConfiguracaoBanco &config,
    const QByteArray &senhaBanco, const QByteArray &senhaInterbase)
{
    // Decoded before the connection is touched, so a bad setting leaves it as it was.
    const bool interbase = config.Tipo == "Interbase";
    // The connection's line is the one copy of a password that the reconnect needs; the texts
    // it is made from go as soon as it is there.
    QString senhaInterbaseTexto = interbase ? decodificarUtf8(senhaInterbase) : QString();

    if (database.connected())
        database.close();
    engine::ParamLines &linhas = database.editParams();
    linhas.clear();

    if (config.Tipo == "Standard") {
        linhas.add(QStringLiteral("PATH=") + decodificarWindows1252(config.Caminho));
        linhas.add(QStringLiteral("DEFAULT DRIVER=PARADOX"));
        linhas.add(QStringLiteral("ENABLE BCD=FALSE"));
        database.setTransIsolation(engine::TransIsolation::DirtyRead);
    } else if (interbase) {
        database.setAliasName(QStringLiteral("Dravik"));
        linhas.add(QStringLiteral("SERVER NAME=") + decodificarWindows1252(config.Caminho));
        linhas.add(QStringLiteral("USER NAME=SYSDBA"));
        linhas.add(QStringLiteral("password=") + senhaInterbaseTexto);
        SenhaBanco::apagar(senhaInterbaseTexto);
    } else if (config.Tipo == "MSSQL") {
        database.setAliasName(decodificarWindows1252(config.Caminho));
        linhas.add(QStringLiteral("USER NAME=sa"));
        if (config.SenhaBD == "Sim") {
            QString senha = decodificarWindows1252(senhaBanco);
            linhas.add(QStringLiteral("password=") + senha);
            SenhaBanco::apagar(senha);
        }
    }

    database.open();
}

} // namespace settings
