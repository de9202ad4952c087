<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>Engine</name>
    <message>
        <source>Alias &apos;%1&apos; is not configured: no zerar-estoque/%2 in %3</source>
        <translation>O alias &apos;%1&apos; não está configurado: não há zerar-estoque/%2 em %3. Crie esse arquivo e configure nele o alias (veja o guia, seções 2 e 4)</translation>
    </message>
    <message>
        <source>Alias &apos;%1&apos; is not configured: no section [%1] in &apos;%2&apos;</source>
        <translation>O alias &apos;%1&apos; não está configurado: não há a seção [%1] em &apos;%2&apos;. Acrescente essa seção ao arquivo</translation>
    </message>
    <message>
        <source>Alias &apos;%1&apos; names no driver: no DRIVER line in section [%1] of &apos;%2&apos;</source>
        <translation>O alias &apos;%1&apos; não indica o driver: falta a linha DRIVER na seção [%1] de &apos;%2&apos;. Acrescente essa linha</translation>
    </message>
    <message>
        <source>%1: cannot change %2 while the connection is open</source>
        <translation>%1: não é possível alterar %2 com a conexão aberta</translation>
    </message>
    <message>
        <source>%1: AliasName is empty</source>
        <translation>%1: AliasName está vazio</translation>
    </message>
    <message>
        <source>%1: Field &apos;%2&apos; cannot be read: the data set is closed</source>
        <translation>%1: o campo &apos;%2&apos; não pode ser lido: o conjunto de dados está fechado</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a valid floating point value for field &apos;%3&apos;</source>
        <translation>%1: &apos;%2&apos; não é um número válido para o campo &apos;%3&apos;</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a valid date and time for field &apos;%3&apos;</source>
        <translation>%1: &apos;%2&apos; não é uma data e hora válidas para o campo &apos;%3&apos;</translation>
    </message>
    <message>
        <source>%1: Field &apos;%2&apos; cannot be set: no row is started</source>
        <translation>%1: o campo &apos;%2&apos; não pode ser preenchido: nenhuma linha foi iniciada</translation>
    </message>
    <message>
        <source>%1: Field &apos;%2&apos; is a date-time field and cannot be set from a number</source>
        <translation>%1: o campo &apos;%2&apos; é de data e hora e não pode receber um número</translation>
    </message>
    <message>
        <source>%1: Field &apos;%2&apos; is a floating point field and cannot be set from a date-time</source>
        <translation>%1: o campo &apos;%2&apos; é numérico e não pode receber uma data e hora</translation>
    </message>
    <message>
        <source>%1: cannot declare field &apos;%2&apos; while open</source>
        <translation>%1: não é possível declarar o campo &apos;%2&apos; com o conjunto de dados aberto</translation>
    </message>
    <message>
        <source>%1: Field &apos;%2&apos; not found</source>
        <translation>%1: o campo &apos;%2&apos; não foi encontrado. A tabela não tem essa coluna: confira se o Caminho do Tarvolin.ini aponta para o banco do sistema de estoque</translation>
    </message>
    <message>
        <source>%1: cannot move to the next row: the data set is closed</source>
        <translation>%1: não é possível passar para a próxima linha: o conjunto de dados está fechado</translation>
    </message>
    <message>
        <source>%1: cannot move to the next row: a started row is not posted</source>
        <translation>%1: não é possível passar para a próxima linha: há uma linha iniciada que não foi gravada</translation>
    </message>
    <message>
        <source>%1: Type mismatch for field &apos;%2&apos;, expecting: %3 actual: %4</source>
        <translation>%1: tipo incompatível no campo &apos;%2&apos;: esperado %3, encontrado %4. A tabela não é a que o programa espera: confira se o banco é o do sistema de estoque</translation>
    </message>
    <message>
        <source>%1: no connection is set</source>
        <translation>%1: nenhuma conexão foi definida</translation>
    </message>
    <message>
        <source>%1: cannot change the table name while open</source>
        <translation>%1: não é possível trocar o nome da tabela com ela aberta</translation>
    </message>
    <message>
        <source>%1: cannot change ReadOnly while open</source>
        <translation>%1: não é possível alterar ReadOnly com a tabela aberta</translation>
    </message>
    <message>
        <source>the table is open for reading only</source>
        <translation>a tabela está aberta só para leitura</translation>
    </message>
    <message>
        <source>the connection is read-only</source>
        <translation>a conexão é só de leitura</translation>
    </message>
    <message>
        <source>%1: no table name is set</source>
        <translation>%1: nenhum nome de tabela foi definido</translation>
    </message>
    <message>
        <source>%1: cannot insert: the table is closed</source>
        <translation>%1: não é possível incluir: a tabela está fechada</translation>
    </message>
    <message>
        <source>%1: cannot insert: a started row is not posted</source>
        <translation>%1: não é possível incluir: há uma linha iniciada que não foi gravada</translation>
    </message>
    <message>
        <source>%1: cannot insert: %2</source>
        <translation>%1: não é possível incluir: %2</translation>
    </message>
    <message>
        <source>%1: cannot post: no row is started</source>
        <translation>%1: não é possível gravar: nenhuma linha foi iniciada</translation>
    </message>
    <message>
        <source>%1: line position %2 is out of range 0..%3</source>
        <translation>%1: a posição de linha %2 está fora do intervalo 0..%3</translation>
    </message>
    <message>
        <source>%1: Parameter &apos;%2&apos; not found</source>
        <translation>%1: o parâmetro &apos;%2&apos; não foi encontrado</translation>
    </message>
    <message>
        <source>%1: No value for parameter &apos;%2&apos;</source>
        <translation>%1: o parâmetro &apos;%2&apos; está sem valor</translation>
    </message>
    <message>
        <source>Parameter OPEN MODE has the value &apos;%1&apos;: expected READ/WRITE or READ ONLY</source>
        <translation>O parâmetro OPEN MODE tem o valor &apos;%1&apos;: os valores aceitos são READ/WRITE e READ ONLY. Corrija essa linha do alias</translation>
    </message>
    <message>
        <source>Driver &apos;%1&apos; is not installed</source>
        <translation>O driver &apos;%1&apos; não está instalado. Confira a linha DRIVER do alias ou o Tipo do Tarvolin.ini</translation>
    </message>
    <message>
        <source>cannot read &apos;%1&apos;: %2</source>
        <translation>não foi possível ler &apos;%1&apos;: %2. Dê a quem usa o programa permissão de leitura nesse arquivo</translation>
    </message>
    <message>
        <source>%APPDATA% and %PROGRAMDATA%</source>
        <translation>%APPDATA% nem em %PROGRAMDATA%</translation>
    </message>
    <message>
        <source>the XDG configuration directories</source>
        <translation>nenhuma das pastas de configuração do XDG</translation>
    </message>
    <message>
        <source>%1. The table&apos;s files are damaged, or of a kind this program does not read, and nothing was written to them: restore them from the copy taken before the run, or have them repaired with the system&apos;s own tools</source>
        <translation>%1. Os arquivos da tabela estão danificados, ou são de um tipo que este programa não lê, e nada foi gravado neles: restaure-os da cópia feita antes da zeragem ou peça que sejam reparados com as ferramentas do próprio sistema</translation>
    </message>
</context>
<context>
    <name>Firebird</name>
    <message>
        <source>the server gave no reason</source>
        <translation>o servidor não informou o motivo</translation>
    </message>
    <message>
        <source>the server did not answer within %1 seconds</source>
        <translation>o servidor não respondeu em %1 segundos. Confira se o servidor Firebird está ligado e se a rede chega até ele, e tente de novo</translation>
    </message>
    <message>
        <source>%1 on &apos;%2&apos;: %3</source>
        <translation>%1 em &apos;%2&apos;: %3</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is open read-only: nothing is written</source>
        <translation>&apos;%1&apos; está aberto só para leitura: nada será gravado</translation>
    </message>
    <message>
        <source>cannot start a transaction</source>
        <translation>não foi possível iniciar uma transação</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a Firebird client: it has no %2%3</source>
        <translation>&apos;%1&apos; não é um cliente do Firebird: falta a função %2%3. Instale o cliente do Firebird (fbclient) correto</translation>
    </message>
    <message>
        <source> (and %1 more functions)</source>
        <translation> (e mais %1 funções)</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: %2</source>
        <translation>&apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>no %1 in the program&apos;s folder, the system folder or a folder of PATH</source>
        <translation>não há %1 na pasta do programa, na pasta do sistema nem numa pasta do PATH</translation>
    </message>
    <message>
        <source>INTRBASE: cannot load the Firebird client library (%1): %2</source>
        <translation>INTRBASE: não foi possível carregar a biblioteca cliente do Firebird (%1): %2. Instale o cliente do Firebird (veja o guia, seção 2)</translation>
    </message>
    <message>
        <source>INTRBASE: no database given (SERVER NAME is empty)</source>
        <translation>INTRBASE: nenhum banco foi indicado (SERVER NAME está vazio). Informe o banco no Caminho do Tarvolin.ini (servidor:caminho)</translation>
    </message>
    <message>
        <source>cannot open table &apos;%1&apos; on &apos;%2&apos;: %3</source>
        <translation>não foi possível abrir a tabela &apos;%1&apos; em &apos;%2&apos;: %3</translation>
    </message>
    <message>
        <source>cannot open table &apos;%1&apos;</source>
        <translation>não foi possível abrir a tabela &apos;%1&apos;</translation>
    </message>
    <message>
        <source>cannot read table &apos;%1&apos; on &apos;%2&apos;: %3</source>
        <translation>não foi possível ler a tabela &apos;%1&apos; em &apos;%2&apos;: %3</translation>
    </message>
    <message>
        <source>cannot read table &apos;%1&apos;</source>
        <translation>não foi possível ler a tabela &apos;%1&apos;</translation>
    </message>
    <message>
        <source>cannot append a row to table &apos;%1&apos;</source>
        <translation>não foi possível incluir uma linha na tabela &apos;%1&apos;</translation>
    </message>
    <message>
        <source>parameter &apos;%1&apos; has no value</source>
        <translation>o parâmetro &apos;%1&apos; está sem valor</translation>
    </message>
    <message>
        <source>statement failed</source>
        <translation>o comando não pôde ser executado</translation>
    </message>
    <message>
        <source>the server counts %1 parameters, the statement names %2</source>
        <translation>o servidor conta %1 parâmetros, mas o comando tem %2</translation>
    </message>
    <message>
        <source>login refused for user &apos;%1&apos; on &apos;%2&apos;: %3</source>
        <translation>o servidor recusou o login do usuário &apos;%1&apos; em &apos;%2&apos;: %3. Confira a senha do Interbase (veja o guia, seção 4)</translation>
    </message>
    <message>
        <source>cannot attach database &apos;%1&apos;: %2</source>
        <translation>não foi possível conectar ao banco &apos;%1&apos;: %2. Confira o Caminho do Tarvolin.ini (servidor:caminho) e se o servidor está ligado</translation>
    </message>
    <message>
        <source>column &apos;%1&apos; on &apos;%2&apos; has a type the driver cannot read (Firebird type %3)</source>
        <translation>a coluna &apos;%1&apos; em &apos;%2&apos; tem um tipo que o driver não lê (tipo %3 do Firebird)</translation>
    </message>
    <message>
        <source>text parameter %1 on &apos;%2&apos; is longer than 32765 bytes</source>
        <translation>o parâmetro de texto %1 em &apos;%2&apos; passa de 32765 bytes</translation>
    </message>
    <message>
        <source>parameter %1 on &apos;%2&apos; is of a type the driver cannot send (%3)</source>
        <translation>o parâmetro %1 em &apos;%2&apos; é de um tipo que o driver não envia (%3)</translation>
    </message>
    <message>
        <source>cannot read a blob</source>
        <translation>não foi possível ler um blob</translation>
    </message>
    <message>
        <source> or </source>
        <translation> ou </translation>
    </message>
    <message>
        <source>Table &apos;%1&apos; has no column &apos;%2&apos;: check that the settings name the stock system&apos;s tables</source>
        <translation>A tabela &apos;%1&apos; não tem a coluna &apos;%2&apos;: confira se as configurações apontam para as tabelas do sistema de estoque</translation>
    </message>
    <message>
        <source>the call was cut short: the program is ending</source>
        <translation>a operação foi interrompida porque o programa está sendo encerrado</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: nothing more is asked of the server: the program is ending</source>
        <translation>&apos;%1&apos;: nada mais será pedido ao servidor porque o programa está sendo encerrado</translation>
    </message>
    <message>
        <source>the answer to the commit was lost, so the row may have been stored (%1)</source>
        <translation>a resposta do servidor à confirmação da gravação se perdeu, então a linha pode ter sido gravada (%1)</translation>
    </message>
    <message>
        <source>the attach to &apos;%1&apos; was given up: the program is ending</source>
        <translation>a conexão com &apos;%1&apos; foi abandonada porque o programa está sendo encerrado</translation>
    </message>
    <message>
        <source>cannot attach database &apos;%1&apos;: the server did not answer within %2 seconds (LOGIN TIMEOUT of the alias); check that the server is running and that the network reaches it</source>
        <translation>não foi possível conectar ao banco &apos;%1&apos;: o servidor não respondeu em %2 segundos (LOGIN TIMEOUT do alias). Confira se o servidor está ligado e se a rede chega até ele</translation>
    </message>
