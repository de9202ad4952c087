#include "engine/error.h"

namespace engine {

namespace {

template <typename Kind> void throwIfOfKind(const Error &error, const QString &message)
{
    if (dynamic_cast<const Kind *>(&error))
        throw Kind(message);
}

} // namespace

void throwWithSubject(const Error &error, const QString &subject)
{
    const QString message = subject + QStringLiteral(": ") + error.message();
    throwIfOfKind<FormatError>(error, message);
    throwIfOfKind<FieldNotFoundError>(error, message);
    throwIfOfKind<TypeMismatchError>(error, message);
    throwIfOfKind<KeyViolationError>(error, message);
    throwIfOfKind<ValidityCheckError>(error, message);
    throwIfOfKind<TableChangedError>(error, message);
    throwIfOfKind<TableBusyError>(error, message);
    throwIfOfKind<UncertainWriteError>(error, message);
    throwIfOfKind<StopError>(error, message);
    throw Error(message);
}

} // namespace engine
