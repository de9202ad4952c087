# The connection, the data components and SQL on the directory store. Tables are made with
# createTable in temporary directories; the shared stock fixture is read in place.
find_package(SQLite3 REQUIRED)

add_library(dataset_test_support STATIC dataset_support.cpp)
# The program's balance query comes from stock/.
target_link_libraries(dataset_test_support PUBLIC engine_internals stock Qt6::Test)
target_compile_definitions(dataset_test_support PRIVATE
    ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}")

foreach(name tst_connection tst_dataset tst_balance_query tst_read_only tst_paradox_sql)
    add_executable(${name} ${name}.cpp)
    target_link_libraries(${name} PRIVATE dataset_test_support SQLite::SQLite3)
    target_compile_definitions(${name} PRIVATE ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}")
    string(REGEX REPLACE "^tst_" "engine." test ${name})
    add_test(NAME ${test} COMMAND ${name})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endforeach()
# Their Firebird rows run against the server named by ZE_TEST_FIREBIRD (servers.cmake).
target_link_libraries(tst_dataset PRIVATE firebird_test_server)
target_link_libraries(tst_balance_query PRIVATE firebird_test_server)
target_link_libraries(tst_read_only PRIVATE firebird_test_server)
