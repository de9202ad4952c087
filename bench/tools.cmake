# pxtool dump of the W1 stock table against cat of the same file.
find_package(SQLite3 REQUIRED)
add_executable(bench_pxtool_dump pxtool_dump.cpp)
# The engine for the Estoque layout W1 shares with the tests (a header); pxtool runs as a process.
target_link_libraries(bench_pxtool_dump PRIVATE engine PkgConfig::PXLIB SQLite::SQLite3)
target_include_directories(bench_pxtool_dump PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_pxtool_dump PRIVATE PXTOOL_PATH="$<TARGET_FILE:pxtool>")
add_dependencies(bench_pxtool_dump pxtool)
