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
