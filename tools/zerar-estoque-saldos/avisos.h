#pragma once
// What the user needs to know before a run that the preview's rows do not show: zeroing entries
// already there for the date (a second run posts again where they do not count), an Estoque in
// use by another program (the run would be refused), and new rows that will not count because
// the table gives Cancelado no "F". Each warning is one whole sentence in Portuguese, for
// standard error or a sheet; none changes what the preview lists or its exit code.
#include <QDateTime>
#include <QStringList>

namespace engine {
class Connection;
}

namespace saldos {

// The warnings for a run with cut-off `corte` (a day at 00:00, Qt::UTC) on `banco`, in the order
// above; empty when there is nothing to say. Reads only. Throws the store's failures.
QStringList AvisosPrevia(engine::Connection &banco, const QDateTime &corte);

} // namespace saldos