</context>
<context>
    <name>Janela</name>
    <message>
        <source>Unknown failure</source>
        <translation>Falha desconhecida</translation>
    </message>
</context>
<context>
    <name>Paradox</name>
    <message>
        <source>Table &apos;%1&apos; is not a plain table name: the directory store opens only tables inside &apos;%2&apos;</source>
        <translation>&apos;%1&apos; não é um nome simples de tabela: no acesso por pasta, só são abertas tabelas que estão dentro de &apos;%2&apos;</translation>
    </message>
    <message>
        <source>Table &apos;%1&apos; not found: no file %2 in &apos;%3&apos;</source>
        <translation>A tabela &apos;%1&apos; não foi encontrada: não há arquivo %2 em &apos;%3&apos;. Confira se o Caminho do Tarvolin.ini aponta para a pasta das tabelas</translation>
    </message>
    <message>
        <source>SQL engine cannot start: </source>
        <translation>o mecanismo SQL não pôde iniciar: </translation>
    </message>
    <message>
        <source>SQL engine cannot start</source>
        <translation>o mecanismo SQL não pôde iniciar</translation>
    </message>
    <message>
        <source>Statement is empty</source>
        <translation>O comando está vazio</translation>
    </message>
    <message>
        <source>Statement holds more than one statement: &apos;%1&apos; follows the first</source>
        <translation>O texto tem mais de um comando: &apos;%1&apos; vem depois do primeiro. Envie um comando por vez</translation>
    </message>
    <message>
        <source>Parameter &apos;%1&apos; has no value</source>
        <translation>O parâmetro &apos;%1&apos; está sem valor</translation>
    </message>
    <message>
        <source>%1, each of the %2 times the statement read it; try again when it is idle</source>
        <translation>%1, nas %2 vezes em que o comando tentou ler a tabela; tente de novo quando ninguém estiver gravando nela</translation>
    </message>
    <message>
        <source>%1: column &apos;%2&apos; takes %3, not &apos;%4&apos;</source>
        <translation>%1: a coluna &apos;%2&apos; aceita %3, não &apos;%4&apos;</translation>
    </message>
    <message>
        <source>a fraction of a day</source>
        <translation>uma fração de dia</translation>
    </message>
    <message>
        <source>%1: column &apos;%2&apos; holds %3 and is compared with the text &apos;%4&apos;: compare it with %5 or a parameter of that kind</source>
        <translation>%1: a coluna &apos;%2&apos; guarda %3 e é comparada com o texto &apos;%4&apos;: compare-a com %5 ou com um parâmetro desse tipo</translation>
    </message>
    <message>
        <source>times</source>
        <translation>horas</translation>
    </message>
    <message>
        <source>dates</source>
        <translation>datas</translation>
    </message>
    <message>
        <source>%1: rows cannot be %2: the directory store only appends</source>
        <translation>%1: as linhas não podem ser %2: o acesso por pasta só acrescenta linhas</translation>
    </message>
    <message>
        <source>deleted</source>
        <translation>excluídas</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>alteradas</translation>
    </message>
    <message>
        <source>scratch file in </source>
        <translation>arquivo temporário em </translation>
    </message>
    <message>
        <source>Table &apos;%1&apos; cannot be opened for writing: &apos;%2&apos;: %3</source>
        <translation>A tabela &apos;%1&apos; não pode ser aberta para gravação: &apos;%2&apos;: %3. Dê a quem usa o programa permissão de gravação nesse arquivo e na pasta dele</translation>
    </message>
    <message>
        <source>Parameter %1 has the value &apos;%2&apos;: expected TRUE or FALSE</source>
        <translation>O parâmetro %1 tem o valor &apos;%2&apos;: os valores aceitos são TRUE e FALSE</translation>
    </message>
    <message>
        <source>Directory &apos;%1&apos; does not exist</source>
        <translation>A pasta &apos;%1&apos; não existe: confira o caminho e se a pasta (ou o compartilhamento da rede) está acessível</translation>
    </message>
    <message>
        <source>Directory &apos;%1&apos; cannot be read: %2</source>
        <translation>A pasta &apos;%1&apos; não pode ser lida: %2. Dê a quem usa o programa permissão para ler e abrir essa pasta</translation>
    </message>
    <message>
        <source>DEFAULT DRIVER &apos;%1&apos; is not supported: the directory store holds Paradox tables</source>
        <translation>DEFAULT DRIVER &apos;%1&apos; não é aceito: o acesso por pasta trabalha com tabelas Paradox</translation>
    </message>
    <message>
        <source>CODEPAGE &apos;%1&apos; is not a code page number</source>
        <translation>CODEPAGE &apos;%1&apos; não é o número de uma página de código. Corrija essa linha do aliases.ini</translation>
    </message>
    <message>
        <source>%1: file type %2 with %3 key fields is not a table this program appends to</source>
        <translation>%1: este programa não inclui linhas em tabelas do tipo de arquivo %2 com %3 campos de chave</translation>
    </message>
    <message>
        <source>%1: cannot append to an encrypted table</source>
        <translation>%1: não é possível incluir linhas numa tabela criptografada</translation>
    </message>
    <message>
        <source>%1: cannot append to a write-protected table</source>
        <translation>%1: não é possível incluir linhas numa tabela protegida contra gravação</translation>
    </message>
    <message>
        <source>%1: cannot append: the key holds text, and the order of text under the table&apos;s sort order %2 is not established (only that of &apos;ascii&apos;, &apos;DBWINUS0&apos;, &apos;ANSIINTL&apos; and of tables with no sort-order name is), so the row could land out of key order</source>
        <translation>%1: não é possível incluir: a chave tem texto, e a ordem dos textos na ordem de classificação %2 da tabela não é conhecida (só se conhece a de &apos;ascii&apos;, &apos;DBWINUS0&apos;, &apos;ANSIINTL&apos; e a de tabelas sem nome de ordem de classificação), então a linha poderia ficar fora da ordem da chave. Nada foi gravado</translation>
    </message>
    <message>
        <source>%1: keyed, but its primary index (.PX) is missing</source>
        <translation>%1: a tabela tem chave, mas falta o índice primário (.PX)</translation>
    </message>
    <message>
        <source>%1: cannot append while %2 exists: the secondary indexes of an unkeyed table are of the kind the engine does not maintain, and the row would leave them stale</source>
        <translation>%1: não é possível incluir enquanto %2 existir: os índices secundários de uma tabela sem chave são de um tipo que o sistema não mantém, e a linha os deixaria desatualizados. Nada foi gravado</translation>
    </message>
    <message>
        <source>%1: the table is open read-only</source>
        <translation>%1: a tabela está aberta só para leitura</translation>
    </message>
    <message>
        <source>%1: record size %2 does not fit a block of %3 bytes</source>
        <translation>%1: o tamanho de registro %2 não cabe num bloco de %3 bytes</translation>
    </message>
    <message>
        <source>%1: Field &apos;%2&apos; takes text or bytes, not a %3</source>
        <translation>%1: o campo &apos;%2&apos; recebe texto ou bytes, não %3</translation>
    </message>
    <message>
        <source>%1: value of field &apos;%2&apos; is %3 bytes, more than the %4 its leader holds: values kept in the .MB file are not written</source>
        <translation>%1: o valor do campo &apos;%2&apos; tem %3 bytes, mais que os %4 que cabem no registro: este programa não grava valores no arquivo .MB</translation>
    </message>
    <message>
        <source>%1: a record has %2 fields, not %3</source>
        <translation>%1: um registro tem %2 campos, não %3</translation>
    </message>
    <message>
        <source>%1: the fields take more than the record size %2</source>
        <translation>%1: os campos ocupam mais que o tamanho de registro %2</translation>
    </message>
    <message>
        <source>%1: Field &apos;%2&apos; is an autoincrement field; the table assigns its value</source>
        <translation>%1: o campo &apos;%2&apos; é de autoincremento; a própria tabela define o valor dele</translation>
    </message>
    <message>
        <source>%1: the table is closed</source>
        <translation>%1: a tabela está fechada</translation>
    </message>
    <message>
        <source>%1: %2; refusing to append</source>
        <translation>%1: %2; nada foi gravado</translation>
    </message>
    <message>
        <source>the blocks hold more records than the %1 the header counts</source>
        <translation>os blocos têm mais registros que os %1 que o cabeçalho conta</translation>
    </message>
    <message>
        <source>the block chain from block %1 does not reach the last block %2</source>
        <translation>a cadeia de blocos que começa no bloco %1 não chega ao último bloco, %2</translation>
    </message>
    <message>
        <source>%1the blocks hold %2 records, the header counts %3</source>
        <translation>%1os blocos têm %2 registros, o cabeçalho conta %3</translation>
    </message>
    <message>
        <source>%1the block chain ends at block %2, the header&apos;s last block is %3</source>
        <translation>%1a cadeia de blocos termina no bloco %2, o último bloco do cabeçalho é %3</translation>
    </message>
    <message>
        <source>%1 levels and %2 records for an empty table</source>
        <translation>%1 níveis e %2 registros para uma tabela vazia</translation>
    </message>
    <message>
        <source>no index levels for %1 data blocks</source>
        <translation>nenhum nível de índice para %1 blocos de dados</translation>
    </message>
    <message>
        <source>the index tree loops through block %1</source>
        <translation>a árvore do índice volta ao bloco %1</translation>
    </message>
    <message>
        <source>index block %1 is empty</source>
        <translation>o bloco de índice %1 está vazio</translation>
    </message>
    <message>
        <source>index block %1 record %2 names data block %3, past the end of the chain</source>
        <translation>o registro %2 do bloco de índice %1 aponta para o bloco de dados %3, além do fim da cadeia</translation>
    </message>
    <message>
        <source>index block %1 record %2 describes data block %3 of %4 rows from key %5 where the chain has block %6 of %7 rows from key %8</source>
        <translation>o registro %2 do bloco de índice %1 descreve o bloco de dados %3, de %4 linhas a partir da chave %5, onde a cadeia tem o bloco %6, de %7 linhas a partir da chave %8</translation>
    </message>
    <message>
        <source>index block %1 record %2 counts %3 rows from key %4 where index block %5 holds %6 rows from key %7</source>
        <translation>o registro %2 do bloco de índice %1 conta %3 linhas a partir da chave %4, onde o bloco de índice %5 tem %6 linhas a partir da chave %7</translation>
    </message>
    <message>
        <source>the index counts %1 rows, the table holds %2</source>
        <translation>o índice conta %1 linhas, a tabela tem %2</translation>
    </message>
    <message>
        <source>%1 level-1 records for %2 data blocks</source>
        <translation>%1 registros de nível 1 para %2 blocos de dados</translation>
    </message>
    <message>
        <source>the header counts %1 index records, the tree holds %2</source>
        <translation>o cabeçalho conta %1 registros de índice, a árvore tem %2</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos;</source>
        <translation>campo &apos;%1&apos;</translation>
    </message>
    <message>
        <source>with no name and byte 0x%1</source>
        <translation>sem nome, com o byte 0x%1</translation>
    </message>
    <message>
        <source>%1: BCD value claims %2 decimals, more than the %3 digits it has</source>
        <translation>%1: o valor BCD diz ter %2 casas decimais, mais que os %3 dígitos que tem</translation>
    </message>
    <message>
        <source>%1: BCD digit %2 is not a decimal digit</source>
        <translation>%1: o dígito BCD %2 não é um algarismo decimal</translation>
    </message>
    <message>
        <source>%1: Timestamp value %2 is out of range</source>
        <translation>%1: o valor de data e hora %2 está fora do intervalo</translation>
    </message>
    <message>
        <source>type %1</source>
        <translation>tipo %1</translation>
    </message>
    <message>
        <source>%1: Logical byte %2 is neither 0x80 nor 0x81</source>
        <translation>%1: o byte lógico %2 não é 0x80 nem 0x81</translation>
    </message>
    <message>
        <source>%1: Time value %2 ms is not within a day</source>
        <translation>%1: o valor de hora %2 ms não está dentro de um dia</translation>
    </message>
    <message>
        <source>%1: the %2 value of %3 bytes is kept in the .MB file</source>
        <translation>%1: o valor %2 de %3 bytes está guardado no arquivo .MB</translation>
    </message>
    <message>
        <source>%1: field type %2 is not one the format defines</source>
        <translation>%1: o tipo de campo %2 não existe no formato</translation>
    </message>
    <message>
        <source>%1: a %2 value cannot be stored in a %3 field</source>
        <translation>%1: um valor %2 não pode ser guardado num campo %3</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a number</source>
        <translation>%1: &apos;%2&apos; não é um número</translation>
    </message>
    <message>
        <source>%1: %2 is out of range for a %3 field</source>
        <translation>%1: %2 está fora do intervalo de um campo %3</translation>
    </message>
    <message>
        <source>%1: %2 is not a whole number</source>
        <translation>%1: %2 não é um número inteiro</translation>
    </message>
    <message>
        <source>%1: a date-time with a time of day cannot be stored in a Date field</source>
        <translation>%1: uma data e hora com hora do dia não pode ser guardada num campo Date</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a date (YYYY-MM-DD)</source>
        <translation>%1: &apos;%2&apos; não é uma data (AAAA-MM-DD)</translation>
    </message>
    <message>
        <source>%1: date %2 is outside years 1 to 9999</source>
        <translation>%1: a data %2 está fora dos anos 1 a 9999</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a time (HH:MM:SS.mmm)</source>
        <translation>%1: &apos;%2&apos; não é uma hora (HH:MM:SS.mmm)</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a date-time (YYYY-MM-DD HH:MM:SS.mmm)</source>
        <translation>%1: &apos;%2&apos; não é uma data e hora (AAAA-MM-DD HH:MM:SS.mmm)</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a decimal number</source>
        <translation>%1: &apos;%2&apos; não é um número decimal</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; has more than the field&apos;s %3 decimals</source>
        <translation>%1: &apos;%2&apos; tem mais que as %3 casas decimais do campo</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; has more than the field&apos;s %3 integer digits</source>
        <translation>%1: &apos;%2&apos; tem mais que os %3 dígitos inteiros do campo</translation>
    </message>
    <message>
        <source>%1: text &apos;%2&apos; holds a NUL character</source>
        <translation>%1: o texto &apos;%2&apos; contém um caractere NUL</translation>
    </message>
    <message>
        <source>%1: text &apos;%2&apos; takes %3 bytes, the field holds %4</source>
        <translation>%1: o texto &apos;%2&apos; ocupa %3 bytes, o campo comporta %4</translation>
    </message>
    <message>
        <source>%1: %2 is not a finite number</source>
        <translation>%1: %2 não é um número finito</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not a logical value (T or F)</source>
        <translation>%1: &apos;%2&apos; não é um valor lógico (T ou F)</translation>
    </message>
    <message>
        <source>%1: the time is not valid</source>
        <translation>%1: a hora não é válida</translation>
    </message>
    <message>
        <source>%1: date-time &apos;%2&apos; is outside years 1 to 9999</source>
        <translation>%1: a data e hora &apos;%2&apos; está fora dos anos 1 a 9999</translation>
    </message>
    <message>
        <source>%1: BCD field with %2 decimals</source>
        <translation>%1: campo BCD com %2 casas decimais</translation>
    </message>
    <message>
        <source>%1: %2 bytes do not fit in a field of %3</source>
        <translation>%1: %2 bytes não cabem num campo de %3</translation>
    </message>
    <message>
        <source>%1: %2 values are written with their .MB file, not in the record alone</source>
        <translation>%1: valores %2 são gravados no arquivo .MB da tabela, não só no registro</translation>
    </message>
    <message>
        <source>%1: header ends early at offset %2 (%3)</source>
        <translation>%1: o cabeçalho termina antes do esperado na posição %2 (%3)</translation>
    </message>
    <message>
        <source>%1: %2 at offset %3 runs past the header</source>
        <translation>%1: %2 na posição %3 passa do fim do cabeçalho</translation>
    </message>
    <message>
        <source>cannot open &apos;%1&apos;: %2</source>
        <translation>não foi possível abrir &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>block %1 at offset %2 is missing: the file ends at %3</source>
        <translation>falta o bloco %1 na posição %2: o arquivo termina em %3</translation>
    </message>
    <message>
        <source>block %1 at offset %2 ends early</source>
        <translation>o bloco %1 na posição %2 termina antes do esperado</translation>
    </message>
    <message>
        <source>block %1 has record bytes %2 at offset %3, neither empty nor a whole number of records</source>
        <translation>o bloco %1 indica %2 bytes de registros na posição %3, o que não é vazio nem um número inteiro de registros</translation>
    </message>
    <message>
        <source>block %1 has record bytes %2 at offset %3, not a whole number of %4-byte records</source>
        <translation>o bloco %1 indica %2 bytes de registros na posição %3, o que não é um número inteiro de registros de %4 bytes</translation>
    </message>
    <message>
        <source>block %1 claims %2 records at offset %3, more than the %4 a block holds</source>
        <translation>o bloco %1 indica %2 registros na posição %3, mais que os %4 que cabem num bloco</translation>
    </message>
    <message>
        <source>block %1 ends early at offset %2: its %3 records need %4 bytes</source>
        <translation>o bloco %1 termina antes do esperado na posição %2: seus %3 registros precisam de %4 bytes</translation>
    </message>
    <message>
        <source>block chain ends after block %1 with %2 of the %3 records the header counts</source>
        <translation>a cadeia de blocos termina depois do bloco %1 com %2 dos %3 registros que o cabeçalho conta</translation>
    </message>
    <message>
        <source>block %1 follows block %2 but the file has %3 blocks</source>
        <translation>o bloco %1 vem depois do bloco %2, mas o arquivo tem %3 blocos</translation>
    </message>
    <message>
        <source>block chain loops back to block %1 after block %2</source>
        <translation>a cadeia de blocos volta ao bloco %1 depois do bloco %2</translation>
    </message>
    <message>
        <source>header ends early at offset %1 (fixed part)</source>
        <translation>o cabeçalho termina antes do esperado na posição %1 (parte fixa)</translation>
    </message>
    <message>
        <source>version byte %1 at offset 0x39 is not a known table level</source>
        <translation>o byte de versão %1 na posição 0x39 não é de um nível de tabela conhecido</translation>
    </message>
    <message>
        <source>file type %1 at offset 0x4 is not one the format defines</source>
        <translation>o tipo de arquivo %1 na posição 0x4 não existe no formato</translation>
    </message>
    <message>
        <source>block size %1 KiB at offset 0x5 is out of range</source>
        <translation>o tamanho de bloco de %1 KiB na posição 0x5 está fora do intervalo</translation>
    </message>
    <message>
        <source>header size %1 at offset 0x2 is smaller than its fixed part</source>
        <translation>o tamanho de cabeçalho %1 na posição 0x2 é menor que a parte fixa dele</translation>
    </message>
    <message>
        <source>header ends early at offset %1, it declares %2 bytes</source>
        <translation>o cabeçalho termina antes do esperado na posição %1; ele declara %2 bytes</translation>
    </message>
    <message>
        <source>field count 0 at offset 0x21</source>
        <translation>número de campos 0 na posição 0x21</translation>
    </message>
    <message>
        <source>%1 key fields at offset 0x23 but only %2 fields</source>
        <translation>%1 campos de chave na posição 0x23, mas só %2 campos</translation>
    </message>
    <message>
        <source>record size %1 at offset 0x0 does not fit a block of %2 bytes</source>
        <translation>o tamanho de registro %1 na posição 0x0 não cabe num bloco de %2 bytes</translation>
    </message>
    <message>
        <source>first block %1 or last block %2 is beyond the %3 blocks of the file</source>
        <translation>o primeiro bloco, %1, ou o último, %2, está além dos %3 blocos do arquivo</translation>
    </message>
    <message>
        <source>%1 records but no first block</source>
        <translation>%1 registros, mas nenhum primeiro bloco</translation>
    </message>
    <message>
        <source>field %1 has type 0x%2 at offset %3, not one the format defines</source>
        <translation>o campo %1 tem o tipo 0x%2 na posição %3, que não existe no formato</translation>
    </message>
    <message>
        <source>field %1 has size %2 at offset %3, which its type 0x%4 cannot take</source>
        <translation>o campo %1 tem o tamanho %2 na posição %3, que o tipo 0x%4 dele não aceita</translation>
    </message>
    <message>
        <source>fields take %1 bytes but the record size at offset 0x0 is %2</source>
        <translation>os campos ocupam %1 bytes, mas o tamanho de registro na posição 0x0 é %2</translation>
    </message>
    <message>
        <source>field name %1 at offset %2: %3</source>
        <translation>nome do campo %1 na posição %2: %3</translation>
    </message>
    <message>
        <source>%1: the block chain %2 at block %3</source>
        <translation>%1: a cadeia de blocos %2 no bloco %3</translation>
    </message>
    <message>
        <source>leaves the file</source>
        <translation>sai do arquivo</translation>
    </message>
    <message>
        <source>loops</source>
        <translation>volta sobre si mesma</translation>
    </message>
    <message>
        <source>%1: the blocks hold %2 records, the header counts %3</source>
        <translation>%1: os blocos têm %2 registros, o cabeçalho conta %3</translation>
    </message>
    <message>
        <source> (key order under %1 not checked)</source>
        <translation> (ordem da chave em %1 não conferida)</translation>
    </message>
    <message>
        <source> (%1 pairs not decided under %2)</source>
        <translation> (%1 pares não decididos em %2)</translation>
    </message>
    <message>
        <source>%1 key fields, the table has %2</source>
        <translation>%1 campos de chave, a tabela tem %2</translation>
    </message>
    <message>
        <source>key field %1 differs from the table&apos;s field &apos;%2&apos;</source>
        <translation>o campo de chave %1 difere do campo &apos;%2&apos; da tabela</translation>
    </message>
    <message>
        <source>%1: block %2: key %3 does not follow %4</source>
        <translation>%1: bloco %2: a chave %3 não vem depois de %4</translation>
    </message>
    <message>
        <source>: the index tree loops</source>
        <translation>: a árvore do índice volta sobre si mesma</translation>
    </message>
    <message>
        <source>index block %1: record %2 is out of key order</source>
        <translation>bloco de índice %1: o registro %2 está fora da ordem da chave</translation>
    </message>
    <message>
        <source>index block %1 record %2 points at block %3, past the end of the chain</source>
        <translation>o registro %2 do bloco de índice %1 aponta para o bloco %3, além do fim da cadeia</translation>
    </message>
    <message>
        <source>index block %1 record %2 names data block %3 where the chain has block %4</source>
        <translation>o registro %2 do bloco de índice %1 aponta para o bloco de dados %3, onde a cadeia tem o bloco %4</translation>
    </message>
    <message>
        <source>index block %1 record %2 counts %3 rows, data block %4 holds %5</source>
        <translation>o registro %2 do bloco de índice %1 conta %3 linhas, o bloco de dados %4 tem %5</translation>
    </message>
    <message>
        <source>index block %1 record %2 holds key %3, data block %4 starts with %5</source>
        <translation>o registro %2 do bloco de índice %1 tem a chave %3, o bloco de dados %4 começa com %5</translation>
    </message>
    <message>
        <source>index block %1 record %2 counts %3 rows, the blocks under it hold %4</source>
        <translation>o registro %2 do bloco de índice %1 conta %3 linhas, os blocos abaixo dele têm %4</translation>
    </message>
    <message>
        <source>index block %1 record %2 holds key %3, index block %4 starts with %5</source>
        <translation>o registro %2 do bloco de índice %1 tem a chave %3, o bloco de índice %4 começa com %5</translation>
    </message>
    <message>
        <source>%1: %2 levels, %3 data blocks, %4 rows%5</source>
        <translation>%1: %2 níveis, %3 blocos de dados, %4 linhas%5</translation>
    </message>
    <message>
        <source>%1: records end in &apos;%2&apos;, not the block-number hint of a maintained index (tuple indexes are not checked)</source>
        <translation>%1: os registros terminam em &apos;%2&apos;, e não na indicação de bloco de um índice mantido (índices de tuplas não são conferidos)</translation>
    </message>
    <message>
        <source>%1: the index holds %2 records that are not the table&apos;s %3 rows</source>
        <translation>%1: o índice tem %2 registros que não são as %3 linhas da tabela</translation>
    </message>
    <message>
        <source>%1: record %2 is out of key order</source>
        <translation>%1: o registro %2 está fora da ordem da chave</translation>
    </message>
    <message>
        <source>%1: %2 records on %3%4%5%6%7</source>
        <translation>%1: %2 registros em %3%4%5%6%7</translation>
    </message>
    <message>
        <source>, descending</source>
        <translation>, decrescente</translation>
    </message>
    <message>
        <source>, case-insensitive</source>
        <translation>, sem distinguir maiúsculas</translation>
    </message>
    <message>
        <source>, %1 block hints stale</source>
        <translation>, %1 indicações de bloco desatualizadas</translation>
    </message>
    <message>
        <source>%1: its index file (.Y) is missing</source>
        <translation>%1: falta o arquivo de índice (.Y)</translation>
    </message>
    <message>
        <source>%1: a secondary index on an unkeyed table</source>
        <translation>%1: um índice secundário numa tabela sem chave</translation>
    </message>
    <message>
        <source>%1: indexes disagree with the data: %2</source>
        <translation>%1: os índices não batem com os dados: %2</translation>
    </message>
    <message>
        <source>%1: the secondary index %2 already holds the new record&apos;s key; refusing to append</source>
        <translation>%1: o índice secundário %2 já tem a chave do novo registro; nada foi gravado</translation>
    </message>
    <message>
        <source>%1: block %2 counts %3 bytes of records, not a whole number of %4-byte records that fit; refusing to append</source>
        <translation>%1: o bloco %2 conta %3 bytes de registros, o que não é um número inteiro de registros de %4 bytes que caibam nele; nada foi gravado</translation>
    </message>
    <message>
        <source>%1: block %2 ends early at offset 0x%3</source>
        <translation>%1: o bloco %2 termina antes do esperado na posição 0x%3</translation>
    </message>
    <message>
        <source>%1: an index record would count %2 rows, more than the %3 its 16-bit word is known to hold</source>
        <translation>%1: um registro do índice contaria %2 linhas, mais que as %3 que sua palavra de 16 bits comprovadamente comporta</translation>
    </message>
    <message>
        <source>%1: cannot place the record: under the sort order %2 its key %3 has to be compared with %4, and how that order sorts the characters deciding it (bytes of 0x80 and above, punctuation other than &apos;.&apos;) is not established</source>
        <translation>%1: não é possível posicionar o registro: na ordem de classificação %2, a chave %3 precisa ser comparada com %4, e não se sabe como essa ordem classifica os caracteres que decidem a comparação (bytes a partir de 0x80 e pontuação que não seja &apos;.&apos;). Nada foi gravado</translation>
    </message>
    <message>
        <source>%1 names index block %2 of %3</source>
        <translation>%1 aponta para o bloco de índice %2 de %3</translation>
    </message>
    <message>
        <source>index block %1 of %2 is empty</source>
        <translation>o bloco de índice %1 de %2 está vazio</translation>
    </message>
    <message>
        <source>%1 has %2 key fields, the table %3</source>
        <translation>%1 tem %2 campos de chave, a tabela %3</translation>
    </message>
    <message>
        <source>key field %1 of %2 is not the table&apos;s field &apos;%3&apos;</source>
        <translation>o campo de chave %1 de %2 não é o campo &apos;%3&apos; da tabela</translation>
    </message>
    <message>
        <source>%1: the table has the most blocks its index can name (%2)</source>
        <translation>%1: a tabela tem o máximo de blocos que o índice dela consegue indicar (%2)</translation>
    </message>
    <message>
        <source>%1: the index has the most blocks it can name (%2)</source>
        <translation>%1: o índice tem o máximo de blocos que consegue indicar (%2)</translation>
    </message>
    <message>
        <source>%1 is empty but the table holds %2 records</source>
        <translation>%1 está vazio, mas a tabela tem %2 registros</translation>
    </message>
    <message>
        <source>%1 names data block %2 of %3</source>
        <translation>%1 aponta para o bloco de dados %2 de %3</translation>
    </message>
    <message>
        <source>%1 does not describe data block %2 as it is (%3 rows, %4 in the index)</source>
        <translation>%1 não descreve o bloco de dados %2 como ele está (%3 linhas, %4 no índice)</translation>
    </message>
    <message>
        <source>%1: Key violation: a record with key %2 is already in the table</source>
        <translation>%1: violação de chave: já há na tabela um registro com a chave %2</translation>
    </message>
    <message>
        <source>%1: the table holds the most records it can</source>
        <translation>%1: a tabela já tem o máximo de registros que comporta</translation>
    </message>
    <message>
        <source>a row that moves to block %1 has no record in the index</source>
        <translation>uma linha que passa para o bloco %1 não tem registro no índice</translation>
    </message>
    <message>
        <source>%1: not a lock file of the 4.x protocol: the marker at offset 0 is missing or cut short</source>
        <translation>%1: não é um arquivo de bloqueio do protocolo 4.x: a marca na posição 0 falta ou está cortada</translation>
    </message>
    <message>
        <source>%1: %2 bytes is not a whole number of 1024-byte pages, two at least</source>
        <translation>%1: %2 bytes não são um número inteiro de páginas de 1024 bytes, no mínimo duas</translation>
    </message>
    <message>
        <source>%1: the NET DIR at offset 0x6e is not terminated</source>
        <translation>%1: o NET DIR na posição 0x6e não tem terminação</translation>
    </message>
    <message>
        <source>%1: net file ends early at offset 0x%2</source>
        <translation>%1: o arquivo de rede termina antes do esperado na posição 0x%2</translation>
    </message>
    <message>
        <source>%1: table is busy: %2</source>
        <translation>%1: a tabela está em uso: %2. Espere o outro programa terminar, ou feche-o, e tente de novo; se ninguém estiver usando a pasta, veja no guia como tratar arquivos de bloqueio que ficaram para trás</translation>
    </message>
    <message>
        <source>lock file &apos;%1&apos; cannot be read: %2</source>
        <translation>o arquivo de bloqueio &apos;%1&apos; não pode ser lido: %2</translation>
    </message>
    <message>
        <source>locked in &apos;%1&apos; (net file &apos;%2&apos;)</source>
        <translation>bloqueada em &apos;%1&apos; (arquivo de rede &apos;%2&apos;)</translation>
    </message>
    <message>
        <source>the directory is in use by a program of the older protocol (lock file &apos;%1&apos;)</source>
        <translation>a pasta está sendo usada por um programa do protocolo antigo (arquivo de bloqueio &apos;%1&apos;)</translation>
    </message>
    <message>
        <source>lock file &apos;%1&apos; of the older protocol is present</source>
        <translation>há o arquivo de bloqueio &apos;%1&apos; do protocolo antigo</translation>
    </message>
    <message>
        <source>%1: %2 at offset 0x%3</source>
        <translation>%1: %2 na posição 0x%3</translation>
    </message>
    <message>
        <source>header ends early</source>
        <translation>o cabeçalho termina antes do esperado</translation>
    </message>
    <message>
        <source>file type %1 is not an index of records</source>
        <translation>o tipo de arquivo %1 não é de um índice de registros</translation>
    </message>
    <message>
        <source>block size 0</source>
        <translation>tamanho de bloco 0</translation>
    </message>
    <message>
        <source>no key fields</source>
        <translation>nenhum campo de chave</translation>
    </message>
    <message>
        <source>header size %1 cannot hold %2 key fields</source>
        <translation>o tamanho de cabeçalho %1 não comporta %2 campos de chave</translation>
    </message>
    <message>
        <source>field descriptors end early</source>
        <translation>as descrições dos campos terminam antes do esperado</translation>
    </message>
    <message>
        <source>record size %1 is not the key&apos;s %2 bytes plus 6</source>
        <translation>o tamanho de registro %1 não é o da chave, %2 bytes, mais 6</translation>
    </message>
    <message>
        <source>record size %1 does not fit a block of %2 bytes</source>
        <translation>o tamanho de registro %1 não cabe num bloco de %2 bytes</translation>
    </message>
    <message>
        <source>%1 index levels</source>
        <translation>%1 níveis de índice</translation>
    </message>
    <message>
        <source>root block %1 is outside the %2 blocks of the file</source>
        <translation>o bloco raiz %1 está fora dos %2 blocos do arquivo</translation>
    </message>
    <message>
        <source>%1: block %2 is outside the %3 blocks of the file</source>
        <translation>%1: o bloco %2 está fora dos %3 blocos do arquivo</translation>
    </message>
    <message>
        <source>block %1 ends early</source>
        <translation>o bloco %1 termina antes do esperado</translation>
    </message>
    <message>
        <source>block %1 counts %2 bytes of records, not a whole number of %3-byte records that fit</source>
        <translation>o bloco %1 conta %2 bytes de registros, o que não é um número inteiro de registros de %3 bytes que caibam nele</translation>
    </message>
    <message>
        <source>%1: the index tree loops through block %2</source>
        <translation>%1: a árvore do índice volta ao bloco %2</translation>
    </message>
    <message>
        <source>%1: the key of %2 bytes is not the table&apos;s key of %3</source>
        <translation>%1: a chave de %2 bytes não é a chave da tabela, de %3</translation>
    </message>
    <message>
        <source>%1: index block %2 is empty</source>
        <translation>%1: o bloco de índice %2 está vazio</translation>
    </message>
    <message>
        <source>%1: cannot tell whether an append that did not finish left something to roll back: %2</source>
        <translation>%1: não foi possível saber se uma inclusão que não terminou deixou algo a desfazer: %2</translation>
    </message>
    <message>
        <source>%1: an append that did not finish left &apos;%2&apos;, which must be rolled back before the table is read; open the table once as a user who may write its folder and files to put it back: %3</source>
        <translation>%1: uma inclusão que não terminou deixou &apos;%2&apos;, que precisa ser desfeita antes de a tabela ser lida; para isso, abra a tabela uma vez com um usuário que possa gravar na pasta e nos arquivos dela: %3</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; holds an unfinished append again after %3 rollbacks</source>
        <translation>%1: &apos;%2&apos; tem de novo uma inclusão inacabada depois de %3 tentativas de desfazê-la</translation>
    </message>
    <message>
        <source>%1: the table changed while it was read: a program that takes none of this program&apos;s locks wrote to it</source>
        <translation>%1: a tabela mudou enquanto era lida: outro programa, que não respeita os bloqueios deste, gravou nela. Tente de novo</translation>
    </message>
    <message>
        <source>%1: the table&apos;s structure changed since it was opened</source>
        <translation>%1: a estrutura da tabela mudou depois que ela foi aberta. Feche o programa e abra-o de novo</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos;: value of %2 bytes has no .MB block and its leader holds %3</source>
        <translation>campo &apos;%1&apos;: o valor de %2 bytes não tem bloco no .MB e o registro guarda %3</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos;: value is kept in the .MB file, which is missing</source>
        <translation>campo &apos;%1&apos;: o valor está guardado no arquivo .MB, que não existe</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos;: %2: %3</source>
        <translation>campo &apos;%1&apos;: %2: %3</translation>
    </message>
    <message>
        <source>block at offset %1 is beyond the end of the file at %2</source>
        <translation>o bloco na posição %1 está além do fim do arquivo, em %2</translation>
    </message>
    <message>
        <source>block at offset %1 has type %2, a single value needs type 2</source>
        <translation>o bloco na posição %1 é do tipo %2; um valor único precisa do tipo 2</translation>
    </message>
    <message>
        <source>block at offset %1 holds %2 bytes, the record says %3</source>
        <translation>o bloco na posição %1 tem %2 bytes, mas o registro diz %3</translation>
    </message>
    <message>
        <source>block at offset %1 has type %2, entry %3 needs a sub-allocated block (type 3)</source>
        <translation>o bloco na posição %1 é do tipo %2; o item %3 precisa de um bloco subdividido (tipo 3)</translation>
    </message>
    <message>
        <source>entry %1 of the block at offset %2 is beyond its %3</source>
        <translation>o item %1 do bloco na posição %2 está além dos %3 itens dele</translation>
    </message>
    <message>
        <source>entry %1 at offset %2 is beyond the block</source>
        <translation>o item %1 na posição %2 está além do fim do bloco</translation>
    </message>
    <message>
        <source>entry %1 at offset %2 is deleted or damaged</source>
        <translation>o item %1 na posição %2 foi excluído ou está danificado</translation>
    </message>
    <message>
        <source>entry %1 at offset %2 holds %3 bytes, the record says %4</source>
        <translation>o item %1 na posição %2 tem %3 bytes, mas o registro diz %4</translation>
    </message>
    <message>
        <source>value of %1 bytes at offset %2 runs past its block at %3</source>
        <translation>o valor de %1 bytes na posição %2 passa do fim do bloco dele, em %3</translation>
    </message>
    <message>
        <source>value at offset %1 ends early</source>
        <translation>o valor na posição %1 termina antes do esperado</translation>
    </message>
    <message>
        <source>%1: the table is encrypted, which this program does not read</source>
        <translation>%1: a tabela é criptografada, e este programa não lê tabelas criptografadas</translation>
    </message>
    <message>
        <source>record %1: %2</source>
        <translation>registro %1: %2</translation>
    </message>
    <message>
        <source>%1: record %2</source>
        <translation>%1: registro %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; (%2%3)</source>
        <translation>&apos;%1&apos; (%2%3)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; (%2)</source>
        <translation>&apos;%1&apos; (%2)</translation>
    </message>
    <message>
        <source>%1: the table is encrypted</source>
        <translation>%1: a tabela é criptografada</translation>
    </message>
    <message>
        <source>%1: a key of %2 bytes for one of %3</source>
        <translation>%1: uma chave de %2 bytes para uma de %3</translation>
    </message>
    <message>
        <source>%1: %2 names data block %3 of %4</source>
        <translation>%1: %2 aponta para o bloco de dados %3 de %4</translation>
    </message>
    <message>
        <source>%1: block %2 counts %3 bytes of records</source>
        <translation>%1: o bloco %2 conta %3 bytes de registros</translation>
    </message>
    <message>
        <source>%1 ends early</source>
        <translation>%1 termina antes do esperado</translation>
    </message>
    <message>
        <source>the referential-integrity section</source>
        <translation>a seção de integridade referencial</translation>
    </message>
    <message>
        <source>link %1</source>
        <translation>vínculo %1</translation>
    </message>
    <message>
        <source>link &apos;%1&apos; joins %2 fields</source>
        <translation>o vínculo &apos;%1&apos; liga %2 campos</translation>
    </message>
    <message>
        <source>link &apos;%1&apos; names field %2 of a table with %3</source>
        <translation>o vínculo &apos;%1&apos; cita o campo %2 de uma tabela com %3</translation>
    </message>
    <message>
        <source>the master references</source>
        <translation>as referências mestras</translation>
    </message>
    <message>
        <source>master group %1</source>
        <translation>grupo mestre %1</translation>
    </message>
    <message>
        <source>master reference %1</source>
        <translation>referência mestra %1</translation>
    </message>
    <message>
        <source>the referential-integrity records end at 0x%1, the field list starts</source>
        <translation>os registros de integridade referencial terminam em 0x%1, onde começa a lista de campos</translation>
    </message>
    <message>
        <source>%1: %2 names the table &apos;%3&apos;, which is not a file name in the table&apos;s folder; only such tables are read</source>
        <translation>%1: %2 cita a tabela &apos;%3&apos;, que não é um nome de arquivo na pasta da tabela; só tabelas assim são lidas</translation>
    </message>
    <message>
        <source>the link &apos;%1&apos;</source>
        <translation>o vínculo &apos;%1&apos;</translation>
    </message>
    <message>
        <source>%1: %2 joins the autoincrement field &apos;%3&apos;, whose value is given only as the row is written</source>
        <translation>%1: %2 liga o campo de autoincremento &apos;%3&apos;, cujo valor só é definido quando a linha é gravada</translation>
    </message>
    <message>
        <source>%1: %2 is an autoincrement field with a lookup table, and its value is given only as the row is written</source>
        <translation>%1: %2 é um campo de autoincremento com tabela de consulta, e o valor dele só é definido quando a linha é gravada</translation>
    </message>
    <message>
        <source>%1: %2 cannot be checked: %3</source>
        <translation>%1: %2 não pode ser conferido: %3</translation>
    </message>
    <message>
        <source>%1: %2 needs its master table &apos;%3&apos;, which is missing</source>
        <translation>%1: %2 precisa da tabela mestra &apos;%3&apos;, que não existe</translation>
    </message>
    <message>
        <source>%1: %2 refers to fields of &apos;%3&apos; that are not its primary key</source>
        <translation>%1: %2 se refere a campos de &apos;%3&apos; que não são a chave primária dela</translation>
    </message>
    <message>
        <source>%1: %2 joins field %3 to the field %4 of &apos;%5&apos;, of another type or size</source>
        <translation>%1: %2 liga o campo %3 ao campo %4 de &apos;%5&apos;, que é de outro tipo ou tamanho</translation>
    </message>
    <message>
        <source>%1: %2 needs a row of its master table &apos;%3&apos; with the key %4, and there is none</source>
        <translation>%1: %2 precisa de uma linha na tabela mestra &apos;%3&apos; com a chave %4, e não há nenhuma. Cadastre-a primeiro pelo sistema</translation>
    </message>
    <message>
        <source>%1: %2 takes its values from the lookup table &apos;%3&apos;, which is missing</source>
        <translation>%1: %2 busca seus valores na tabela de consulta &apos;%3&apos;, que não existe</translation>
    </message>
    <message>
        <source>%1: %2 takes its values from the first field %3 of the lookup table &apos;%4&apos;, of another type or size</source>
        <translation>%1: %2 busca seus valores no primeiro campo, %3, da tabela de consulta &apos;%4&apos;, que é de outro tipo ou tamanho</translation>
    </message>
    <message>
        <source>%1: %2 value %3 is not in the lookup table &apos;%4&apos;</source>
        <translation>%1: %2: o valor %3 não está na tabela de consulta &apos;%4&apos;. Cadastre-o lá pelo sistema</translation>
    </message>
    <message>
        <source>%1: the block chain leaves the file at block %2</source>
        <translation>%1: a cadeia de blocos sai do arquivo no bloco %2</translation>
    </message>
    <message>
        <source>%1: block %2 counts %3 records that do not fit it</source>
        <translation>%1: o bloco %2 conta %3 registros, que não cabem nele</translation>
    </message>
    <message>
        <source>%1: cannot append: the secondary index %2 %3</source>
        <translation>%1: não é possível incluir: o índice secundário %2 %3. Nada foi gravado</translation>
    </message>
    <message>
        <source>has no index file (.Y) beside it</source>
        <translation>não tem o arquivo de índice (.Y) ao lado</translation>
    </message>
    <message>
        <source>is one the engine does not maintain (file type %1): it brings such an index up to date when it next uses it, by a sign of staleness this program does not know</source>
        <translation>é de um tipo que o sistema não mantém (tipo de arquivo %1): o sistema o atualiza quando o usa de novo, por um sinal de desatualização que este programa não conhece</translation>
    </message>
    <message>
        <source>has file type %1, not that of a maintained %2 index</source>
        <translation>tem o tipo de arquivo %1, e não o de um índice %2 mantido</translation>
    </message>
    <message>
        <source>orders text by the sort order %1, whose order is not established (only that of &apos;ascii&apos;, &apos;DBWINUS0&apos;, &apos;ANSIINTL&apos; and of tables with no sort-order name is)</source>
        <translation>ordena os textos pela ordem de classificação %1, que não é conhecida (só se conhece a de &apos;ascii&apos;, &apos;DBWINUS0&apos;, &apos;ANSIINTL&apos; e a de tabelas sem nome de ordem de classificação)</translation>
    </message>
    <message>
        <source>has records of %1 bytes in blocks of %2</source>
        <translation>tem registros de %1 bytes em blocos de %2</translation>
    </message>
    <message>
        <source>is indexed by %1 of file type %2</source>
        <translation>é indexado por %1, do tipo de arquivo %2</translation>
    </message>
    <message>
        <source>carries bit 0x01 at 0x55 yet holds small letters, a combination whose order is not known</source>
        <translation>traz o bit 0x01 em 0x55 e ainda assim tem letras minúsculas, uma combinação de ordem desconhecida</translation>
    </message>
    <message>
        <source>ends its records in &apos;%1&apos;, not in the block number a maintained index keeps</source>
        <translation>termina seus registros em &apos;%1&apos;, e não no número de bloco que um índice mantido guarda</translation>
    </message>
    <message>
        <source>has %1 fields with %2 in its key, which does not fit a key of %3 fields</source>
        <translation>tem %1 campos, com %2, na chave, o que não cabe numa chave de %3 campos</translation>
    </message>
    <message>
        <source>carries 0x%1 at 0x55, whose bit 0x%2 this program does not understand: it may change the order</source>
        <translation>traz 0x%1 em 0x55, cujo bit 0x%2 este programa não entende: ele pode mudar a ordem</translation>
    </message>
    <message>
        <source>marks its key field %1 &apos;%2&apos; descending, which is not understood</source>
        <translation>marca seu campo de chave %1, &apos;%2&apos;, como decrescente, o que este programa não entende</translation>
    </message>
    <message>
        <source>names field %1 of a table with %2 for its field &apos;%3&apos;</source>
        <translation>cita o campo %1 de uma tabela com %2 para o seu campo &apos;%3&apos;</translation>
    </message>
    <message>
        <source>holds a field &apos;%1&apos; that is not the table&apos;s</source>
        <translation>tem um campo &apos;%1&apos; que não é da tabela</translation>
    </message>
    <message>
        <source>holds as its field %1 &apos;%2&apos; a field of another type or size than the table&apos;s field %3 &apos;%4&apos;</source>
        <translation>tem como seu campo %1, &apos;%2&apos;, um campo de outro tipo ou tamanho que o campo %3, &apos;%4&apos;, da tabela</translation>
    </message>
    <message>
        <source>marks its field &apos;%1&apos; %2 while byte 0x55 marks the index %3, which is not understood</source>
        <translation>marca seu campo &apos;%1&apos; como %2, enquanto o byte 0x55 marca o índice como %3, o que este programa não entende</translation>
    </message>
    <message>
        <source>descending</source>
        <translation>decrescente</translation>
    </message>
    <message>
        <source>ascending</source>
        <translation>crescente</translation>
    </message>
    <message>
        <source>%1: cannot append: %2 is the index of a secondary index %3 that is missing</source>
        <translation>%1: não é possível incluir: %2 é o índice de um índice secundário %3 que não existe. Nada foi gravado</translation>
    </message>
    <message>
        <source>%1: cannot index the value &apos;%2&apos; of field &apos;%3&apos;: neither the index nor the table holds a lower-case letter, so whether the index ignores case cannot be told, and for this value it matters</source>
        <translation>%1: não é possível indexar o valor &apos;%2&apos; do campo &apos;%3&apos;: nem o índice nem a tabela têm letra minúscula, então não dá para saber se o índice distingue maiúsculas, e para esse valor isso importa. Nada foi gravado</translation>
    </message>
    <message>
        <source>%1: cannot index the value &apos;%2&apos; of field &apos;%3&apos;: the index ignores case, and how the engine upper-cases letters outside ASCII is not known</source>
        <translation>%1: não é possível indexar o valor &apos;%2&apos; do campo &apos;%3&apos;: o índice não distingue maiúsculas, e não se sabe como o sistema passa para maiúsculas as letras fora do ASCII. Nada foi gravado</translation>
    </message>
    <message>
        <source>%1: the secondary index %2 holds %3 records for %4 rows; refusing to append</source>
        <translation>%1: o índice secundário %2 tem %3 registros para %4 linhas; nada foi gravado</translation>
    </message>
    <message>
        <source>%1: the secondary index %2 carries change stamp %3 at 0x2E, the table %4: the engine may count it out of date; refusing to append</source>
        <translation>%1: o índice secundário %2 traz a marca de alteração %3 em 0x2E, a tabela %4: o sistema pode considerá-lo desatualizado; nada foi gravado</translation>
    </message>
    <message>
        <source>Code page %1 is not supported by this system</source>
        <translation>A página de código %1 não existe neste computador</translation>
    </message>
    <message>
        <source>Code page %1 has no character for byte %2 at offset %3</source>
        <translation>A página de código %1 não tem caractere para o byte %2 na posição %3</translation>
    </message>
    <message>
        <source>Code page %1 text ends inside a character at offset %2</source>
        <translation>Um texto na página de código %1 termina no meio de um caractere, na posição %2</translation>
    </message>
    <message>
        <source>Code page %1 has no character &apos;%2&apos; (U+%3)</source>
        <translation>A página de código %1 não tem o caractere &apos;%2&apos; (U+%3)</translation>
    </message>
    <message>
        <source>block %1 holds %2 records where the header leaves %3 for it</source>
        <translation>o bloco %1 tem %2 registros, onde o cabeçalho deixa %3 para ele</translation>
    </message>
    <message>
        <source>the header counts %1 records but no first block</source>
        <translation>o cabeçalho conta %1 registros, mas nenhum primeiro bloco</translation>
    </message>
    <message>
        <source>%1: the table has the most blocks it can (65535)</source>
        <translation>%1: a tabela já tem o máximo de blocos que comporta (65535)</translation>
    </message>
    <message>
        <source>%1: the autoincrement counter of field &apos;%2&apos; is at its largest value</source>
        <translation>%1: o contador de autoincremento do campo &apos;%2&apos; chegou ao maior valor</translation>
    </message>
    <message>
        <source>level %1 validity checks are of the older kind, which this program does not read</source>
        <translation>as regras de validade de nível %1 são do tipo antigo, que este programa não lê</translation>
    </message>
    <message>
        <source>%1: the validity checks are out of date: they were made for table stamp 0x%2, the table holds 0x%3</source>
        <translation>%1: as regras de validade estão desatualizadas: foram feitas para a marca de tabela 0x%2, mas a tabela tem 0x%3</translation>
    </message>
    <message>
        <source>check %1 ends early</source>
        <translation>a regra %1 termina antes do esperado</translation>
    </message>
    <message>
        <source>check %1 names field %2 of a table with %3</source>
        <translation>a regra %1 cita o campo %2 de uma tabela com %3</translation>
    </message>
    <message>
        <source>the %1 of field &apos;%2&apos; ends early</source>
        <translation>o trecho &quot;%1&quot; do campo &apos;%2&apos; termina antes do esperado</translation>
    </message>
    <message>
        <source>lookup table</source>
        <translation>tabela de consulta</translation>
    </message>
    <message>
        <source>minimum</source>
        <translation>mínimo</translation>
    </message>
    <message>
        <source>maximum</source>
        <translation>máximo</translation>
    </message>
    <message>
        <source>default</source>
        <translation>valor padrão</translation>
    </message>
    <message>
        <source>the picture of field &apos;%1&apos; has length 0</source>
        <translation>a máscara do campo &apos;%1&apos; tem comprimento 0</translation>
    </message>
    <message>
        <source>picture</source>
        <translation>máscara</translation>
    </message>
    <message>
        <source>the picture of field &apos;%1&apos; is not terminated</source>
        <translation>a máscara do campo &apos;%1&apos; não tem terminação</translation>
    </message>
    <message>
        <source>unexpected &apos;%1&apos;</source>
        <translation>&apos;%1&apos; inesperado</translation>
    </message>
    <message>
        <source>a comma outside braces or brackets</source>
        <translation>uma vírgula fora de chaves ou colchetes</translation>
    </message>
    <message>
        <source>picture &apos;%1&apos; cannot be read: %2</source>
        <translation>a máscara &apos;%1&apos; não pode ser lida: %2</translation>
    </message>
    <message>
        <source>it ends inside a repetition</source>
        <translation>ela termina dentro de uma repetição</translation>
    </message>
    <message>
        <source>it ends after &apos;;&apos;</source>
        <translation>ela termina depois de &apos;;&apos;</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not closed</source>
        <translation>&apos;%1&apos; não foi fechado</translation>
    </message>
    <message>
        <source>%1: Field &apos;%2&apos;</source>
        <translation>%1: campo &apos;%2&apos;</translation>
    </message>
    <message>
        <source>%1 is required</source>
        <translation>%1: o valor é obrigatório</translation>
    </message>
    <message>
        <source>%1 has a minimum or maximum that cannot be checked under the sort order %2</source>
        <translation>%1 tem um mínimo ou máximo que não pode ser conferido na ordem de classificação %2</translation>
    </message>
    <message>
        <source>%1 value %2 cannot be compared with its %3 %4: the order of its characters under the sort order %5 is not established</source>
        <translation>%1: o valor %2 não pode ser comparado com o %3 %4: a ordem dos caracteres dele na ordem de classificação %5 não é conhecida</translation>
    </message>
    <message>
        <source>%1 value %2 is below the minimum %3</source>
        <translation>%1: o valor %2 está abaixo do mínimo, %3</translation>
    </message>
    <message>
        <source>%1 value %2 is above the maximum %3</source>
        <translation>%1: o valor %2 está acima do máximo, %3</translation>
    </message>
    <message>
        <source>%1 has the picture &apos;%2&apos;, which cannot be checked on a field of this type</source>
        <translation>%1 tem a máscara &apos;%2&apos;, que não pode ser conferida num campo desse tipo</translation>
    </message>
    <message>
        <source>%1 cannot be checked: %2</source>
        <translation>%1 não pode ser conferido: %2</translation>
    </message>
    <message>
        <source>%1 value %2 does not match the picture &apos;%3&apos;</source>
        <translation>%1: o valor %2 não corresponde à máscara &apos;%3&apos;</translation>
    </message>
    <message>
        <source>cannot lock &apos;%1&apos;: %2</source>
        <translation>não foi possível bloquear &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>cannot write &apos;%1&apos; at offset 0x%2: %3</source>
        <translation>não foi possível gravar &apos;%1&apos; na posição 0x%2: %3</translation>
    </message>
    <message>
        <source>cannot read &apos;%1&apos; at offset 0x%2: %3</source>
        <translation>não foi possível ler &apos;%1&apos; na posição 0x%2: %3</translation>
    </message>
    <message>
        <source>%1: file ends early at offset 0x%2</source>
        <translation>%1: o arquivo termina antes do esperado na posição 0x%2</translation>
    </message>
    <message>
        <source>cannot examine &apos;%1&apos;: %2</source>
        <translation>não foi possível examinar &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>cannot sync &apos;%1&apos; to disk: %2</source>
        <translation>não foi possível gravar &apos;%1&apos; no disco: %2</translation>
    </message>
    <message>
        <source>cannot truncate &apos;%1&apos;: %2</source>
        <translation>não foi possível reduzir o tamanho de &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>cannot create a file in &apos;%1&apos;: %2</source>
        <translation>não foi possível criar um arquivo em &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>cannot create &apos;%1&apos;: a file of that name exists</source>
        <translation>não foi possível criar &apos;%1&apos;: já existe um arquivo com esse nome</translation>
    </message>
    <message>
        <source>cannot create &apos;%1&apos;: %2</source>
        <translation>não foi possível criar &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>cannot make a scratch file in &apos;%1&apos;: %2</source>
        <translation>não foi possível criar um arquivo temporário em &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>cannot lock &apos;%1&apos; for writing while this program reads it: a scan of the table is under way in the same thread; read it to the end or close it first</source>
        <translation>não é possível bloquear &apos;%1&apos; para gravação enquanto este programa a lê: há uma leitura da tabela em andamento na mesma linha de execução; termine a leitura ou feche a tabela antes</translation>
    </message>
    <message>
        <source>system error %1</source>
        <translation>erro do sistema %1</translation>
    </message>
    <message>
        <source>cannot open &apos;%1&apos;: too many open files</source>
        <translation>não foi possível abrir &apos;%1&apos;: arquivos abertos demais</translation>
    </message>
    <message>
        <source>cannot create a file in &apos;%1&apos;: too many open files</source>
        <translation>não foi possível criar um arquivo em &apos;%1&apos;: arquivos abertos demais</translation>
    </message>
    <message>
        <source>cannot make a scratch file in &apos;%1&apos;: too many open files</source>
        <translation>não foi possível criar um arquivo temporário em &apos;%1&apos;: arquivos abertos demais</translation>
    </message>
    <message>
        <source>it names other files than the table&apos;s</source>
        <translation>ele cita outros arquivos além dos da tabela</translation>
    </message>
    <message>
        <source>it names &apos;%1&apos; where the table has &apos;%2&apos;</source>
        <translation>ele cita &apos;%1&apos;, onde a tabela tem &apos;%2&apos;</translation>
    </message>
    <message>
        <source>&apos;%1&apos; grew since</source>
        <translation>&apos;%1&apos; cresceu desde então</translation>
    </message>
    <message>
        <source>it names a file it does not list</source>
        <translation>ele cita um arquivo que não lista</translation>
    </message>
    <message>
        <source>&apos;%1&apos; was changed at offset 0x%2 by someone else</source>
        <translation>&apos;%1&apos; foi alterado na posição 0x%2 por outro programa</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; is not this table&apos;s journal: it names &apos;%3&apos;</source>
        <translation>%1: &apos;%2&apos; não é o arquivo de recuperação desta tabela: ele cita &apos;%3&apos;</translation>
    </message>
    <message>
        <source>%1: &apos;%1-journal&apos; beside it holds an append that did not finish, and a read-only connection does not read the table until it is put back: the next program that opens the table for writing does so, and so does &apos;pxtool dump &quot;%2&quot;&apos;. Do not delete the journal; try again once it is gone</source>
        <translation>%1: ao lado dela, &apos;%1-journal&apos; guarda uma inclusão que não terminou, e uma conexão só de leitura não lê a tabela até que ela seja recuperada. O próximo programa que abrir a tabela para gravação faz a recuperação, e &apos;pxtool dump &quot;%2&quot;&apos; também. Não apague esse arquivo; tente de novo quando ele não existir mais</translation>
    </message>
    <message>
        <source>Table &apos;%1&apos; has no column &apos;%2&apos;: check that the settings name the stock system&apos;s tables</source>
        <translation>A tabela &apos;%1&apos; não tem a coluna &apos;%2&apos;: confira se as configurações apontam para as tabelas do sistema de estoque</translation>
    </message>
    <message>
        <source>TIMEOUT &apos;%1&apos; is not a number of seconds from 1 to 86400: it bounds how long a table that another process of this program holds is waited for</source>
        <translation>TIMEOUT &apos;%1&apos; não é um número de segundos de 1 a 86400: ele diz quanto tempo esperar por uma tabela que outra execução deste programa está usando</translation>
    </message>
    <message>
        <source>%1: another process of this program holds the table (it is reading it or appending to it) and has not let go of it after a wait of %2 s; wait for it to finish, or close the program that holds it, then try again</source>
        <translation>%1: outra execução deste programa está usando a tabela (lendo ou incluindo linhas) e não a liberou depois de %2 s de espera; espere terminar, ou feche o programa que está com ela, e tente de novo</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos; holds an unfinished append again after %3 rollbacks; another process may be appending to the table and dying each time</source>
        <translation>%1: &apos;%2&apos; tem de novo uma inclusão inacabada depois de %3 tentativas de desfazê-la; outro programa pode estar incluindo linhas na tabela e parando no meio toda vez</translation>
    </message>
    <message>
        <source>%1: an append to it that did not finish left &apos;%2&apos;, which must be put back before its rows can be looked up, and this user cannot write the table (%3); open the table once as a user who may write its folder and files</source>
        <translation>%1: uma inclusão inacabada deixou &apos;%2&apos;, que precisa ser desfeita antes de consultar as linhas da tabela, e este usuário não pode gravar na tabela (%3); abra a tabela uma vez com um usuário que possa gravar na pasta e nos arquivos dela</translation>
    </message>
    <message>
        <source>%1: %2 is kept by the index on the field %3 but names %4; which of them the link joins is not known, so no row is appended past it</source>
        <translation>%1: %2 é mantido pelo índice do campo %3, mas cita %4; não se sabe qual dos dois o vínculo liga, por isso nenhuma linha é incluída por ele</translation>
    </message>
    <message>
        <source>%1: an append that did not finish left &apos;%2&apos;, and %3: this program neither reads nor writes the table while that file is there; the guide says how to look at it and set it aside (pxtool journal)</source>
        <translation>%1: uma inclusão que não terminou deixou &apos;%2&apos;, e %3: este programa não lê nem grava a tabela enquanto esse arquivo estiver lá; o guia explica como examiná-lo e pô-lo de lado (pxtool journal)</translation>
    </message>
    <message>
        <source>%1: an append that did not finish left &apos;%2&apos;, which names &apos;%3&apos;, no file of the table: this program neither reads nor writes the table while that file is there; the guide says how to look at it and set it aside (pxtool journal)</source>
        <translation>%1: uma inclusão que não terminou deixou &apos;%2&apos;, que cita &apos;%3&apos;, que não é arquivo da tabela: este programa não lê nem grava a tabela enquanto esse arquivo estiver lá; o guia explica como examiná-lo e pô-lo de lado (pxtool journal)</translation>
    </message>
    <message>
        <source>cannot set the journal &apos;%1&apos; aside in &apos;%2&apos;: the names &apos;%1-aside-1&apos; to &apos;%1-aside-%3&apos; are all taken; move the journals set aside earlier out of the folder</source>
        <translation>não foi possível pôr de lado o arquivo de recuperação &apos;%1&apos; em &apos;%2&apos;: os nomes &apos;%1-aside-1&apos; a &apos;%1-aside-%3&apos; já estão todos em uso; tire da pasta os arquivos postos de lado antes</translation>
    </message>
    <message>
        <source>%1: the wait for the table was given up: the program is ending</source>
        <translation>%1: a espera pela tabela foi abandonada porque o programa está sendo encerrado</translation>
    </message>
