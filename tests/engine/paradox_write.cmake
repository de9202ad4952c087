# Appending to and creating Paradox tables, checked against pxlib as an independent reader and
# writer. pxlib aborts on .MB files, so tables with blobs are kept away from it.
# pxlib is not built for Windows: there the comparisons with it skip, saying so.
add_library(paradox_write_support STATIC paradox_write_support.cpp paradox_child_rows.cpp)
target_link_libraries(paradox_write_support PUBLIC engine_internals dataset_test_support)
if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(PXLIB REQUIRED IMPORTED_TARGET pxlib)
    target_link_libraries(paradox_write_support PUBLIC PkgConfig::PXLIB)
    target_compile_definitions(paradox_write_support PUBLIC ZE_HAVE_PXLIB)
endif()

# The child process of the crash and concurrency tests.
add_executable(paradox_append_child paradox_append_child.cpp paradox_child_rows.cpp)
target_link_libraries(paradox_append_child PRIVATE engine_internals dataset_test_support)

foreach(name tst_paradox_append tst_paradox_create)
    add_executable(${name} ${name}.cpp)
    target_link_libraries(${name} PRIVATE paradox_write_support Qt6::Test)
    target_compile_definitions(${name} PRIVATE
        ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}"
        ZE_APPEND_CHILD="$<TARGET_FILE:paradox_append_child>")
    add_dependencies(${name} paradox_append_child)
    string(REPLACE "tst_" "engine." test_name ${name})
    add_test(NAME ${test_name} COMMAND ${name})
    set_tests_properties(${test_name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endforeach()

# The file layer's part written once for every system: the locks a thread holds, transfers that
# cannot finish.
add_executable(tst_paradox_file_io tst_paradox_file_io.cpp)
target_link_libraries(tst_paradox_file_io PRIVATE engine_internals Qt6::Test)
add_test(NAME engine.paradox_file_io COMMAND tst_paradox_file_io)

# The Windows file layer: other programs sharing a held table, a second process's lock, the
# system's forms of paths, names without case. Its child stands for another program of the shop.
if(WIN32)
    add_executable(file_io_child file_io_child.cpp)
    target_link_libraries(file_io_child PRIVATE Qt6::Core)
    add_executable(tst_paradox_file_io_windows tst_paradox_file_io_windows.cpp)
    target_link_libraries(tst_paradox_file_io_windows PRIVATE engine_internals Qt6::Test)
    target_compile_definitions(tst_paradox_file_io_windows PRIVATE
        ZE_FILE_IO_CHILD="$<TARGET_FILE:file_io_child>"
        ZE_TRAVA_TESTE="$<TARGET_FILE:trava_teste>")
    add_dependencies(tst_paradox_file_io_windows file_io_child trava_teste)
    add_test(NAME engine.paradox_file_io_windows COMMAND tst_paradox_file_io_windows)
endif()
