# Reading the settings file: the engine's INI reader against QSettings on the same file.
add_executable(bench_ini_file ini_file.cpp)
target_link_libraries(bench_ini_file PRIVATE engine)