</context>
<context>
    <name>Saldos</name>
    <message>
        <source>zerar-estoque-saldos: ended by %1 before finishing
</source>
        <translation>zerar-estoque-saldos: interrompido por %1 antes de terminar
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
        <source>none of them counts in the balance (Cancelado &quot;F&quot;).</source>
        <translation>nenhum conta no saldo (só contam os que têm Cancelado &quot;F&quot;).</translation>
    </message>
    <message numerus="yes">
        <source>%n count in the balance (Cancelado &quot;F&quot;).</source>
        <translation>
            <numerusform>%n conta no saldo (tem Cancelado &quot;F&quot;).</numerusform>
            <numerusform>%n contam no saldo (têm Cancelado &quot;F&quot;).</numerusform>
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
        <source>%1 or %2</source>
        <extracomment>The last two of a list: &quot;&apos;A&apos;, &apos;B&apos; e &apos;C&apos;&quot;.</extracomment>
        <translation>%1 ou %2</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 e %2</translation>
    </message>
    <message>
        <source>the date &apos;%1&apos; is written neither DD/MM/YYYY nor YYYY-MM-DD</source>
        <translation>a data &apos;%1&apos; não está escrita como DD/MM/AAAA nem como AAAA-MM-DD</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a command: did you mean &apos;%2&apos;?</source>
        <translation>&apos;%1&apos; não é um comando: você quis dizer &apos;%2&apos;?</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a command: previa, lancamentos or conferir</source>
        <translation>&apos;%1&apos; não é um comando: use previa, lancamentos ou conferir</translation>
    </message>
    <message>
        <source>the spreadsheet&apos;s name, &apos;%1&apos;, has to end in .xlsx: that is the kind of file written</source>
        <translation>o nome da planilha, &apos;%1&apos;, precisa terminar em .xlsx: o programa só grava planilhas desse tipo</translation>
    </message>
    <message>
        <source>--data DD/MM/YYYY is missing</source>
        <translation>falta --data DD/MM/AAAA</translation>
    </message>
    <message>
        <source>lancamentos lists the entries of every supergroup: it takes no --supergrupo</source>
        <translation>lancamentos lista os lançamentos de todos os supergrupos: não use --supergrupo com ele</translation>
    </message>
    <message>
        <source>the supergroup &apos;%1&apos; could be any of %2, which differ only in letter case or accents: write it exactly as one of them</source>
        <translation>o supergrupo &apos;%1&apos; pode ser %2, que só diferem em maiúsculas e minúsculas ou em acentos: escreva-o exatamente como um deles</translation>
    </message>
    <message>
        <source>the supergroup &apos;%1&apos; is not in Cad_SuperGruposProdutos, which is empty</source>
        <translation>o supergrupo &apos;%1&apos; não existe: a tabela Cad_SuperGruposProdutos está vazia</translation>
    </message>
    <message>
        <source>the supergroup &apos;%1&apos; is not in Cad_SuperGruposProdutos, which has %2</source>
        <translation>o supergrupo &apos;%1&apos; não está em Cad_SuperGruposProdutos, que tem os supergrupos %2</translation>
    </message>
    <message>
        <source>; did you mean &apos;%1&apos;?</source>
        <translation>; você quis dizer &apos;%1&apos;?</translation>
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
               &quot;BLExtra&quot;, Chave1 &quot;BAL&quot;), how many there are and how many count
               in the balance (Cancelado &quot;F&quot;); a repeated zeroing shows twice
  conferir     ends with 0 when no product and lot has a balance other than zero
               up to the date, else with 1 and the list of the balances (Estoque
               and Volumes)

