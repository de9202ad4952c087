#include "settings/configuracao_banco.h"

#include "engine/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace settings {

namespace {

const QString NomeArquivo = QStringLiteral("Tarvolin.ini");

// The private-profile reader hands back at most 2047 characters: it gets a buffer of 2048
// bytes, one of them for the terminating zero.
constexpr qsizetype TamanhoMaximoValor = 2047;

char minusculaAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The installations were made where file names match without regard to letter case, and their
// settings files come as TARVOLIN.INI or tarvolin.ini as often as not. Case is folded for ASCII
// only, so no letter of another script can stand in for one of the name.
QString localizarArquivo()
{
    const QDir pasta = QDir::current();
    if (QFileInfo(pasta.filePath(NomeArquivo)).isFile())
        return pasta.filePath(NomeArquivo);
    const QByteArray procurado = NomeArquivo.toLatin1();
    QList<QByteArray> nomes;
    for (const QString &nome : pasta.entryList(QDir::Files))
        nomes.append(QFile::encodeName(nome));
    // Byte order, so that the choice among several spellings does not depend on the locale.
    std::sort(nomes.begin(), nomes.end());
    for (const QByteArray &nome : std::as_const(nomes)) {
        if (std::equal(nome.cbegin(), nome.cend(), procurado.cbegin(), procurado.cend(),
                [](char a, char b) { return minusculaAscii(a) == minusculaAscii(b); }))
            return pasta.filePath(QFile::decodeName(nome));
    }
    return QString();
}

QByteArray lerValor(const QByteArray &chave, const QByteArray &padrao)
{
    const QString caminho = localizarArquivo();
    if (caminho.isEmpty())
        return padrao;
    // Quotes around a value go, as with the private-profile reader: a file copied from an old
    // installation may hold Caminho="C:\Sistemas\Dados".
    const engine::IniFile arquivo
        = engine::IniFile::load(caminho, engine::IniFile::Quotes::Stripped);
    const std::optional<QByteArray> valor = arquivo.value(QByteArrayLiteral("BDados"), chave);
    return valor ? valor->left(TamanhoMaximoValor) : padrao;
}

} // namespace

QString LocalizarConfiguracao()
{
    return localizarArquivo();
}

ConfiguracaoBanco LerConfiguracaoBanco()
{
    ConfiguracaoBanco configuracao;
    configuracao.Tipo = lerValor("Tipo", "Standard");
    configuracao.SenhaBD = lerValor("SenhaBD", "N\xE3o");
    configuracao.Caminho = lerValor("Caminho", "C:\\Sistemas\\Dados");
    configuracao.SenhaCriptografada = lerValor("SenhaCriptografada", "Vazio");
    return configuracao;
}

} // namespace settings
