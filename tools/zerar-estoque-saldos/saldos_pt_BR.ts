<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
    <context>
        <name>Saldos</name>
        <message>
            <source>%1 or %2</source>
            <extracomment>The last two of a list: "'A', 'B' e 'C'".</extracomment>
            <translation>%1 ou %2</translation>
        </message>
        <message>
            <source>%1 and %2</source>
            <translation>%1 e %2</translation>
        </message>
        <message>
            <source>the date '%1' is written neither DD/MM/YYYY nor YYYY-MM-DD</source>
            <translation>a data '%1' não está na forma DD/MM/AAAA nem AAAA-MM-DD</translation>
        </message>
        <message>
            <source>'%1' is not a command: did you mean '%2'?</source>
            <translation>'%1' não é um comando: você quis dizer '%2'?</translation>
        </message>
        <message>
            <source>'%1' is not a command: previa, lancamentos or conferir</source>
            <translation>'%1' não é um comando: use previa, lancamentos ou conferir</translation>
        </message>
        <message>
            <source>the spreadsheet's name, '%1', has to end in .xlsx: that is the kind of file written</source>
            <translation>o nome da planilha, '%1', precisa terminar em .xlsx: é esse o tipo de arquivo gravado</translation>
        </message>
        <message>
            <source>--data DD/MM/YYYY is missing</source>
            <translation>falta --data DD/MM/AAAA</translation>
        </message>
        <message>
            <source>lancamentos lists the entries of every supergroup: it takes no --supergrupo</source>
            <translation>lancamentos lista os lançamentos de todos os supergrupos: não aceita --supergrupo</translation>
        </message>
        <message>
            <source>the supergroup '%1' could be any of %2, which differ only in letter case or accents: write it exactly as one of them</source>
            <translation>o supergrupo '%1' pode ser %2, que só diferem em maiúsculas, minúsculas ou acentos: escreva-o exatamente como um deles</translation>
        </message>
        <message>
            <source>the supergroup '%1' is not in Cad_SuperGruposProdutos, which is empty</source>
            <translation>o supergrupo '%1' não está em Cad_SuperGruposProdutos, que está vazia</translation>
        </message>
        <message>
            <source>the supergroup '%1' is not in Cad_SuperGruposProdutos, which has %2</source>
            <translation>o supergrupo '%1' não está em Cad_SuperGruposProdutos, que tem %2</translation>
        </message>
        <message>
            <source>; did you mean '%1'?</source>
            <translation>; você quis dizer '%1'?</translation>
        </message>
        <message>
            <source>usage: zerar-estoque-saldos COMMAND --data DATE [--supergrupo NAME] [--csv]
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
</source>
            <translation>uso: zerar-estoque-saldos COMANDO --data DATA [--supergrupo NOME] [--csv]
                            [--planilha ARQUIVO.xlsx] [--codificacao UTF-8|Windows-1252]

Mostra, sem gravar nada, o que a zeragem de estoque acrescentaria, o que ela já
acrescentou e se os saldos estão zerados, na instalação que o Tarvolin.ini da pasta
de trabalho configura, do jeito que o zerar-estoque a vê: as mesmas configurações,
a mesma consulta de saldos e a mesma condição de supergrupo.

Comandos:
  previa       os lançamentos que uma zeragem com esta data e este supergrupo
               acrescentaria agora: Produto, Lote, Quantidade e Unidade como seriam
               gravados, na ordem em que seriam gravados
  lancamentos  os lançamentos de zeragem já gravados no Estoque com esta data (Tipo
               "BLExtra", Chave1 "BAL"), quantos são e quantos contam no saldo
               (Cancelado "F"); uma zeragem repetida aparece em dobro
  conferir     termina com 0 quando nenhum produto e lote tem saldo diferente de
               zero até a data; senão, termina com 1 e lista os saldos (Estoque e
               Volumes)