Options:
  --data DATE          the cut-off date, DD/MM/YYYY (day and month may have one
                       digit) or YYYY-MM-DD; required
  --supergrupo NAME    only the supergroup described NAME, as in the window&apos;s list
                       (previa and conferir); letter case and accents do not
                       matter; without it, or with &quot;Todos&quot;, every supergroup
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
is blank; a lot of empty text is &quot;&quot;.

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
</source>
        <translation>uso: zerar-estoque-saldos COMANDO --data DATA [--supergrupo NOME] [--csv]
                          [--planilha ARQUIVO.xlsx]
                          [--codificacao UTF-8|Windows-1252]

Mostra, sem gravar nada, o que a zeragem de estoque lançaria, o que ela já
lançou e se os saldos estão zerados, na instalação configurada pelo Tarvolin.ini
da pasta de trabalho, exatamente como o zerar-estoque a vê: as mesmas
configurações, a mesma consulta de saldos e o mesmo filtro de supergrupo.

Comandos:
  previa       os lançamentos que uma zeragem com esta data e este supergrupo
               faria agora: Produto, Lote, Quantidade e Unidade como seriam
               gravados, na ordem em que seriam gravados
  lancamentos  os lançamentos de zeragem que já estão no Estoque com esta data
               (Tipo &quot;BLExtra&quot;, Chave1 &quot;BAL&quot;), quantos são e quantos contam no
               saldo (Cancelado &quot;F&quot;); uma zeragem repetida aparece em dobro
  conferir     termina com 0 quando nenhum produto e lote tem saldo diferente de
               zero até a data; senão, termina com 1 e lista os saldos (Estoque e
               Volumes)

