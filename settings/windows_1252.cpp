#include "settings/windows_1252.h"

namespace settings {

namespace {

// Bytes 80 to 9F; the other bytes are the characters of the same code (ISO 8859-1). From the
// code page's table published by Unicode (MAPPINGS/VENDORS/MICSFT/WINDOWS/CP1252.TXT).
// clang-format off
constexpr char16_t Faixa80a9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

} // namespace

QString decodificarWindows1252(QByteArrayView bytes)
{
    QString texto(bytes.size(), Qt::Uninitialized);
    QChar *saida = texto.data();
    for (const char byte : bytes) {
        const auto codigo = static_cast<unsigned char>(byte);
        if (codigo >= 0x80 && codigo <= 0x9F)
            *saida++ = QChar(Faixa80a9F[codigo - 0x80]);
        else
            *saida++ = QChar(codigo);
    }
    return texto;
}

} // namespace settings
