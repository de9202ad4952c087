#include "tools/zerar-estoque-saldos/linha_comando.h"

#include "stock/zeragem.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace saldos {

namespace {

// "--opcao VALOR" or "--opcao=VALOR"; advances `i` past what it takes.
std::optional<QString> valorDe(const QStringList &argumentos, qsizetype &i, const QString &opcao)
{
    const QString &argumento = argumentos.at(i);
    if (argumento.startsWith(opcao + u'='))
        return argumento.mid(opcao.size() + 1);
    if (argumento != opcao)
        return std::nullopt;
    if (i + 1 == argumentos.size())
        throw ErroUso(QStringLiteral("a opção %1 precisa de um valor").arg(opcao));
    return argumentos.at(++i);
}

// Edits (a letter put in, left out or changed) that turn `a` into `b`.
qsizetype distancia(const QString &a, const QString &b)
{
    QList<qsizetype> anterior(b.size() + 1), atual(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        anterior[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        atual[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j)
            atual[j] = std::min({ anterior[j] + 1, atual[j - 1] + 1,
                anterior[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1) });
        std::swap(anterior, atual);
    }
    return anterior[b.size()];
}

// "'A', 'B' and 'C'", or "'A', 'B' or 'C'" for alternatives.
QString citados(const QStringList &nomes, bool alternativas = false)
{
    QStringList entre;
    for (const QString &nome : nomes)
        entre.append(u'\'' + nome + u'\'');
    if (entre.size() < 2)
        return entre.join(QString());
    const QString ultimo = entre.takeLast();
    const QString inicio = entre.join(QStringLiteral(", "));
    //: The last two of a list: "'A', 'B' e 'C'".
    return alternativas ? QCoreApplication::translate("Saldos", "%1 or %2").arg(inicio, ultimo)
                        : QCoreApplication::translate("Saldos", "%1 and %2").arg(inicio, ultimo);
}

const QStringList Comandos
    = { QStringLiteral("previa"), QStringLiteral("lancamentos"), QStringLiteral("conferir") };

} // namespace

QStringList ordenados(QStringList nomes)
{
    std::stable_sort(nomes.begin(), nomes.end(), [](const QString &a, const QString &b) {
        if (const int ordem = stock::CompararSupergrupos(a, b); ordem != 0)
            return ordem < 0;
        return a < b;
    });
    return nomes;
}

Escolha EscolherNome(const QString &texto, const QStringList &nomes)
{
    Escolha escolha;
    if (nomes.contains(texto)) {
        escolha.nome = texto;
        return escolha;
    }
    const QString chave = stock::SemAcentos(texto);
    QStringList iguais;
    for (const QString &nome : nomes) {
        if (stock::SemAcentos(nome) == chave && !iguais.contains(nome))
            iguais.append(nome);
    }
    if (iguais.size() == 1) {
        escolha.nome = iguais.first();
        return escolha;
    }
    if (!iguais.isEmpty()) {
        escolha.parecidos = ordenados(iguais);
        return escolha;
    }
    // A letter or two amiss, or the start of a name, points at one name; more than one such
    // and the guess would be ours, not the user's.
    QStringList perto;
    for (const QString &nome : nomes) {
        const QString outra = stock::SemAcentos(nome);
        const qsizetype limite = outra.size() < 5 ? 1 : 2;
        const bool comeco = chave.size() >= 3 && outra.startsWith(chave);
        if ((comeco || distancia(chave, outra) <= limite) && !perto.contains(nome))
            perto.append(nome);
    }
    if (perto.size() == 1)
        escolha.sugestao = perto.first();
    return escolha;
}

QDate LerData(const QString &texto)
{
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    static const QRegularExpression brasileira(
        QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$"));
    QDate data;
    if (const QRegularExpressionMatch m = iso.match(texto); m.hasMatch())
        data = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    else if (const QRegularExpressionMatch m = brasileira.match(texto); m.hasMatch())
        data = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else
        throw ErroUso(QCoreApplication::translate(
            "Saldos", "the date '%1' is written neither DD/MM/YYYY nor YYYY-MM-DD")
                          .arg(texto));
    // QDate takes year 0 as invalid too, and the stores hold years 1 to 9999.
    if (!data.isValid())
        throw ErroUso(QStringLiteral("a data '%1' não existe").arg(texto));
    return data;
}

Pedido LerLinhaComando(const QStringList &argumentos)
{
    Pedido pedido;
    if (argumentos.contains(QLatin1String("--help")) || argumentos.contains(QLatin1String("-h"))) {
        pedido.ajuda = true;
        return pedido;
    }
    if (argumentos.contains(QLatin1String("--version"))) {
        pedido.versao = true;
        return pedido;
    }
    if (argumentos.isEmpty() || argumentos.first().startsWith(u'-'))
        throw ErroUso(QStringLiteral("falta o comando: previa, lancamentos ou conferir"));
    const QString &comando = argumentos.first();
    const Escolha escolha = EscolherNome(comando, Comandos);
    if (!escolha.nome && escolha.sugestao)
        throw ErroUso(
            QCoreApplication::translate("Saldos", "'%1' is not a command: did you mean '%2'?")
                .arg(comando, *escolha.sugestao));
    if (!escolha.nome)
        throw ErroUso(QCoreApplication::translate(
            "Saldos", "'%1' is not a command: previa, lancamentos or conferir")
                          .arg(comando));
    pedido.comando = Comando(Comandos.indexOf(*escolha.nome));

    QStringList vistas;
    auto primeiraVez = [&](const QString &opcao) {
        if (vistas.contains(opcao))
            throw ErroUso(QStringLiteral("a opção %1 foi usada mais de uma vez").arg(opcao));
        vistas.append(opcao);
    };
    for (qsizetype i = 1; i < argumentos.size(); ++i) {
        if (const auto valor = valorDe(argumentos, i, QStringLiteral("--data"))) {
            primeiraVez(QStringLiteral("--data"));
            pedido.data = LerData(*valor);
        } else if (const auto valor = valorDe(argumentos, i, QStringLiteral("--supergrupo"))) {
            primeiraVez(QStringLiteral("--supergrupo"));
            pedido.supergrupo = *valor;
        } else if (const auto valor = valorDe(argumentos, i, QStringLiteral("--codificacao"))) {
            primeiraVez(QStringLiteral("--codificacao"));
            const QString nome = valor->toLower();
            if (nome == u"utf-8" || nome == u"utf8")
                pedido.codificacao = Codificacao::Utf8;
            else if (nome == u"windows-1252" || nome == u"cp1252")
                pedido.codificacao = Codificacao::Windows1252;
            else
                throw ErroUso(
                    QStringLiteral("a codificação '%1' não é UTF-8 nem Windows-1252").arg(*valor));
        } else if (const auto valor = valorDe(argumentos, i, QStringLiteral("--planilha"))) {
            primeiraVez(QStringLiteral("--planilha"));
            // Excel and LibreOffice pick the reader by the name: another ending would open
            // as text, or not at all.
            if (!valor->endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
                throw ErroUso(QCoreApplication::translate("Saldos",
                    "the spreadsheet's name, '%1', has to end in .xlsx: that is the kind of file "
                    "written")
                                  .arg(*valor));
            pedido.planilha = *valor;
        } else if (argumentos.at(i) == QLatin1String("--csv")) {
            primeiraVez(QStringLiteral("--csv"));
            pedido.csv = true;
        } else {
            throw ErroUso(QStringLiteral("'%1' não é uma opção do comando %2")
                              .arg(argumentos.at(i), *escolha.nome));
        }
    }
    if (!pedido.data.isValid())
        throw ErroUso(QCoreApplication::translate("Saldos", "--data DD/MM/YYYY is missing"));
    if (pedido.comando == Comando::Lancamentos && pedido.supergrupo)
        throw ErroUso(QCoreApplication::translate("Saldos",
            "lancamentos lists the entries of every supergroup: it takes no --supergrupo"));
    return pedido;
}

QString EscolherSupergrupo(const QString &texto, const QStringList &descricoes)
{
    const QString Todos = QStringLiteral("Todos");
    if (texto == Todos)
        return Todos;
    QStringList nomes = descricoes;
    if (!nomes.contains(Todos))
        nomes.append(Todos);
    const Escolha escolha = EscolherNome(texto, nomes);
    if (escolha.nome)
        return *escolha.nome;
    if (!escolha.parecidos.isEmpty())
        throw ErroUso(QCoreApplication::translate("Saldos",
            "the supergroup '%1' could be any of %2, which differ only in letter case or "
            "accents: write it exactly as one of them")
                          .arg(texto, citados(escolha.parecidos, true)));
    QStringList existentes = descricoes;
    existentes.removeDuplicates();
    QString mensagem = existentes.isEmpty()
        ? QCoreApplication::translate(
            "Saldos", "the supergroup '%1' is not in Cad_SuperGruposProdutos, which is empty")
              .arg(texto)
        : QCoreApplication::translate(
            "Saldos", "the supergroup '%1' is not in Cad_SuperGruposProdutos, which has %2")
              .arg(texto, citados(ordenados(existentes)));
    if (escolha.sugestao)
        mensagem
            += QCoreApplication::translate("Saldos", "; did you mean '%1'?").arg(*escolha.sugestao);
    throw ErroUso(mensagem);
}

QString TextoVersao()
{
    return QStringLiteral("zerar-estoque-saldos " ZE_VERSAO "\n");
}

QString TextoAjuda()
{
    return QCoreApplication::translate("Saldos",
        R"(usage: zerar-estoque-saldos COMMAND --data DATE [--supergrupo NAME] [--csv]
                            [--planilha FILE.xlsx] [--codificacao UTF-8|Windows-1252]

Shows, writing nothing, what the stock zeroing would append, what it has appended
and whether the balances are zero, for the installation that the Tarvolin.ini of
the working folder configures, as zerar-estoque sees it: the same settings, the
same balance query and the same supergroup condition.

Commands:
  previa       the entries that a zeroing with this date and supergroup would
               append now: Produto, Lote, Quantidade and Unidade as they would be
               written, in the order they would be written
  lancamentos  the zeroing entries already in Estoque with this date (Tipo
               "BLExtra", Chave1 "BAL"), how many there are and how many count
               in the balance (Cancelado "F"); a repeated zeroing shows twice
  conferir     ends with 0 when no product and lot has a balance other than zero
               up to the date, else with 1 and the list of the balances (Estoque
               and Volumes)

Options:
  --data DATE          the cut-off date, DD/MM/YYYY (day and month may have one
                       digit) or YYYY-MM-DD; required
  --supergrupo NAME    only the supergroup described NAME, as in the window's list
                       (previa and conferir); letter case and accents do not
                       matter; without it, or with "Todos", every supergroup
  --csv                CSV (RFC 4180: commas, CRLF lines, decimal point) instead of
                       the table; the summary then goes to standard error
  --planilha FILE      also writes the table, the summary and the warnings to the
                       spreadsheet FILE.xlsx, with numbers and dates a spreadsheet
                       reads as such; an existing file is replaced
  --codificacao NAME   the encoding of the output: UTF-8 (the default) or
                       Windows-1252
  --version            the version
  --help, -h           this help

The table shows numbers with a decimal comma, the CSV with a decimal point, both
with every digit needed to give back the exact value. A lot without a value (NULL)
is blank; a lot of empty text is "".

The tables are opened for reading only: nothing is written to them or undone,
nothing is created beside them, and no write lock is taken. A Paradox table with an unfinished write beside it
(TABLE.DB-journal) is not read: the command says so and stops.

Exit codes:
  0  done; in conferir, every balance is zero
  1  conferir: some balances are not zero
  2  the command line is wrong, or the supergroup does not exist
  3  the settings, the connection, the tables or the output failed (the message
     says why)
  128+N  ended by signal N before the end: 130 (SIGINT, Ctrl+C), 143 (SIGTERM),
     129 (SIGHUP); a wait for the server is cut short, and the program ends within a
     second
)");
}

} // namespace saldos
