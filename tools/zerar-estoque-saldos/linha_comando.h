#pragma once
// The command line of zerar-estoque-saldos: one command, the cut-off date and the options. Works
// on the arguments alone; nothing here reads the settings or the database.
#include "engine/error.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace saldos {

// Arguments that make no sense (exit code 2); main() adds the hint to run --help.
class ErroUso : public engine::Error
{
public:
    using Error::Error;
};

enum class Comando { Previa, Lancamentos, Conferir };
enum class Codificacao { Utf8, Windows1252 };

struct Pedido
{
    bool ajuda = false;
    Comando comando = Comando::Previa;
    QDate data;
    std::optional<QString> supergrupo; // absent: every supergroup, as "Todos"
    bool csv = false;
    Codificacao codificacao = Codificacao::Utf8;
};

// The request the arguments (those after the program's name) make. --help or -h anywhere
// asks for the help alone. Throws ErroUso for a missing or unknown command, an unknown,
// repeated or valueless option, a missing --data, and --supergrupo given to lancamentos.
Pedido LerLinhaComando(const QStringList &argumentos);
// A date written AAAA-MM-DD or DD/MM/AAAA, nothing around it. Throws ErroUso quoting the text
// when it is in neither form or names a day the calendar lacks.
QDate LerData(const QString &texto);

// The help: commands, options, output and exit codes.
QString TextoAjuda();

} // namespace saldos
