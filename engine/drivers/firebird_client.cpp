#include "engine/drivers/firebird_client.h"

#include "engine/error.h"

#include <QLibrary>

#include <memory>
#include <mutex>

namespace engine::firebird {

namespace {

// Fills `api` from `library`; the names of the functions it lacks otherwise.
QStringList resolve(QLibrary &library, ClientApi &api)
{
    QStringList missing;
#define ZE_FIREBIRD_CLIENT_RESOLVE(name)                                                           \
    api.name = reinterpret_cast<decltype(api.name)>(library.resolve(#name));                       \
    if (!api.name)                                                                                 \
        missing.append(QStringLiteral(#name));
    ZE_FIREBIRD_CLIENT_FUNCTIONS(ZE_FIREBIRD_CLIENT_RESOLVE)
#undef ZE_FIREBIRD_CLIENT_RESOLVE
    return missing;
}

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
        // A loaded library stays when its QLibrary goes, as the table needs.
        QLibrary library(fileName);
        if (!library.load()) {
            reasons.append(library.errorString());
            continue;
        }
        ClientApi api;
        const QStringList missing = resolve(library, api);
        if (missing.isEmpty())
            return api;
        reasons.append(
            QStringLiteral("'%1' is not a Firebird client: it has no %2%3")
                .arg(fileName, missing.first(),
                    missing.size() > 1
                        ? QStringLiteral(" (and %1 more functions)").arg(missing.size() - 1)
                        : QString()));
        library.unload();
    }
    throw Error(QStringLiteral("INTRBASE: cannot load the Firebird client library (%1): %2")
                    .arg(fileNames.join(QLatin1String(" or ")), reasons.join(QLatin1String("; "))));
}

const ClientApi &client()
{
    const std::lock_guard<std::mutex> lock(loading);
    if (!loaded)
        loaded = std::make_unique<ClientApi>(loadClient(clientLibraries()));
    return *loaded;
}

} // namespace engine::firebird