Opções:
  --data DATA          a data de corte, DD/MM/AAAA (dia e mês podem ter um
                       algarismo só) ou AAAA-MM-DD; obrigatória
  --supergrupo NOME    só o supergrupo com a descrição NOME, como na lista da
                       janela (previa e conferir); maiúsculas, minúsculas e
                       acentos não fazem diferença; sem esta opção, ou com
                       &quot;Todos&quot;, todos os supergrupos
  --csv                CSV (RFC 4180: vírgulas, linhas CRLF, ponto decimal) em vez
                       da tabela; o resumo vai então para a saída de erros
  --planilha ARQUIVO   grava também a tabela, o resumo e os avisos na planilha
                       ARQUIVO.xlsx, com números e datas que a planilha reconhece
                       como tais; se o arquivo já existir, ele é substituído
  --codificacao NOME   a codificação da saída: UTF-8 (o padrão) ou Windows-1252
  --version            mostra a versão
  --help, -h           mostra esta ajuda

A tabela mostra os números com vírgula decimal, e o CSV com ponto decimal, os
dois com todos os algarismos necessários para dar o valor exato. Um lote sem
valor (NULL) fica em branco; um lote de texto vazio aparece como &quot;&quot;.

As tabelas são abertas só para leitura: nada é gravado nelas nem desfeito, nada
é criado ao lado delas, e nenhum bloqueio de gravação é feito. Uma tabela
Paradox com uma gravação inacabada ao lado (TABELA.DB-journal) não é lida: o
comando avisa e para.

