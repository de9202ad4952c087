#pragma once
// Small stock databases for the tests: the four tables as Paradox files made with our own
// writer or as tables on a server, the rows read back, and a driver that wraps another and
// may refuse one append.
#include "engine/driver.h"
#include "engine/paradox/table.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>

namespace engine {
class Connection;
}

namespace teste {

QDateTime dataHora(int ano, int mes, int dia, int hora = 0, int minuto = 0);

// One Estoque row: Produto, Quantidade, Tipo, Chave1, Data, Lote, Unidade, Cancelado (an
// invalid QVariant is NULL).
struct Movimento
{
    QString produto;
    QVariant quantidade;
    QDateTime data;
    QVariant lote;
    QVariant unidade;
    QVariant cancelado = QStringLiteral("F");
};

struct Banco
{
    QList<Movimento> estoque;
    QList<QPair<QString, QVariant>> produtos; // Produto, Grupo
    QList<QPair<QString, QVariant>> grupos; // Grupo, Supergrupo
    QList<QPair<QString, QVariant>> supergrupos; // Grupo, Descricao
};

// The hand-checked database of the zeroing tests: each row says which case it stands for.
Banco bancoConferido();
// bancoConferido() and a product of Camisas whose sums leave remainders of rounding
// (0.1 + 0.2 - 0.3 and 0.7 + 0.1 - 0.8), in a lot with letters outside ASCII.
Banco bancoComRestos();

// Writes the four tables into `pasta` (level 7, code page 1252), Estoque as
// tests/estoque_fields.h lays it out. `semGrupo` leaves the column
// Grupo out of Cad_SuperGruposProdutos.
void escreverParadox(const QString &pasta, const Banco &banco, bool semGrupo = false);

// The same four tables as a shop of the larger system keeps them: Estoque keyed on Data and an
// autoincrement Codigo (Data first: entries go among the rows of their date, not at the end),
// with a secondary index on Produto and the referential-integrity link 'ProdutoEstoque' from
// Produto to Cad_Produtos, which is keyed on Produto; all under the sort order `ordem`. The
// link is added after the rows, as the engine keeps rows from before a link.
void escreverParadoxChaveado(const QString &pasta, const Banco &banco, const QString &ordem);

// The columns of the keyed Estoque above in the order estoqueFields() declares them, as
// lancamentoDe() reads them.
QVariantList linhaComoEstoque(const QVariantList &chaveada);

// Creates the four tables on the Firebird database `database` is configured for (Cancelado
// CHAR(1) DEFAULT 'F', so a row that does not set it counts) and inserts the rows, NULLs
// included, through the connection.
void escreverFirebird(engine::Connection &database, const Banco &banco);

// The four tables of a Paradox directory (the fixture databases), as written above.
Banco lerParadox(const QString &pasta);

// Every record of a table, in the table's order.
QList<QVariantList> lerTabela(const QString &arquivo);

// A zeroing entry as read back: Produto, Lote (NULL as invalid), Quantidade, Unidade, with the
// fixed columns checked by whoever reads it.
struct Lancamento
{
    QString produto;
    QVariant lote;
    double quantidade;
    double unidade;
    bool operator<(const Lancamento &outro) const;
    bool operator==(const Lancamento &outro) const;
};
// "P1/L1 -6 -1", with negative zero written "-0", for readable comparisons.
QString descrever(const QList<Lancamento> &lancamentos);

// The entries a run over `banco` must append for `supergrupo`, worked out by plain SQL in an
// in-memory SQLite database over the same rows; sorted.
// `textoVazioNulo`: the store keeps an empty text as NULL (Paradox does).
QList<Lancamento> lancamentosEsperados(
    const Banco &banco, const QDateTime &corte, const QString &supergrupo, bool textoVazioNulo);

// Registers the driver "FALHA": the driver `base` (STANDARD unless told) whose table appends
// go through `antesDoAppend(n, row)` first (n counts from 1 per session, row as the data set
// hands it to the store); the hook may throw, and the row is then not stored.
using GanchoAppend = std::function<void(int n, const QVariantList &row)>;
void registrarDriverFalha(GanchoAppend antesDoAppend, engine::DriverFactory base = {});

// A session of the STANDARD driver whose tables give a new row "F" in a column Cancelado, as a
// .VAL default would, so that the entries of a run count; registrarDriverCanceladoF() registers
// it as the driver "CANCELADO_F".
std::unique_ptr<engine::Session> abrirSessaoCanceladoF(const engine::ParamLines &params);
void registrarDriverCanceladoF();

// Every row of Estoque on a Firebird connection, in the server's order, with the columns of
// lerTabela (Produto, Quantidade, Tipo, Chave1, Data, Lote, Unidade, Cancelado).
QList<QVariantList> lerEstoqueFirebird(engine::Connection &database);

// Every file of a folder with its bytes, so that a test sees a file made, removed or changed.
QMap<QString, QByteArray> bytesDaPasta(const QString &pasta);
// Leaves beside `tabela` the journal a keyed append leaves when its process dies right after
// its first write (4 bytes at 0x100): a whole record, which a writer would put back.
void deixarDiarioInacabado(const QString &tabela);
// Empty when the program `travaTeste` (trava_teste.cpp) gets the exclusive lock on every table
// file of `pasta` at once; its message otherwise.
QString travaLivre(const QString &travaTeste, const QString &pasta);

// An Estoque row as the store is handed it or reads it back, as an entry; `fixas` is set to
// false when a column every entry carries alike (Tipo, Chave1, Data, and Cancelado, which is
// `cancelado`: NULL where the store gives a new row no value) differs or a number is NULL.
Lancamento lancamentoDe(const QVariantList &linha, const QDateTime &corte, bool *fixas,
    const QVariant &cancelado = QVariant());

// The same entries with every zero made positive: the Paradox store writes -0 as 0.
QList<Lancamento> semSinalNoZero(QList<Lancamento> lancamentos);

// `texto` with %1 (`pastaBanco`, the data folder) and %w (`trabalho`, the working folder), and
// the names after them, as the system writes paths: with backslashes on Windows. How the tests
// of the window and of its messages write the paths a message names.
QString comCaminhos(const QString &texto, const QString &pastaBanco, const QString &trabalho);

} // namespace teste
