#pragma once
// The settings file's texts are 8-bit Windows-1252, the code page the installations were
// written in; this turns them into the engine's text.
#include <QByteArrayView>
#include <QString>

namespace settings {

// Every byte maps to one character. The five bytes that Windows-1252 leaves undefined (81, 8D,
// 8F, 90, 9D) become the control characters of the same code, as Windows itself maps them.
QString decodificarWindows1252(QByteArrayView bytes);

} // namespace settings
