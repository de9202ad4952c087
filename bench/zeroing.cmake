# The zeroing run from the click to the completion message over W1 (a million stock rows) on the
# Paradox store, against the sqlite3 shell running the same statement and the same INSERTs on
# the same rows in a native SQLite file.
find_package(SQLite3 REQUIRED)
add_executable(bench_zeroing zeroing_run.cpp)
target_link_libraries(bench_zeroing PRIVATE app SQLite::SQLite3 PkgConfig::PXLIB)
