# Keys, indexes, validity checks and lock files, on tables of ours and on the real ones, which are
# read in place from ZE_SHARED_FIXTURES; cases that need them skip, one line each, when it is
# absent (tests/real_tables.h).
add_executable(tst_paradox_validity tst_paradox_validity.cpp)
target_link_libraries(tst_paradox_validity PRIVATE engine_internals Qt6::Test)
target_compile_definitions(tst_paradox_validity PRIVATE
    ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}")
add_test(NAME engine.paradox_validity COMMAND tst_paradox_validity)

add_executable(tst_paradox_lock_files tst_paradox_lock_files.cpp)
target_link_libraries(tst_paradox_lock_files PRIVATE engine_internals Qt6::Test)
add_test(NAME engine.paradox_lock_files COMMAND tst_paradox_lock_files)

add_executable(tst_paradox_index_check tst_paradox_index_check.cpp)
target_link_libraries(tst_paradox_index_check PRIVATE paradox_write_support Qt6::Test)
target_compile_definitions(tst_paradox_index_check PRIVATE
    ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}")
add_test(NAME engine.paradox_index_check COMMAND tst_paradox_index_check)

# The appender with validity checks and lock files, on tables of ours and copies of the real ones.
add_executable(tst_paradox_checked_append tst_paradox_checked_append.cpp)
target_link_libraries(tst_paradox_checked_append PRIVATE paradox_write_support Qt6::Test)
target_compile_definitions(tst_paradox_checked_append PRIVATE
    ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}")
add_test(NAME engine.paradox_checked_append COMMAND tst_paradox_checked_append)

# Keyed appends to an empty fk4 of ours and to the engine's own, checked against pxlib reading
# through the primary index and against our index checker; the crash and concurrency cases run
# the appending child.
add_executable(tst_paradox_keyed_append tst_paradox_keyed_append.cpp)
target_link_libraries(tst_paradox_keyed_append PRIVATE paradox_write_support Qt6::Test)
target_compile_definitions(tst_paradox_keyed_append PRIVATE
    ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}"
    ZE_APPEND_CHILD="$<TARGET_FILE:paradox_append_child>")
add_dependencies(tst_paradox_keyed_append paradox_append_child)
add_test(NAME engine.paradox_keyed_append COMMAND tst_paradox_keyed_append)

# Secondary indexes kept up to date by keyed appends, on an employee of ours and a copy of
# dbdemos' one, and on tables made empty by createKeyedTable().
add_executable(tst_paradox_secondary_append tst_paradox_secondary_append.cpp)
target_link_libraries(tst_paradox_secondary_append PRIVATE paradox_write_support Qt6::Test)
target_compile_definitions(tst_paradox_secondary_append PRIVATE
    ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}"
    ZE_APPEND_CHILD="$<TARGET_FILE:paradox_append_child>")
add_dependencies(tst_paradox_secondary_append paradox_append_child)
add_test(NAME engine.paradox_secondary_append COMMAND tst_paradox_secondary_append)

# Tables of ours and copies of the real ones, checked with pxlib and our index checker: the order
# of keys (collations against the stored order of every real keyed table and index, descending
# indexes, ANSIINTL keys), referential-integrity links and lookup tables, and every keyed table
# of the real fixtures taking rows in the middle and at the end of its key.
foreach(name tst_paradox_index_order tst_paradox_references tst_paradox_real_tables)
    add_executable(${name} ${name}.cpp)
    target_link_libraries(${name} PRIVATE paradox_write_support Qt6::Test)
    target_compile_definitions(${name} PRIVATE ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}")
    string(REPLACE "tst_" "engine." test_name ${name})
    add_test(NAME ${test_name} COMMAND ${name})
endforeach()

# Recovery by any open, reads that are the table at one moment, damaged tables refused, on
# tables our creator builds; the crash cases run the appending child.
add_executable(tst_paradox_recovery tst_paradox_recovery.cpp)
target_link_libraries(tst_paradox_recovery PRIVATE paradox_write_support Qt6::Test)
target_compile_definitions(tst_paradox_recovery PRIVATE
    ZE_APPEND_CHILD="$<TARGET_FILE:paradox_append_child>")
add_dependencies(tst_paradox_recovery paradox_append_child)
add_test(NAME engine.paradox_recovery COMMAND tst_paradox_recovery)

# Appending processes killed at random while others read the balance query (some seconds).
add_executable(tst_paradox_stress tst_paradox_stress.cpp)
target_link_libraries(tst_paradox_stress PRIVATE paradox_write_support Qt6::Test)
target_compile_definitions(tst_paradox_stress PRIVATE
    ZE_APPEND_CHILD="$<TARGET_FILE:paradox_append_child>")
add_dependencies(tst_paradox_stress paradox_append_child)
add_test(NAME engine.paradox_stress COMMAND tst_paradox_stress)
