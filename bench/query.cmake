# The balance query over W1 (a million and a hundred thousand stock rows): the directory store
# through engine::Query against the sqlite3 shell on the same data in a native SQLite file.
find_package(SQLite3 REQUIRED)
add_executable(bench_query_balance query_balance.cpp)
target_link_libraries(bench_query_balance PRIVATE stock engine SQLite::SQLite3 PkgConfig::PXLIB)

# The balance query on the Firebird test server through the INTRBASE driver against isql-fb.
add_executable(bench_query_firebird query_firebird.cpp)
target_link_libraries(bench_query_firebird PRIVATE stock engine_internals)