Códigos de saída:
  0  concluído; em conferir, todos os saldos estão zerados
  1  conferir: há saldos diferentes de zero
  2  a linha de comando está errada, ou o supergrupo não existe
  3  houve um erro nas configurações, na conexão, nas tabelas ou na gravação da
     saída (a mensagem diz qual)
  128+N  interrompido pelo sinal N antes do fim: 130 (SIGINT, Ctrl+C),
     143 (SIGTERM), 129 (SIGHUP); uma espera pelo servidor é cortada, e o
     programa termina em menos de um segundo
</translation>
    </message>
    <message>
        <source>cannot write the spreadsheet &apos;%1&apos;: %2</source>
        <translation>não foi possível gravar a planilha &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>it could not be created in the temporary folder &apos;%1&apos;</source>
        <translation>ela não pôde ser criada na pasta temporária &apos;%1&apos;</translation>
    </message>
    <message>
        <source>its sheet could not be made</source>
        <translation>a aba dela não pôde ser criada</translation>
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
<context>
    <name>Server</name>
    <message>
        <source>character set &apos;%1&apos; is not supported (WIN1252, NONE, ISO8859_1 or UTF8)</source>
        <translation>o conjunto de caracteres &apos;%1&apos; não é aceito (WIN1252, NONE, ISO8859_1 ou UTF8). Corrija a linha CHARSET do alias</translation>
    </message>
    <message>
        <source>text &apos;%1&apos; cannot be written in character set %2: character U+%3 at position %4 has no code there</source>
        <translation>o texto &apos;%1&apos; não pode ser gravado no conjunto de caracteres %2: o caractere U+%3 na posição %4 não existe nele</translation>
    </message>
    <message>
        <source>%1: %2 &apos;%3&apos; is not a number of seconds</source>
        <translation>%1: %2 &apos;%3&apos; não é um número de segundos. Corrija essa linha do alias</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>InterBase password setting: Senha in section [Interbase] of zerar-estoque.ini is not valid UTF-8</source>
        <translation>Senha do Interbase: a Senha da seção [Interbase] de zerar-estoque.ini não está em UTF-8 válido. Salve esse arquivo em UTF-8</translation>
    </message>
    <message>
        <source>No settings file Tarvolin.ini in the working folder &apos;%1&apos;, so the defaults were used (Tipo=Standard, Caminho=%2): %3. Start the program in the folder that holds the installation&apos;s Tarvolin.ini, or put that file in this folder</source>
        <translation>O arquivo de configuração Tarvolin.ini não está na pasta de trabalho &apos;%1&apos;; por isso foram usadas as configurações padrão (Tipo=Standard, Caminho=%2): %3. Inicie o programa na pasta onde está o Tarvolin.ini da instalação, ou coloque esse arquivo nesta pasta</translation>
    </message>
    <message>
        <source>%1. Caminho in &apos;%2&apos; reads as &apos;%3&apos; if the file was saved in UTF-8: save Tarvolin.ini in Windows-1252 (ANSI), the encoding the program reads</source>
        <translation>%1. O arquivo &apos;%2&apos; parece ter sido salvo em UTF-8; nesse caso, o Caminho seria &apos;%3&apos;. Salve o Tarvolin.ini na codificação Windows-1252 (ANSI), que é a que o programa lê</translation>
    </message>
    <message>
        <source>SenhaCriptografada in section [BDados] of &apos;%1&apos; cannot be decoded: %2. It holds the stored password as groups of three digits, or Vazio, written so, when there is none: correct it there</source>
        <translation>SenhaCriptografada na seção [BDados] de &apos;%1&apos; não pode ser decodificada: %2. O valor deve ser a senha gravada em grupos de três algarismos, ou Vazio (escrito exatamente assim) quando não há senha: corrija o valor nesse arquivo</translation>
    </message>
    <message>
        <source>Tipo=%1 in section [BDados] of &apos;%2&apos; is none of the connection kinds Standard, Interbase and MSSQL, so no database was configured and the tables were looked for in the working folder: write one of the three exactly so (letter case counts)</source>
        <translation>Tipo=%1 na seção [BDados] de &apos;%2&apos; não é um tipo de conexão válido (Standard, Interbase ou MSSQL); por isso nenhum banco foi configurado e as tabelas foram procuradas na pasta de trabalho. Escreva um dos três exatamente assim, com as mesmas maiúsculas e minúsculas</translation>
    </message>