Opções:
  --data DATA          a data de corte, DD/MM/AAAA (dia e mês podem ter um
                       algarismo só) ou AAAA-MM-DD; obrigatória
  --supergrupo NOME    só o supergrupo de descrição NOME, como na lista da janela
                       (previa e conferir); maiúsculas, minúsculas e acentos não
                       fazem diferença; sem ela, ou com "Todos", todos
  --csv                CSV (RFC 4180: vírgulas, linhas CRLF, ponto decimal) em vez
                       da tabela; o resumo vai então para a saída de erros
  --planilha ARQUIVO   grava também a tabela, o resumo e os avisos na planilha
                       ARQUIVO.xlsx, com números e datas que a planilha reconhece
                       como tais; um arquivo que já exista é substituído
  --codificacao NOME   a codificação da saída: UTF-8 (a padrão) ou Windows-1252
  --version            a versão
  --help, -h           esta ajuda

A tabela mostra os números com vírgula decimal, e o CSV com ponto decimal, os dois
com todos os algarismos que o valor exato pede. Um lote sem valor (NULL) fica em
branco; um lote de texto vazio aparece como "".

As tabelas são abertas só para leitura: nada é gravado nelas nem desfeito, nada é
criado ao lado delas, e nenhuma trava de gravação é tomada. Uma tabela Paradox com uma gravação inacabada
ao lado (TABELA.DB-journal) não é lida: o comando avisa e para.

Códigos de saída:
  0  feito; em conferir, todos os saldos são zero
  1  conferir: há saldos diferentes de zero
  2  linha de comando errada, ou um supergrupo que não existe
  3  falharam as configurações, a conexão, as tabelas ou a saída (a mensagem diz
     o motivo)
</translation>
        </message>
        <message>
            <source>Preview</source>
            <translation>Prévia</translation>
        </message>
        <message numerus="yes">
            <source>%n entries dated %1 would be appended to Estoque %2.</source>
            <translation>
                <numerusform>%n lançamento com data %1 seria acrescentado ao Estoque %2.</numerusform>
                <numerusform>%n lançamentos com data %1 seriam acrescentados ao Estoque %2.</numerusform>
            </translation>
        </message>
        <message>
            <source>No zeroing entry in Estoque dated %1.</source>
            <translation>Nenhum lançamento de zeragem no Estoque com data %1.</translation>
        </message>
        <message numerus="yes">
            <source>%n zeroing entries in Estoque dated %1; </source>
            <translation>
                <numerusform>%n lançamento de zeragem no Estoque com data %1; </numerusform>
                <numerusform>%n lançamentos de zeragem no Estoque com data %1; </numerusform>
            </translation>
        </message>
        <message>
            <source>none of them counts in the balance (Cancelado "F").</source>
            <translation>nenhum conta no saldo (Cancelado "F").</translation>
        </message>
        <message numerus="yes">
            <source>%n count in the balance (Cancelado "F").</source>
            <translation>
                <numerusform>%n conta no saldo (Cancelado "F").</numerusform>
                <numerusform>%n contam no saldo (Cancelado "F").</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n pairs of product and lot have more than one entry on this date: the zeroing was run more than once.</source>
            <translation>
                <numerusform>%n par de produto e lote tem mais de um lançamento nesta data: a zeragem foi executada mais de uma vez.</numerusform>
                <numerusform>%n pares de produto e lote têm mais de um lançamento nesta data: a zeragem foi executada mais de uma vez.</numerusform>
            </translation>
        </message>
        <message>
            <source>Entries</source>
            <translation>Lançamentos</translation>
        </message>
        <message>
            <source>Check</source>
            <translation>Conferência</translation>
        </message>
        <message numerus="yes">
            <source>%n balances other than zero up to %1 %2.</source>
            <translation>
                <numerusform>Há %n saldo diferente de zero até %1 %2.</numerusform>
                <numerusform>Há %n saldos diferentes de zero até %1 %2.</numerusform>
            </translation>
        </message>
        <message>
            <source>cannot write the spreadsheet '%1': %2</source>
            <translation>não foi possível gravar a planilha '%1': %2</translation>
        </message>
        <message>
            <source>it could not be created in the temporary folder '%1'</source>
            <translation>não foi possível criá-la na pasta temporária '%1'</translation>
        </message>
        <message>
            <source>its sheet could not be made</source>
            <translation>não foi possível montar a folha dela</translation>
        </message>
        <message>
            <source>Cut-off date</source>
            <translation>Data de corte</translation>
        </message>
        <message>
            <source>Supergroup</source>
            <translation>Supergrupo</translation>
        </message>
        <message>
            <source>Warning</source>
            <translation>Aviso</translation>
        </message>
    </context>
</TS>
