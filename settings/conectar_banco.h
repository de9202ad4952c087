#pragma once
// Configures the one database connection for the installation's connection kind and opens it.
#include "engine/error.h"
#include "settings/configuracao_banco.h"

#include <QByteArray>

namespace engine {
class Connection;
}

namespace settings {

// Closes `database` if it is open, removes its parameter lines, configures it by
// config.Tipo compared exactly in the order "Standard", "Interbase", "MSSQL", and opens it:
//   Standard: the driver stays; "PATH=" Caminho, "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE";
//             isolation level dirty read.
//   Interbase: alias Dravik; "SERVER NAME=" Caminho, "USER NAME=SYSDBA",
//              "password=" senhaInterbase.
//   MSSQL: alias Caminho; "USER NAME=sa", and "password=" senhaBanco only when SenhaBD is
//          exactly "Sim".
//   any other: nothing; the driver, the isolation level and no lines stay.
// Driver, alias and isolation level are set only where the kind sets them, so on a fresh
// connection the rest keep the connection's defaults. Caminho and senhaBanco are Windows-1252
// and senhaInterbase UTF-8 (the setting's file is written on this machine); Caminho is handed
// on unchanged. Throws engine::Error naming the setting when senhaInterbase is not UTF-8 (the
// connection is then untouched), and passes the engine's error through when the connection does
// not open; it then stays closed with the configuration just set. The passwords never appear
// in a message raised here.
void ConectarBanco(engine::Connection &database, const ConfiguracaoBanco &config,
    const QByteArray &senhaBanco, const QByteArray &senhaInterbase);

// Whether config.Tipo is exactly one of "Standard", "Interbase" and "MSSQL".
bool TipoConhecido(const ConfiguracaoBanco &config);

// For a Tipo that is none of the kinds, raises `erro` again, of the same kind, with what the
// setting is and how to mend it after its text: the connection then opens on the driver's own
// folder, as configured, and a failure there ("no table in the working folder") would not say
// that the usual cause is a slip of the setting ("standard" for "Standard"). Returns for a
// known kind.
void ExplicarTipo(const engine::Error &erro, const ConfiguracaoBanco &config);

// Runs `passo`, a step that reads the database; a failure of it goes through ExplicarTipo.
template <typename Passo>
decltype(auto) ComTipoExplicado(const ConfiguracaoBanco &config, Passo &&passo)
{
    try {
        return passo();
    } catch (const engine::Error &erro) {
        ExplicarTipo(erro, config);
        throw;
    }
}

} // namespace settings
