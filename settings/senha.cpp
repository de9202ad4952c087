#include "settings/senha.h"

#include "engine/error.h"
#include "engine/ini_file.h"
#include "settings/configuracao_banco.h"
#include "settings/windows_1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>

#include <cstring>
#include <limits>
#include <optional>

namespace settings {

namespace {

int valorHexadecimal(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The platform's string-to-integer rule for a 32-bit signed result. Decimal values outside
// that range fail, as the platform's conversion raises its same error for them; hexadecimal
// takes up to eight digits, and the 32 bits are read in two's complement ($FFFFFFFF is -1), as
// the platform does. A group of the stored form has three characters, so neither limit is
// reached there. nullopt when the text is no number.
std::optional<qint32> converterInteiro(QByteArrayView texto)
{
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i) == ' ')
        ++i;
    const QByteArrayView resto = texto.sliced(i);

    qsizetype prefixo = 0;
    if (resto.startsWith('$') || resto.startsWith('x') || resto.startsWith('X'))
        prefixo = 1;
    else if (resto.startsWith("0x") || resto.startsWith("0X"))
        prefixo = 2;
    if (prefixo > 0) {
        const QByteArrayView digitos = resto.sliced(prefixo);
        if (digitos.isEmpty() || digitos.size() > 8)
            return std::nullopt;
        quint32 valor = 0;
        for (const char c : digitos) {
            const int digito = valorHexadecimal(c);
            if (digito < 0)
                return std::nullopt;
            valor = valor * 16 + quint32(digito);
        }
        return qint32(valor);
    }

    bool negativo = false;
    QByteArrayView digitos = resto;
    if (digitos.startsWith('+') || digitos.startsWith('-')) {
        negativo = digitos.startsWith('-');
        digitos = digitos.sliced(1);
    }
    if (digitos.isEmpty())
        return std::nullopt;
    const qint64 limite = negativo ? -qint64(std::numeric_limits<qint32>::min())
                                   : qint64(std::numeric_limits<qint32>::max());
    qint64 valor = 0;
    for (const char c : digitos) {
        if (c < '0' || c > '9')
            return std::nullopt;
        valor = valor * 10 + (c - '0');
        if (valor > limite)
            return std::nullopt;
    }
    return qint32(negativo ? -valor : valor);
}

QString arquivoConfiguracao()
{
    const QString arquivo = LocalizarConfiguracao();
    return QDir::toNativeSeparators(arquivo.isEmpty() ? QStringLiteral("Tarvolin.ini") : arquivo);
}

} // namespace

QByteArray DescriptografarSenha(const QByteArray &stored)
{
    QByteArray senha;
    auto apagarParcial = qScopeGuard([&] { SenhaBanco::apagar(senha); });
    const qsizetype tamanho = stored.size();
    if (tamanho >= 2)
        senha.reserve((tamanho - 2) / 3 + 1);
    for (qsizetype p = 0; p + 1 < tamanho; p += 3) {
        const qsizetype comprimento = qMin<qsizetype>(3, tamanho - p);
        const QByteArrayView grupo = QByteArrayView(stored).sliced(p, comprimento);
        const std::optional<qint32> valor = converterInteiro(grupo);
        if (!valor)
            // The conversion's own text stays as it is, inside words that name the setting.
            throw engine::Error(QCoreApplication::translate("Settings",
                "SenhaCriptografada in section [BDados] of '%1' cannot be decoded: %2. It holds "
                "the stored password as groups of three digits, or Vazio, written so, when there "
                "is none: correct it there")
                                    .arg(arquivoConfiguracao(),
                                        QStringLiteral("'%1' is not a valid integer value")
                                            .arg(decodificarWindows1252(grupo))));
        senha.append(char(quint32(*valor) & 0xFF));
    }
    apagarParcial.dismiss();
    return senha;
}

QByteArray LerSenhaInterbase()
{
    const QString caminho = engine::findConfigFile(QStringLiteral("zerar-estoque.ini"));
    if (caminho.isEmpty())
        return QByteArray();
    return engine::IniFile::load(caminho)
        .value(QByteArrayLiteral("Interbase"), QByteArrayLiteral("Senha"))
        .value_or(QByteArray());
}

void SenhaBanco::definir(QByteArray &&senha)
{
    Q_ASSERT(!m_definida);
    m_bytes = std::move(senha);
    m_definida = true;
}

namespace {

// Zeroes that the compiler may not leave out as stores nobody reads.
void apagarBytes(char *bytes, size_t tamanho)
{
#ifdef Q_OS_WIN
    // MinGW's C library has no explicit_bzero: writes through a volatile pointer are kept.
    volatile char *cursor = bytes;
    while (tamanho-- > 0)
        *cursor++ = 0;
#else
    explicit_bzero(bytes, tamanho);
#endif
}

} // namespace

void SenhaBanco::apagar(QByteArray &senha)
{
    // data() on a shared text would copy it first and wipe only the copy; a text that does not
    // own its bytes (a literal) has none to wipe.
    if (senha.isDetached() && !senha.isEmpty())
        apagarBytes(senha.data(), size_t(senha.size()));
    senha.clear();
}

void SenhaBanco::apagar(QString &senha)
{
    if (senha.isDetached() && !senha.isEmpty())
        apagarBytes(reinterpret_cast<char *>(senha.data()), size_t(senha.size()) * sizeof(QChar));
    senha.clear();
}

} // namespace settings
