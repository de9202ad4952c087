#pragma once
// The failures the engine raises. Every layer above catches nothing to hide a failure; the
// window shows what() in its error box. Texts put the subject first and carry the reason from
// below after a colon, and never contain a password.
#include <QString>

class QFileDevice;

#include <stdexcept>

namespace engine {

// Base of every failure raised by the engine.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) { }
    QString message() const { return QString::fromStdString(what()); }
    // Raises a failure of this one's own class with the text `message`. Each kind answers for
    // itself (ErrorKind below), so a layer that rewords a failure from below keeps its kind
    // without a list of the kinds that a kind added later would be missing from.
    [[noreturn]] virtual void raiseWithMessage(const QString &message) const
    {
        throw Error(message);
    }
};

// The base of every kind of failure: `class BusyError : public ErrorKind<BusyError>`, or
// `ErrorKind<Kind, Parent>` for a kind of a kind. It re-raises as `Kind`; a kind derived
// straight from Error (or from another kind) would come back as its base.
template <typename Kind, typename Parent = Error> class ErrorKind : public Parent
{
public:
    using Parent::Parent;
    [[noreturn]] void raiseWithMessage(const QString &message) const override
    {
        throw Kind(message);
    }
};

// A table file (or a companion file) that is malformed, truncated or of an unsupported kind.
class FormatError : public ErrorKind<FormatError>
{
public:
    using ErrorKind::ErrorKind;
};

// A declared field has no column of that name ("TEstoque: Field 'Lote' not found").
class FieldNotFoundError : public ErrorKind<FieldNotFoundError>
{
public:
    using ErrorKind::ErrorKind;
};

// A declared field found a column of a kind it refuses.
class TypeMismatchError : public ErrorKind<TypeMismatchError>
{
public:
    using ErrorKind::ErrorKind;
};

// A record whose key is already in a keyed table.
class KeyViolationError : public ErrorKind<KeyViolationError>
{
public:
    using ErrorKind::ErrorKind;
};

// A record that breaks a validity check of the table (required, minimum, maximum, picture).
class ValidityCheckError : public ErrorKind<ValidityCheckError>
{
public:
    using ErrorKind::ErrorKind;
};

// A table that changed while it was read, by a writer that takes none of our locks: what was
// read is not the table at one moment. The whole read may be made again.
class TableChangedError : public ErrorKind<TableChangedError>
{
public:
    using ErrorKind::ErrorKind;
};

// A table that another user of the directory holds locked.
class TableBusyError : public ErrorKind<TableBusyError>
{
public:
    using ErrorKind::ErrorKind;
};

// A write the store may or may not have kept: the link failed after the row had been handed
// over, before the store confirmed it (the answer to a commit was lost). Reading the store
// again is the only way to know.
class UncertainWriteError : public ErrorKind<UncertainWriteError>
{
public:
    using ErrorKind::ErrorKind;
};

// A call refused, or cut short, because the program is ending (engine/stop.h).
class StopError : public ErrorKind<StopError>
{
public:
    using ErrorKind::ErrorKind;
};

// Raises `error` again as the same kind of failure, its text after `subject` and a colon: how a
// layer says what a failure from below was about without turning a KeyViolationError or a
// TableBusyError into a plain Error.
[[noreturn]] void throwWithSubject(const Error &error, const QString &subject);
// Raises `error` again as the same kind of failure with the text `message`, for a layer that
// knows more of the cause than the layer below could say.
[[noreturn]] void throwWithMessage(const Error &error, const QString &message);

// The text a user reads for `error`: its message and, for a FormatError (a table whose files
// are damaged, or of a kind the engine does not read), what to do about it.
QString messageForUser(const Error &error);

// The reason for a failed system call in the program's own words, translated like its other
// texts (the system's own would come in the machine's language, within a message in the
// user's): `code` is an errno value, or on Windows a GetLastError() code. A code without words
// of ours gives the system's text.
QString systemErrorText(int code);
// The code of the last failed system call of this thread: errno, or GetLastError() on Windows.
int lastSystemError();
// Why `file` failed, in the words of systemErrorText() where `code` (lastSystemError() taken
// right after the failure) is the failure Qt reported, and in Qt's own words otherwise.
QString fileErrorText(const QFileDevice &file, int code);

} // namespace engine
