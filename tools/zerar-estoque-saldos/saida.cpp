#include "tools/zerar-estoque-saldos/saida.h"

#include "settings/windows_1252.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace saldos {

namespace {

QString textoCelula(const Celula &celula)
{
    if (const auto *numero = std::get_if<double>(&celula))
        return textoNumero(*numero, true);
    if (const auto *texto = std::get_if<QString>(&celula))
        return texto->isEmpty() ? QStringLiteral("\"\"") : *texto;
    return QString();
}

QString campoCsv(const Celula &celula)
{
    if (const auto *numero = std::get_if<double>(&celula))
        return textoNumero(*numero);
    const auto *texto = std::get_if<QString>(&celula);
    if (!texto)
        return QString();
    QString campo = *texto;
    if (campo.isEmpty() || campo.contains(u',') || campo.contains(u'"') || campo.contains(u'\r')
        || campo.contains(u'\n')) {
        campo.replace(u'"', QStringLiteral("\"\""));
        campo = u'"' + campo + u'"';
    }
    return campo;
}

} // namespace

Tabela::Tabela(const QStringList &titulos, const QList<bool> &numericas)
    : m_titulos(titulos), m_numericas(numericas)
{
    Q_ASSERT(titulos.size() == numericas.size());
}

void Tabela::adicionar(const QList<Celula> &linha)
{
    Q_ASSERT(linha.size() == m_titulos.size());
    m_linhas.append(linha);
}

QString Tabela::alinhada() const
{
    QList<qsizetype> larguras;
    for (const QString &titulo : m_titulos)
        larguras.append(titulo.size());
    for (const QList<Celula> &linha : m_linhas) {
        for (qsizetype c = 0; c < linha.size(); ++c)
            larguras[c] = std::max(larguras[c], textoCelula(linha.at(c)).size());
    }
    auto formatar = [&](const QStringList &textos) {
        QString saida;
        for (qsizetype c = 0; c < textos.size(); ++c) {
            if (c > 0)
                saida += QStringLiteral("  ");
            saida += m_numericas.at(c) ? textos.at(c).rightJustified(larguras.at(c))
                                       : textos.at(c).leftJustified(larguras.at(c));
        }
        while (saida.endsWith(u' '))
            saida.chop(1);
        return saida + u'\n';
    };
    QString saida = formatar(m_titulos);
    for (const QList<Celula> &linha : m_linhas) {
        QStringList textos;
        for (const Celula &celula : linha)
            textos.append(textoCelula(celula));
        saida += formatar(textos);
    }
    return saida;
}

QString Tabela::csv() const
{
    QStringList cabecalho;
    for (const QString &titulo : m_titulos)
        cabecalho.append(campoCsv(titulo));
    QString saida = cabecalho.join(u',') + QStringLiteral("\r\n");
    for (const QList<Celula> &linha : m_linhas) {
        QStringList campos;
        for (const Celula &celula : linha)
            campos.append(campoCsv(celula));
        saida += campos.join(u',') + QStringLiteral("\r\n");
    }
    return saida;
}

QString textoNumero(double valor, bool virgula)
{
    if (valor == 0)
        valor = 0.0; // drops the sign of negative zero
    QString texto = QString::number(valor, 'g', QLocale::FloatingPointShortest);
    if (virgula)
        texto.replace(u'.', u',');
    return texto;
}

Celula celulaLote(const QVariant &lote)
{
    if (!lote.isValid())
        return std::monostate();
    return lote.toString();
}

QString textoData(const QDate &data)
{
    return data.toString(QStringLiteral("dd/MM/yyyy"));
}

QByteArray codificar(const QString &texto, Codificacao codificacao)
{
    if (codificacao == Codificacao::Utf8)
        return texto.toUtf8();
    // The inverse of the one table of the code page the program has, so that every byte
    // written here reads back as the same character.
    static const QHash<char16_t, char> bytes = [] {
        QHash<char16_t, char> inversa;
        for (int codigo = 0; codigo < 256; ++codigo) {
            const char byte = char(codigo);
            inversa.insert(
                settings::decodificarWindows1252(QByteArrayView(&byte, 1)).at(0).unicode(), byte);
        }
        return inversa;
    }();
    QByteArray saida;
    saida.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const auto achado = bytes.constFind(texto.at(i).unicode());
        if (achado == bytes.constEnd()) {
            const QString caractere = texto.mid(i, texto.at(i).isHighSurrogate() ? 2 : 1);
            const QString codigo = QString::number(caractere.toUcs4().value(0), 16)
                                       .toUpper()
                                       .rightJustified(4, u'0');
            throw engine::Error(QStringLiteral("o caractere '%1' (U+%2) não existe em "
                                               "Windows-1252: use --codificacao UTF-8")
                                    .arg(caractere, codigo));
        }
        saida.append(*achado);
    }
    return saida;
}

void prepararSaidas()
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

bool escreverNoConsole(std::FILE *fluxo, const QString &texto)
{
#ifdef Q_OS_WIN
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fluxo)));
    DWORD modo = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &modo))
        return false;
    std::fflush(fluxo);
    const auto *caracteres = reinterpret_cast<const wchar_t *>(texto.utf16());
    qsizetype restam = texto.size();
    while (restam > 0) {
        DWORD escritos = 0;
        const auto parte = DWORD(std::min<qsizetype>(restam, 8192));
        if (!WriteConsoleW(console, caracteres, parte, &escritos, nullptr) || escritos == 0)
            throw engine::Error(QStringLiteral("não foi possível escrever no console: %1")
                                    .arg(engine::systemErrorText(int(GetLastError()))));
        caracteres += escritos;
        restam -= escritos;
    }
    return true;
#else
    Q_UNUSED(fluxo);
    Q_UNUSED(texto);
    return false;
#endif
}

} // namespace saldos
