# The Paradox reader, checked against pxlib as an independent reader of the same files, on the
# real tables and on tables of our own.
add_executable(tst_paradox_read tst_paradox_read.cpp)
target_link_libraries(tst_paradox_read PRIVATE paradox_write_support Qt6::Test)
target_compile_definitions(tst_paradox_read PRIVATE ZE_SHARED_FIXTURES="${ZE_SHARED_FIXTURES}")
add_test(NAME engine.paradox_read COMMAND tst_paradox_read)
set_tests_properties(engine.paradox_read PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
