#pragma once
// The command line of zerar-estoque-saldos: one command, the cut-off date and the options, and
// the choice of a name among those the installation has. Works on texts alone; nothing here
// reads the settings or the database.
#include "engine/error.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace saldos {

// Arguments that make no sense (exit code 2); main() adds the hint to run --help.
class ErroUso : public engine::ErrorKind<ErroUso>
{
public:
    using ErrorKind::ErrorKind;
};

enum class Comando { Previa, Lancamentos, Conferir };
enum class Codificacao { Utf8, Windows1252 };

struct Pedido
{
    bool ajuda = false;
    bool versao = false;
    Comando comando = Comando::Previa;
    QDate data;
    std::optional<QString> supergrupo; // absent: every supergroup, as "Todos"
    bool csv = false;
    std::optional<QString> planilha; // the .xlsx file to write, as given
    Codificacao codificacao = Codificacao::Utf8;
};

// The request the arguments (those after the program's name) make. --help or -h anywhere
// asks for the help alone, --version for the version alone. The command is matched as
// EscolherNome() does. Throws ErroUso for a missing or unknown command, an unknown, repeated
// or valueless option, a missing --data, a spreadsheet not named .xlsx, and --supergrupo given
// to lancamentos.
Pedido LerLinhaComando(const QStringList &argumentos);
// A date written D/M/AAAA (day and month of one or two digits) or AAAA-MM-DD, nothing around
// it. Throws ErroUso quoting the text when it is in neither form or names a day the calendar
// lacks.
QDate LerData(const QString &texto);

// How a typed name stands to a list of names.
struct Escolha
{
    std::optional<QString> nome; // the one it names
    QStringList parecidos; // when it names none: the names it equals without regard to case
                           // and accents, two or more
    std::optional<QString> sugestao; // when it names none and equals none: a name close to it
};
// The name of `nomes` that `texto` is exactly, else the only one it equals without regard to
// letter case and accents; otherwise those it equals so (when there are several), or the one
// it misses by a letter or two, or starts, if there is just one such.
Escolha EscolherNome(const QString &texto, const QStringList &nomes);
// `nomes` sorted as the window's supergroup list sorts them: alphabetically, without regard to
// case and accents.
QStringList ordenados(QStringList nomes);

// The supergroup description that --supergrupo `texto` names among `descricoes`, those of
// Cad_SuperGruposProdutos, or "Todos". Throws ErroUso for a name that is none of them (listing
// them, sorted, with a suggestion where one is close) or that several fold alike to.
QString EscolherSupergrupo(const QString &texto, const QStringList &descricoes);

// The help: commands, options, output and exit codes.
QString TextoAjuda();
// "zerar-estoque-saldos 6.0", the version of the package it comes in.
QString TextoVersao();

} // namespace saldos
