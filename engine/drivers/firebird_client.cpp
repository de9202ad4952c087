#include "drivers/firebird_client.h"

#include "drivers/client_guard.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>

#include <windows.h>
#else
#include <QLibrary>
#endif

#include <memory>
#include <mutex>

namespace engine::firebird {

namespace {

// Fills `api` through `lookup` (a function's address by its name, or null); the names of the
// functions it lacks otherwise.
template <typename Lookup> QStringList resolve(Lookup lookup, ClientApi &api)
{
    QStringList missing;
#define ZE_FIREBIRD_CLIENT_RESOLVE(name)                                                           \
    api.name = reinterpret_cast<decltype(api.name)>(lookup(#name));                                \
    if (!api.name)                                                                                 \
        missing.append(QStringLiteral(#name));
    ZE_FIREBIRD_CLIENT_FUNCTIONS(ZE_FIREBIRD_CLIENT_RESOLVE)
#undef ZE_FIREBIRD_CLIENT_RESOLVE
    return missing;
}

QString notAClient(const QString &fileName, const QStringList &missing)
{
    return QCoreApplication::translate("Firebird", "'%1' is not a Firebird client: it has no %2%3")
        .arg(fileName, missing.first(),
            missing.size() > 1 ? QCoreApplication::translate("Firebird", " (and %1 more functions)")
                                     .arg(missing.size() - 1)
                               : QString());
}

#ifdef Q_OS_WIN

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// Windows' default search looks in the working folder too, and this program's working folder
// is the installation's settings folder: a DLL of the client's name put there would run. So
// the client is looked for as LoadLibraryEx's search flags allow (the program's folder, then
// the system folder, where Firebird's installer copies its client when asked to), then in each
// absolute folder of PATH; a relative entry of PATH would name the working folder again. The
// DLLs the client itself imports come from its own folder, the program's and the system's.
HMODULE loadLibrary(const QString &fileName, QStringList &reasons)
{
    if (HMODULE module = LoadLibraryExW(wide(fileName), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return module;
    QStringList failures; // of the copies found that did not load
    if (const DWORD error = GetLastError(); error != ERROR_MOD_NOT_FOUND)
        failures.append(QCoreApplication::translate("Firebird", "'%1': %2")
                            .arg(fileName, systemErrorText(int(error))));
    for (QString folder : qEnvironmentVariable("PATH").split(u';', Qt::SkipEmptyParts)) {
        if (folder.size() > 1 && folder.startsWith(u'"') && folder.endsWith(u'"'))
            folder = folder.mid(1, folder.size() - 2);
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QString path = QDir::toNativeSeparators(QDir(folder).filePath(fileName));
        if (!QFileInfo(path).isFile())
            continue;
        if (HMODULE module = LoadLibraryExW(wide(path), nullptr,
                LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
            return module;
        failures.append(QCoreApplication::translate("Firebird", "'%1': %2")
                            .arg(path, systemErrorText(int(GetLastError()))));
    }
    if (failures.isEmpty())
        failures.append(QCoreApplication::translate(
            "Firebird", "no %1 in the program's folder, the system folder or a folder of PATH")
                            .arg(fileName));
    reasons += failures;
    return nullptr;
}

// Fills `api` from `fileName` when it loads and has every function; says why not in `reasons`
// otherwise.
bool tryLoad(const QString &fileName, ClientApi &api, QStringList &reasons)
{
    HMODULE module = loadLibrary(fileName, reasons);
    if (!module)
        return false;
    const QStringList missing = resolve(
        [module](const char *name) {
            return reinterpret_cast<QFunctionPointer>(GetProcAddress(module, name));
        },
        api);
    if (missing.isEmpty())
        return true;
    reasons.append(notAClient(fileName, missing));
    FreeLibrary(module);
    return false;
}

#else

bool tryLoad(const QString &fileName, ClientApi &api, QStringList &reasons)
{
    // A loaded library stays when its QLibrary goes, as the table needs.
    QLibrary library(fileName);
    if (!library.load()) {
        reasons.append(library.errorString());
        return false;
    }
    const QStringList missing
        = resolve([&library](const char *name) { return library.resolve(name); }, api);
    if (missing.isEmpty())
        return true;
    reasons.append(notAClient(fileName, missing));
    library.unload();
    return false;
}

#endif

std::mutex loading;
std::unique_ptr<ClientApi> loaded;

} // namespace

QStringList clientLibraries()
{
#ifdef Q_OS_WIN
    return { QStringLiteral("fbclient.dll"), QStringLiteral("gds32.dll") };
#else
    return { QStringLiteral("libfbclient.so.2") };
#endif
}

ClientApi loadClient(const QStringList &fileNames)
{
    QStringList reasons;
    for (const QString &fileName : fileNames) {
        ClientApi api;
        if (tryLoad(fileName, api, reasons))
            return api;
    }
    throw Error(QCoreApplication::translate(
        "Firebird", "INTRBASE: cannot load the Firebird client library (%1): %2")
                    .arg(fileNames.join(QCoreApplication::translate("Firebird", " or ")),
                        reasons.join(QLatin1String("; "))));
}

const ClientApi &client()
{
    const std::lock_guard<std::mutex> lock(loading);
    if (!loaded) {
        // The client is loaded after the program has set its handlers for SIGINT, SIGTERM and
        // SIGHUP. Debian's sets its own at the first attach, which has a guard of its own; a
        // client whose start-up code sets them as it loads is undone here the same way.
        const servers::KeepSignalHandling keep;
        loaded = std::make_unique<ClientApi>(loadClient(clientLibraries()));
    }
    return *loaded;
}

} // namespace engine::firebird
