#include "tools/zerar-estoque-saldos/linha_comando.h"

#include <QRegularExpression>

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
        throw ErroUso(QStringLiteral("%1 precisa de um valor").arg(opcao));
    return argumentos.at(++i);
}

} // namespace

QDate LerData(const QString &texto)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression brasileira(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    QDate data;
    if (const QRegularExpressionMatch m = iso.match(texto); m.hasMatch())
        data = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    else if (const QRegularExpressionMatch m = brasileira.match(texto); m.hasMatch())
        data = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else
        throw ErroUso(
            QStringLiteral("a data '%1' não está na forma AAAA-MM-DD nem DD/MM/AAAA").arg(texto));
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
    if (argumentos.isEmpty() || argumentos.first().startsWith(u'-'))
        throw ErroUso(QStringLiteral("falta o comando: previa, lancamentos ou conferir"));
    const QString &comando = argumentos.first();
    if (comando == QLatin1String("previa"))
        pedido.comando = Comando::Previa;
    else if (comando == QLatin1String("lancamentos"))
        pedido.comando = Comando::Lancamentos;
    else if (comando == QLatin1String("conferir"))
        pedido.comando = Comando::Conferir;
    else
        throw ErroUso(
            QStringLiteral("'%1' não é um comando: previa, lancamentos ou conferir").arg(comando));

    QStringList vistas;
    auto primeiraVez = [&](const QString &opcao) {
        if (vistas.contains(opcao))
            throw ErroUso(QStringLiteral("%1 foi dada mais de uma vez").arg(opcao));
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
        } else if (argumentos.at(i) == QLatin1String("--csv")) {
            primeiraVez(QStringLiteral("--csv"));
            pedido.csv = true;
        } else {
            throw ErroUso(
                QStringLiteral("'%1' não é uma opção de %2").arg(argumentos.at(i), comando));
        }
    }
    if (!pedido.data.isValid())
        throw ErroUso(QStringLiteral("falta --data AAAA-MM-DD"));
    if (pedido.comando == Comando::Lancamentos && pedido.supergrupo)
        throw ErroUso(QStringLiteral("lancamentos lista as entradas de todos os supergrupos: não "
                                     "aceita --supergrupo"));
    return pedido;
}

QString TextoAjuda()
{
    return QString::fromUtf8(
        R"(uso: zerar-estoque-saldos COMANDO --data AAAA-MM-DD [--supergrupo NOME] [--csv]
                            [--codificacao UTF-8|Windows-1252]

Mostra, sem gravar nada, o que a zeragem de estoque acrescentaria, o que ela já
acrescentou e se os saldos estão zerados, na instalação que o Tarvolin.ini da pasta
de trabalho configura, como o zerar-estoque a vê: as mesmas configurações, a mesma
consulta de saldos e a mesma condição de supergrupo.

Comandos:
  previa       os lançamentos que uma zeragem com esta data e este supergrupo
               acrescentaria agora: Produto, Lote, Quantidade e Unidade como seriam
               gravados, na ordem em que seriam gravados
  lancamentos  os lançamentos de zeragem já gravados no Estoque com esta data (Tipo
               "BLExtra", Chave1 "BAL"), quantos são e quantos contam no saldo
               (Cancelado "F"); uma zeragem repetida aparece em dobro
  conferir     termina com 0 quando nenhum produto e lote tem saldo diferente de
               zero até a data, senão com 1 e a lista dos saldos (Estoque e Volumes)

Opções:
  --data DATA         a data de corte, AAAA-MM-DD ou DD/MM/AAAA; obrigatória
  --supergrupo NOME   só o supergrupo de descrição NOME, escrita como na lista da
                      janela (previa e conferir); sem ela, ou com "Todos", todos
  --csv               CSV (RFC 4180: vírgulas, linhas CRLF, ponto decimal) em vez da
                      tabela alinhada; o resumo vai então para a saída de erros
  --codificacao NOME  a codificação da saída: UTF-8 (a padrão) ou Windows-1252
  --help, -h          esta ajuda

Um lote sem valor (NULL) sai vazio; um lote de texto vazio sai "". Os números saem
na forma mais curta que lê de volta o mesmo valor, com ponto decimal.

As tabelas são abertas só para leitura: nada é gravado, criado nem desfeito, e
nenhuma trava de gravação é tomada. Uma tabela Paradox com uma gravação inacabada ao
lado (TABELA.DB-journal) não é lida: o comando diz isso e para.

Códigos de saída:
  0  feito; em conferir, todos os saldos são zero
  1  conferir: há saldos diferentes de zero
  2  linha de comando inválida, ou um supergrupo que não existe
  3  falharam as configurações, a conexão, as tabelas ou a saída (a mensagem diz
     por quê)
  128+N  terminado pelo sinal N antes do fim: 130 (SIGINT, Ctrl+C), 143 (SIGTERM),
     129 (SIGHUP); uma espera pelo servidor é cortada, e em menos de um segundo
)");
}

} // namespace saldos
