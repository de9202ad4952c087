#include "settings/conectar_banco.h"

#include "engine/connection.h"
#include "engine/error.h"
#include "settings/senha.h"
#include "settings/windows_1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

constexpr char CaminhoPadrao[] = "C:\\Sistemas\\Dados";

QString arquivoConfiguracao()
{
    const QString arquivo = LocalizarConfiguracao();
    return QDir::toNativeSeparators(arquivo.isEmpty() ? QStringLiteral("Tarvolin.ini") : arquivo);
}

// A path saved in UTF-8 by an editor reads, as Windows-1252, as another path: "Ã§" for "ç".
bool pareceUtf8(const QByteArray &bytes)
{
    bool alemDoAscii = false;
    for (const char c : bytes)
        alemDoAscii = alemDoAscii || uchar(c) >= 0x80;
    if (!alemDoAscii)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(bytes);
    return !utf8.hasError() && !texto.isEmpty();
}

// What the user needs to know beyond the engine's words when the connection does not open: a
// settings file that was not there, or one saved in another encoding than the program reads.
void explicarFalha(const engine::Error &erro, const ConfiguracaoBanco &config)
{
    if (config.Tipo != "Standard")
        return;
    if (config.Caminho == CaminhoPadrao && LocalizarConfiguracao().isEmpty())
        engine::throwWithMessage(erro,
            QCoreApplication::translate("Settings",
                "No settings file Tarvolin.ini in the working folder '%1', so the defaults were "
                "used (Tipo=Standard, Caminho=%2): %3. Start the program in the folder that "
                "holds the installation's Tarvolin.ini, or put that file in this folder")
                .arg(QDir::toNativeSeparators(QDir::currentPath()),
                    QString::fromLatin1(CaminhoPadrao), erro.message()));
    const QString caminho = decodificarWindows1252(config.Caminho);
    if (pareceUtf8(config.Caminho) && !QFileInfo(caminho).isDir())
        engine::throwWithMessage(erro,
            QCoreApplication::translate("Settings",
                "%1. Caminho in '%2' reads as '%3' if the file was saved in UTF-8: save "
                "Tarvolin.ini in Windows-1252 (ANSI), the encoding the program reads")
                .arg(erro.message(), arquivoConfiguracao(), QString::fromUtf8(config.Caminho)));
}

QString tipoDesconhecido(const ConfiguracaoBanco &config)
{
    return QCoreApplication::translate("Settings",
        "Tipo=%1 in section [BDados] of '%2' is none of the connection kinds Standard, "
        "Interbase and MSSQL, so no database was configured and the tables were looked for in "
        "the working folder: write one of the three exactly so (letter case counts)")
        .arg(decodificarWindows1252(config.Tipo), arquivoConfiguracao());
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

    try {
        database.open();
    } catch (const engine::Error &erro) {
        if (TipoConhecido(config))
            explicarFalha(erro, config);
        ExplicarTipo(erro, config);
        throw;
    }
}

bool TipoConhecido(const ConfiguracaoBanco &config)
{
    return config.Tipo == "Standard" || config.Tipo == "Interbase" || config.Tipo == "MSSQL";
}

void ExplicarTipo(const engine::Error &erro, const ConfiguracaoBanco &config)
{
    if (!TipoConhecido(config))
        engine::throwWithMessage(erro,
            QStringLiteral("%1. %2").arg(engine::messageForUser(erro), tipoDesconhecido(config)));
}

} // namespace settings
