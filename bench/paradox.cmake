# Paradox reading and appending against pxlib on the same records.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PXLIB REQUIRED IMPORTED_TARGET pxlib)
foreach(name paradox_scan paradox_append)
    add_executable(bench_${name} ${name}.cpp)
    target_link_libraries(bench_${name} PRIVATE engine PkgConfig::PXLIB)
endforeach()

# Appends into a keyed million-row table with a secondary index against the same table unkeyed.
add_executable(bench_paradox_keyed paradox_keyed.cpp)
target_link_libraries(bench_paradox_keyed PRIVATE engine)

# Appends into the pxlib-written W1 stock table in a folder of its own and in one crowded with
# other tables' files.
find_package(SQLite3 REQUIRED)
add_executable(bench_paradox_folder paradox_folder.cpp)
target_link_libraries(bench_paradox_folder PRIVATE engine PkgConfig::PXLIB SQLite::SQLite3)