</context>
<context>
    <name>SqlServer</name>
    <message>
        <source>MSSQL: %1 &apos;%2&apos; holds &quot;};&quot;, which the ODBC driver cannot be handed</source>
        <translation>MSSQL: %1 &apos;%2&apos; contém &quot;};&quot;, que não pode ser passado ao driver ODBC. Corrija esse valor no aliases.ini</translation>
    </message>
    <message>
        <source>MSSQL: no server given (SERVER NAME or HOST)</source>
        <translation>MSSQL: nenhum servidor foi indicado (SERVER NAME ou HOST). Acrescente HOST ao alias</translation>
    </message>
    <message>
        <source>MSSQL: TDS VERSION &apos;%1&apos; is not one the driver speaks with SQL Server: 7.0, 7.1, 7.2, 7.3 or 7.4 (or no line, for 7.4)</source>
        <translation>MSSQL: TDS VERSION &apos;%1&apos; não é uma versão que o driver use com o SQL Server. Use 7.0, 7.1, 7.2, 7.3 ou 7.4 (ou tire a linha, para usar 7.4)</translation>
    </message>
    <message>
        <source>MSSQL: the password for user &apos;%1&apos; holds &quot;};&quot;, which the ODBC driver cannot be handed</source>
        <translation>MSSQL: a senha do usuário &apos;%1&apos; contém &quot;};&quot;, que não pode ser passado ao driver ODBC. Troque a senha</translation>
    </message>
    <message>
        <source>the driver gave no reason</source>
        <translation>o driver não informou o motivo</translation>
    </message>
    <message>
        <source>%1 on &apos;%2&apos;: %3</source>
        <translation>%1 em &apos;%2&apos;: %3</translation>
    </message>
    <message>
        <source>cannot open table &apos;%1&apos;</source>
        <translation>não foi possível abrir a tabela &apos;%1&apos;</translation>
    </message>
    <message>
        <source>cannot read table &apos;%1&apos;</source>
        <translation>não foi possível ler a tabela &apos;%1&apos;</translation>
    </message>
    <message>
        <source>cannot append a row to table &apos;%1&apos;</source>
        <translation>não foi possível incluir uma linha na tabela &apos;%1&apos;</translation>
    </message>
    <message>
        <source>statement failed</source>
        <translation>o comando não pôde ser executado</translation>
    </message>
    <message>
        <source>parameter &apos;%1&apos; has no value</source>
        <translation>o parâmetro &apos;%1&apos; está sem valor</translation>
    </message>
    <message>
        <source>MSSQL: Qt&apos;s ODBC driver (QODBC) is not installed: %1</source>
        <translation>MSSQL: o driver ODBC do Qt (QODBC) não está instalado: %1</translation>
    </message>
    <message>
        <source> as user &apos;%1&apos;</source>
        <translation> como usuário &apos;%1&apos;</translation>
    </message>
    <message>
        <source>cannot connect to &apos;%1&apos;%2: %3</source>
        <translation>não foi possível conectar a &apos;%1&apos;%2: %3. Confira o alias, se o servidor está ligado, e o usuário e a senha</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: nothing more is asked of the server: the program is ending</source>
        <translation>&apos;%1&apos;: nada mais será pedido ao servidor porque o programa está sendo encerrado</translation>
    </message>
    <message>
        <source>the call was cut short: the program is ending</source>
        <translation>a operação foi interrompida porque o programa está sendo encerrado</translation>
    </message>
    <message>
        <source>the server did not answer within %1 seconds (TIMEOUT of the alias)</source>
        <translation>o servidor não respondeu em %1 segundos (TIMEOUT do alias). Confira se o servidor está ligado e se a rede chega até ele, e tente de novo</translation>
    </message>
    <message>
        <source>the answer was lost, so the row may have been stored (%1)</source>
        <translation>a resposta do servidor se perdeu, então a linha pode ter sido gravada (%1)</translation>
    </message>
    <message>
        <source>the connection to &apos;%1&apos; was given up: the program is ending</source>
        <translation>a conexão com &apos;%1&apos; foi abandonada porque o programa está sendo encerrado</translation>
    </message>
    <message>
        <source>cannot connect to &apos;%1&apos;%2: the server did not answer within %3 seconds (LOGIN TIMEOUT of the alias); check that the server is running and that the network reaches it</source>
        <translation>não foi possível conectar a &apos;%1&apos;%2: o servidor não respondeu em %3 segundos (LOGIN TIMEOUT do alias). Confira se o servidor está ligado e se a rede chega até ele</translation>
    </message>
