# The INTRBASE driver over the Firebird client library (Debian's firebird-dev) and the MSSQL
# driver over Qt's ODBC driver with FreeTDS (loaded at run time as a Qt plugin).
find_path(FBCLIENT_INCLUDE_DIR ibase.h PATH_SUFFIXES firebird REQUIRED)
find_library(FBCLIENT_LIBRARY NAMES fbclient REQUIRED)
target_include_directories(engine PRIVATE ${FBCLIENT_INCLUDE_DIR})
target_link_libraries(engine PRIVATE ${FBCLIENT_LIBRARY})
target_sources(engine PRIVATE
    drivers/client_guard.cpp
    drivers/server_text.cpp
    drivers/firebird_driver.cpp
    drivers/odbc_driver.cpp
)
