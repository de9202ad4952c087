// STANDARD in a build without the Paradox store (the Windows build, until the store has a file
// layer for Windows): the driver is there, so that a configured Standard kind gets a message
// that says what is missing instead of "driver not found".
#include "core/builtin_drivers.h"
#include "engine/error.h"

#include <QCoreApplication>

namespace engine {

std::unique_ptr<Session> openStandardSession(const ParamLines &)
{
    // Ends in a letter, so that the error box closes it with its full stop.
    throw Error(QCoreApplication::translate("Paradox",
        "STANDARD: this build of the program cannot open Paradox tables: "
        "it was built without the Paradox store"));
}

} // namespace engine
