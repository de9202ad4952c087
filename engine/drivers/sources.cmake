# The INTRBASE driver over the Firebird client library, loaded at run time (firebird_client.h),
# and the MSSQL driver over Qt's ODBC driver (loaded at run time as a Qt plugin).
#
# The client's API header is firebird-dev's ibase.h, copied alone into the build, so that a
# cross build sees it and none of the build machine's other headers. firebird_api carries it
# for the engine and for the tests' server helpers.
find_file(ZE_IBASE_H ibase.h PATHS /usr/include /usr/include/firebird
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
configure_file(${ZE_IBASE_H} ${PROJECT_BINARY_DIR}/firebird-api/ibase.h COPYONLY)
add_library(firebird_api INTERFACE)
target_include_directories(firebird_api SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/firebird-api)
target_link_libraries(engine PRIVATE firebird_api)
target_sources(engine PRIVATE
    drivers/client_guard.cpp
    drivers/server_text.cpp
    drivers/firebird_client.cpp
    drivers/firebird_client.h
    drivers/firebird_attachment.cpp
    drivers/firebird_attachment.h
    drivers/firebird_driver.cpp
    drivers/firebird_statement.cpp
    drivers/firebird_statement.h
    drivers/odbc_driver.cpp
)
if(WIN32)
    # The sockets a client library opened, to close a link its own timeout does not cover.
    target_link_libraries(engine PRIVATE ws2_32)
endif()
