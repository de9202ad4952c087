#include "tools/zerar-estoque-saldos/planilha.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <memory>
#include <string>

namespace saldos {

namespace {

// The sheet's rows as the workbook is built: the writes of libxlsxwriter report a cell
// beyond the sheet's bounds, the one failure a long table can meet, by their result.
class Folha
{
public:
    Folha(lxw_worksheet *folha, const QString &arquivo) : m_folha(folha), m_arquivo(arquivo) { }

    void texto(lxw_row_t linha, lxw_col_t coluna, const QString &texto, lxw_format *formato)
    {
        largura(coluna, texto.size());
        verificar(
            worksheet_write_string(m_folha, linha, coluna, texto.toUtf8().constData(), formato));
    }
    void numero(lxw_row_t linha, lxw_col_t coluna, double valor)
    {
        // A spreadsheet shows at most 11 characters of a number in its General format.
        largura(coluna, std::min<qsizetype>(textoNumero(valor, true).size(), 11));
        if (std::isfinite(valor))
            verificar(worksheet_write_number(m_folha, linha, coluna, valor, nullptr));
        else
            verificar(worksheet_write_string(
                m_folha, linha, coluna, textoNumero(valor, true).toUtf8().constData(), nullptr));
    }
    void data(lxw_row_t linha, lxw_col_t coluna, const QDate &dia, lxw_format *formato)
    {
        largura(coluna, 10);
        // The spreadsheets count days from 1900; an earlier day stays a text.
        if (dia.year() < 1900) {
            texto(linha, coluna, textoData(dia), nullptr);
            return;
        }
        lxw_datetime valor = { dia.year(), dia.month(), dia.day(), 0, 0, 0 };
        verificar(worksheet_write_datetime(m_folha, linha, coluna, &valor, formato));
    }
    // Widths as the cells' characters, two more for the margins; a long text is cut at 60
    // and runs into the blank cells beside it.
    void ajustarLarguras()
    {
        for (qsizetype c = 0; c < m_larguras.size(); ++c)
            worksheet_set_column(m_folha, lxw_col_t(c), lxw_col_t(c),
                double(std::clamp<qsizetype>(m_larguras.at(c) + 2, 8, 60)), nullptr);
    }
    void semLargura(lxw_row_t linha, lxw_col_t coluna, const QString &texto, lxw_format *formato)
    {
        verificar(
            worksheet_write_string(m_folha, linha, coluna, texto.toUtf8().constData(), formato));
    }
    lxw_worksheet *folha() const { return m_folha; }

    void verificar(lxw_error erro) const
    {
        if (erro != LXW_NO_ERROR)
            throw engine::Error(
                QCoreApplication::translate("Saldos", "cannot write the spreadsheet '%1': %2")
                    .arg(m_arquivo, QString::fromUtf8(lxw_strerror(erro))));
    }

private:
    void largura(lxw_col_t coluna, qsizetype caracteres)
    {
        if (m_larguras.size() <= coluna)
            m_larguras.resize(coluna + 1, 0);
        m_larguras[coluna] = std::max(m_larguras.at(coluna), caracteres);
    }

