#pragma once
// The installation's database settings: section BDados of the settings file Tarvolin.ini in
// the working directory. Read once at start, before the connection is touched; never written.
#include <QByteArray>
#include <QString>

namespace settings {

// The four values as read, 8-bit Windows-1252 texts, each the file's value or its default.
// Compare them with fixed texts exactly: letter case counts and nothing is trimmed.
struct ConfiguracaoBanco
{
    QByteArray Tipo;
    QByteArray SenhaBD;
    QByteArray Caminho;
    QByteArray SenhaCriptografada;
};

// Reads Tipo, SenhaBD, Caminho and SenhaCriptografada, in that order and each by a read of its
// own, from the file Tarvolin.ini of the current working directory, its name matched without
// regard to letter case (the exact name "Tarvolin.ini" first, else the first match in byte
// order of the names). An absent file, section or key gives the default: "Standard", "N\xE3o"
// (Windows-1252 "Não"), "C:\Sistemas\Dados", "Vazio"; a key with nothing after '=' gives the
// empty text; a value enclosed in a matching pair of double or single quotes loses them; a
// value longer than 2047 characters is read as its first 2047. Throws engine::Error
// "cannot read '<path>': <reason>" when the file is there and cannot be read (the defaults
// would name the wrong cause). INI rules: engine/ini_file.h.
ConfiguracaoBanco LerConfiguracaoBanco();

// The settings file that LerConfiguracaoBanco() reads in the current working directory, as
// found there now; empty when there is none. For messages that name it.
QString LocalizarConfiguracao();

} // namespace settings
