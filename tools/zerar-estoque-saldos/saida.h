#pragma once
// What the commands print: a table of texts and numbers, laid out in aligned columns for a
// person or as CSV for a program, and the bytes of a text in the chosen encoding.
#include "tools/zerar-estoque-saldos/linha_comando.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <optional>
#include <variant>

namespace saldos {

// A cell: NULL (std::monostate), which an empty text is not, a text or a number.
using Celula = std::variant<std::monostate, QString, double>;

class Tabela
{
public:
    // `numericas`: the columns whose cells are numbers, aligned to the right.
    Tabela(const QStringList &titulos, const QList<bool> &numericas);
    // Requires: one cell per column.
    void adicionar(const QList<Celula> &linha);
    bool vazia() const { return m_linhas.isEmpty(); }
    const QStringList &titulos() const { return m_titulos; }
    const QList<QList<Celula>> &linhas() const { return m_linhas; }

    // The titles and the rows in columns two blanks apart, each as wide as its widest cell,
    // one line each ending in LF; a NULL cell is blank, an empty text "" and a number has a
    // decimal comma, as a Brazilian reader writes it.
    QString alinhada() const;
    // RFC 4180: a header line of the titles, then the rows, fields joined by commas, every line
    // ending in CR LF; a NULL is an empty field and an empty text "", a number has a decimal
    // point, and a field holding a comma, a quote, CR or LF is quoted with its quotes doubled.
    QString csv() const;

private:
    QStringList m_titulos;
    QList<bool> m_numericas;
    QList<QList<Celula>> m_linhas;
};

// A double with as many digits as it takes to read back as the same value, with a decimal
// point, or a comma where `virgula`; negative zero, which the entries carry where a sum was
// zero, is "0".
QString textoNumero(double valor, bool virgula = false);
// A lot as a cell: NULL when the QVariant is invalid.
Celula celulaLote(const QVariant &lote);
// A day as DD/MM/AAAA.
QString textoData(const QDate &data);

// `texto` in UTF-8 or Windows-1252. Throws engine::Error quoting the first character that
// Windows-1252 cannot hold, rather than write another in its place.
QByteArray codificar(const QString &texto, Codificacao codificacao);

// Puts standard output and standard error in binary mode on Windows, so that the bytes written
// are those this tool chooses (CR LF only where the CSV has it), as on Linux. Call once, first.
void prepararSaidas();

// Writes `texto` to `fluxo` when it is a Windows console, as characters, since a console's code
// page is seldom that of the chosen encoding; returns false, having written nothing, for
// anything else, which gets bytes. Throws engine::Error when the console refuses the text.
bool escreverNoConsole(std::FILE *fluxo, const QString &texto);

} // namespace saldos