</context>
<context>
    <name>System</name>
    <message>
        <source>The system cannot find the file specified</source>
        <translation>o sistema não encontrou o arquivo</translation>
    </message>
    <message>
        <source>The system cannot find the path specified</source>
        <translation>o sistema não encontrou o caminho</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>arquivos abertos demais</translation>
    </message>
    <message>
        <source>Access is denied</source>
        <translation>acesso negado</translation>
    </message>
    <message>
        <source>The media is write protected</source>
        <translation>a mídia está protegida contra gravação</translation>
    </message>
    <message>
        <source>The device is not ready</source>
        <translation>o dispositivo não está pronto</translation>
    </message>
    <message>
        <source>The file is being used by another process</source>
        <translation>o arquivo está sendo usado por outro programa</translation>
    </message>
    <message>
        <source>Another process has locked a portion of the file</source>
        <translation>outro programa bloqueou uma parte do arquivo</translation>
    </message>
    <message>
        <source>There is not enough space on the disk</source>
        <translation>não há espaço suficiente no disco</translation>
    </message>
    <message>
        <source>The network path was not found</source>
        <translation>o caminho de rede não foi encontrado</translation>
    </message>
    <message>
        <source>The specified network name is no longer available</source>
        <translation>o nome de rede indicado não está mais disponível</translation>
    </message>
    <message>
        <source>The file exists</source>
        <translation>o arquivo já existe</translation>
    </message>
    <message>
        <source>The file name, directory name, or volume label syntax is incorrect</source>
        <translation>a sintaxe do nome do arquivo, da pasta ou do volume está incorreta</translation>
    </message>
    <message>
        <source>The directory name is invalid</source>
        <translation>o nome da pasta é inválido</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>permissão negada</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>operação não permitida</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>arquivo ou pasta inexistente</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>não é uma pasta</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>é uma pasta</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>o arquivo já existe</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>não há espaço livre no disco</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>a cota de disco foi excedida</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>o sistema de arquivos é só de leitura</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>erro de entrada e saída</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>nome de arquivo longo demais</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>o dispositivo ou recurso está ocupado</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>recurso temporariamente indisponível</translation>
    </message>
    <message>
        <source>No locks available</source>
        <translation>não há bloqueios disponíveis</translation>
    </message>
    <message>
        <source>Stale file handle</source>
        <translation>o arquivo não está mais acessível (identificador obsoleto)</translation>
    </message>
    <message>
        <source>Transport endpoint is not connected</source>
        <translation>a conexão de rede não está ativa</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>arquivo grande demais</translation>
    </message>
</context>
<context>
    <name>Zeragem</name>
    <message>
        <source>Nothing was written: codes that the stock balance joins on are registered more than once, so every stock row that joins them would count once for each row:</source>
        <translation>Nada foi gravado: alguns códigos que ligam o estoque aos cadastros aparecem em mais de uma linha do cadastro, e cada linha do estoque com esses códigos seria contada uma vez para cada uma delas:</translation>
    </message>
    <message numerus="yes">
        <source>%1 &apos;%2&apos; is on %n rows of %3</source>
        <translation>
            <numerusform>%1 &apos;%2&apos; está em %n linha de %3</numerusform>
            <numerusform>%1 &apos;%2&apos; está em %n linhas de %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>e mais %n</numerusform>
            <numerusform>e mais %n</numerusform>
        </translation>
    </message>
    <message>
        <source>Leave each code on one row of its table (give the other rows codes of their own, or remove them in the system that keeps the registers) and run again.</source>
        <translation>Deixe cada código numa linha só do cadastro (dê códigos próprios às outras linhas, ou exclua-as, no sistema que mantém os cadastros) e execute de novo.</translation>
    </message>
    <message>
        <source>none</source>
        <translation>(nenhum)</translation>
    </message>
    <message>
        <source>The run stopped before the entry of product &apos;%1&apos;, lot %2: the program is ending. Running again posts what is still missing.</source>
        <translation>A zeragem parou antes do lançamento do produto &apos;%1&apos;, lote %2, porque o programa está sendo encerrado. Ao executar de novo, o programa lança só o que ainda falta.</translation>
    </message>
    <message>
        <source>The entry of product &apos;%1&apos;, lot %2 may have been stored: the server&apos;s answer was lost (%3). Press Executar again: a run works from the balances, so it posts only what is still missing.</source>
        <translation>O lançamento do produto &apos;%1&apos;, lote %2, pode ter sido gravado: a resposta do servidor se perdeu (%3). Clique de novo em Executar: a zeragem parte dos saldos, então lança só o que ainda falta.</translation>
    </message>
</context>
</TS>
