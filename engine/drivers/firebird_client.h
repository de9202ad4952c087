#pragma once
// The Firebird client library's ISC API as one table of function pointers, filled from the
// library the machine has when the INTRBASE driver first needs it, so that the program starts
// and its other connection kinds work where no client is installed. On Windows the library is
// fbclient.dll, else gds32.dll (the copy a Firebird installation may put there for older
// programs); elsewhere libfbclient.so.2. The declarations come from firebird-dev's ibase.h.
// Private to the engine and its tests.
#include <QStringList>

#include <ibase.h>

// Every function of the API that the driver and its tests call.
#define ZE_FIREBIRD_CLIENT_FUNCTIONS(F)                                                            \
    F(fb_cancel_operation)                                                                         \
    F(fb_interpret)                                                                                \
    F(isc_attach_database)                                                                         \
    F(isc_cancel_blob)                                                                             \
    F(isc_close_blob)                                                                              \
    F(isc_commit_transaction)                                                                      \
    F(isc_create_blob2)                                                                            \
    F(isc_detach_database)                                                                         \
    F(isc_drop_database)                                                                           \
    F(isc_dsql_allocate_statement)                                                                 \
    F(isc_dsql_describe)                                                                           \
    F(isc_dsql_describe_bind)                                                                      \
    F(isc_dsql_execute)                                                                            \
    F(isc_dsql_execute2)                                                                           \
    F(isc_dsql_execute_immediate)                                                                  \
    F(isc_dsql_fetch)                                                                              \
    F(isc_dsql_free_statement)                                                                     \
    F(isc_dsql_prepare)                                                                            \
    F(isc_dsql_sql_info)                                                                           \
    F(isc_get_segment)                                                                             \
    F(isc_open_blob2)                                                                              \
    F(isc_put_segment)                                                                             \
    F(isc_rollback_transaction)                                                                    \
    F(isc_start_transaction)                                                                       \
    F(isc_vax_integer)

namespace engine::firebird {

struct ClientApi
{
#define ZE_FIREBIRD_CLIENT_MEMBER(name) decltype(&::name) name = nullptr;
    ZE_FIREBIRD_CLIENT_FUNCTIONS(ZE_FIREBIRD_CLIENT_MEMBER)
#undef ZE_FIREBIRD_CLIENT_MEMBER
};

// The client, loaded by loadClient(clientLibraries()) on the first call that succeeds and
// kept until the program ends; throws what loadClient throws, and a later call tries again.
const ClientApi &client();

// The file names tried, in order: fbclient.dll and gds32.dll on Windows, libfbclient.so.2
// elsewhere. Each is looked for where the system looks for libraries, but on Windows never in
// the working folder: there the program's folder, the system folder and the absolute folders
// of PATH, in that order.
QStringList clientLibraries();

// The table of the first of `fileNames` that loads and has every function. Throws
// engine::Error naming every library tried, with the system's reason for each, when none does.
// The library stays loaded.
ClientApi loadClient(const QStringList &fileNames);

} // namespace engine::firebird
