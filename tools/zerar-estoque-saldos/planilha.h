#pragma once
// The spreadsheet of a command (--planilha): the summary, the cut-off date, the supergroup and
// the warnings above the table, the table under a header row, every number a number and the
// date a date, so that a spreadsheet in any language reads them as such, which a CSV is not.
#include "tools/zerar-estoque-saldos/saida.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace saldos {

// What a command found, besides its table.
struct Relatorio
{
    QString aba; // the sheet's name, at most 31 characters
    QString resumo; // one or more lines
    QDate data; // the cut-off date
    std::optional<QString> supergrupo; // the choice, where the command takes one
    QStringList avisos; // what the user should know before a run, one text each
};

// Writes `tabela` and `relatorio` as an .xlsx workbook of one sheet to `arquivo`, replacing a
// file of that name only once the whole workbook is written. Throws engine::Error naming the
// file when the workbook cannot be made or the file cannot be written.
void GravarPlanilha(const QString &arquivo, const Tabela &tabela, const Relatorio &relatorio);

} // namespace saldos
