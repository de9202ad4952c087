# The server drivers. tst_firebird runs its server cases against the server named by the
# connections file in ZE_TEST_FIREBIRD (scripts/firebird-start) and skips them without one;
# tst_mssql needs no server.
find_package(Qt6 REQUIRED COMPONENTS Network)

add_library(firebird_test_server STATIC firebird_test_server.cpp)
target_link_libraries(firebird_test_server PUBLIC engine_internals PRIVATE firebird_api)

if(TARGET dataset_test_support)
    add_executable(tst_firebird tst_firebird.cpp)
    target_link_libraries(tst_firebird PRIVATE
        firebird_test_server dataset_test_support Qt6::Test Qt6::Network)
    add_test(NAME engine.firebird COMMAND tst_firebird)
    set_tests_properties(engine.firebird PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()

# Loading the client library, which needs no server.
add_executable(tst_firebird_client tst_firebird_client.cpp)
target_link_libraries(tst_firebird_client PRIVATE engine_internals firebird_api Qt6::Test)
add_test(NAME engine.firebird_client COMMAND tst_firebird_client)
if(WIN32)
    # A DLL that is no Firebird client, built beside the test (the program's folder); the test
    # copies it where the client must not be looked for (the working folder) and where it
    # must (a folder of PATH).
    add_library(ze_not_a_client SHARED not_a_client.c)
    set_target_properties(ze_not_a_client PROPERTIES PREFIX "")
    target_compile_definitions(tst_firebird_client PRIVATE
        ZE_NOT_A_CLIENT="$<TARGET_FILE_NAME:ze_not_a_client>")
    add_dependencies(tst_firebird_client ze_not_a_client)
endif()

add_executable(tst_mssql tst_mssql.cpp fake_tds.h)
target_link_libraries(tst_mssql PRIVATE engine_internals Qt6::Test Qt6::Network)
add_test(NAME engine.mssql COMMAND tst_mssql)
set_tests_properties(engine.mssql PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