    lxw_worksheet *m_folha;
    QString m_arquivo;
    QList<qsizetype> m_larguras;
};

// libxlsxwriter, as Debian builds it, writes numbers with printf, in the decimal separator of
// the C library's locale, which Qt sets from the user's: under pt_BR "-7.5" would reach the
// file as "-7,5", a number no spreadsheet reads.
class NumerosComPonto
{
public:
    NumerosComPonto() : m_antes(std::setlocale(LC_NUMERIC, nullptr))
    {
        std::setlocale(LC_NUMERIC, "C");
    }
    ~NumerosComPonto() { std::setlocale(LC_NUMERIC, m_antes.c_str()); }
    NumerosComPonto(const NumerosComPonto &) = delete;
    NumerosComPonto &operator=(const NumerosComPonto &) = delete;

private:
    std::string m_antes;
};

struct FecharPasta
{
    void operator()(lxw_workbook *pasta) const
    {
        if (pasta)
            workbook_close(pasta);
    }
};

} // namespace

void GravarPlanilha(const QString &arquivo, const Tabela &tabela, const Relatorio &relatorio)
{
    auto falha = [&](const QString &motivo) {
        return engine::Error(
            QCoreApplication::translate("Saldos", "cannot write the spreadsheet '%1': %2")
                .arg(arquivo, motivo));
    };
    // libxlsxwriter opens files by 8-bit names (in the system's code page on Windows, as MinGW
    // builds it), and assembles the workbook from temporary files of its own: both go to a
    // folder of ours, and the finished workbook then reaches the user's file through Qt,
    // whatever its name, replacing the old one only once it is whole.
    QTemporaryDir pastaTemporaria;
    if (!pastaTemporaria.isValid())
        throw falha(pastaTemporaria.errorString());
    const QString caminhoTemporario = pastaTemporaria.filePath(QStringLiteral("planilha.xlsx"));
    const QByteArray temporario = QFile::encodeName(QDir::toNativeSeparators(caminhoTemporario));
    QByteArray pastaDosTemporarios
        = QFile::encodeName(QDir::toNativeSeparators(pastaTemporaria.path()));
    const NumerosComPonto numeros;
    lxw_workbook_options opcoes = {};
    opcoes.tmpdir = pastaDosTemporarios.data();
    std::unique_ptr<lxw_workbook, FecharPasta> pasta(
        workbook_new_opt(temporario.constData(), &opcoes));
    if (!pasta)
        throw falha(QCoreApplication::translate(
            "Saldos", "it could not be created in the temporary folder '%1'")
                        .arg(QDir::toNativeSeparators(pastaTemporaria.path())));

    const QByteArray aba = relatorio.aba.left(31).toUtf8();
    lxw_worksheet *planilha = workbook_add_worksheet(pasta.get(), aba.constData());
    lxw_format *negrito = workbook_add_format(pasta.get());
    format_set_bold(negrito);
    lxw_format *titulo = workbook_add_format(pasta.get());
    format_set_bold(titulo);
    format_set_bottom(titulo, LXW_BORDER_THIN);
    lxw_format *dia = workbook_add_format(pasta.get());
    format_set_num_format(dia, "dd/mm/yyyy");
    format_set_align(dia, LXW_ALIGN_LEFT);
    if (!planilha || !negrito || !titulo || !dia)
        throw falha(QCoreApplication::translate("Saldos", "its sheet could not be made"));
    Folha folha(planilha, arquivo);

    // Above the table what the terminal shows after it: the summary, then the choice and the
    // warnings, one a row, their texts running on to the right.
    lxw_row_t linha = 0;
    for (const QString &parte : relatorio.resumo.split(u'\n'))
        folha.semLargura(linha++, 0, parte, negrito);
    folha.texto(linha, 0, QCoreApplication::translate("Saldos", "Cut-off date"), nullptr);
    folha.data(linha++, 1, relatorio.data, dia);
    if (relatorio.supergrupo) {
        folha.texto(linha, 0, QCoreApplication::translate("Saldos", "Supergroup"), nullptr);
        folha.texto(linha++, 1, *relatorio.supergrupo, nullptr);
    }
    for (const QString &aviso : relatorio.avisos) {
        folha.texto(linha, 0, QCoreApplication::translate("Saldos", "Warning"), negrito);
        folha.semLargura(linha++, 1, aviso, nullptr);
    }
    ++linha;

    const lxw_row_t cabecalho = linha;
    const QStringList &titulos = tabela.titulos();
    for (qsizetype c = 0; c < titulos.size(); ++c)
        folha.texto(cabecalho, lxw_col_t(c), titulos.at(c), titulo);
    for (const QList<Celula> &celulas : tabela.linhas()) {
        ++linha;
        for (qsizetype c = 0; c < celulas.size(); ++c) {
            const Celula &celula = celulas.at(c);
            if (const auto *numero = std::get_if<double>(&celula))
                folha.numero(linha, lxw_col_t(c), *numero == 0 ? 0.0 : *numero);
            else if (const auto *texto = std::get_if<QString>(&celula))
                folha.texto(linha, lxw_col_t(c), *texto, nullptr);
        }
    }
    folha.ajustarLarguras();
    worksheet_freeze_panes(planilha, cabecalho + 1, 0);
    folha.verificar(worksheet_autofilter(
        planilha, cabecalho, 0, linha, lxw_col_t(std::max<qsizetype>(titulos.size(), 1) - 1)));

    const lxw_error fechada = workbook_close(pasta.release());
    if (fechada != LXW_NO_ERROR)
        throw falha(QString::fromUtf8(lxw_strerror(fechada)));
    QFile feita(caminhoTemporario);
    if (!feita.open(QIODevice::ReadOnly))
        throw falha(feita.errorString());
    const QByteArray bytes = feita.readAll();
    QSaveFile destino(arquivo);
    if (!destino.open(QIODevice::WriteOnly) || destino.write(bytes) != bytes.size()
        || !destino.commit())
        throw falha(destino.errorString());
}

} // namespace saldos
