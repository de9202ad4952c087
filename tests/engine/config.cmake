add_executable(tst_ini_file tst_ini_file.cpp)
set_target_properties(tst_ini_file PROPERTIES AUTOMOC ON)
target_link_libraries(tst_ini_file PRIVATE engine Qt6::Test)
add_test(NAME engine.ini_file COMMAND tst_ini_file)

add_executable(tst_error tst_error.cpp)
set_target_properties(tst_error PROPERTIES AUTOMOC ON)
target_link_libraries(tst_error PRIVATE engine Qt6::Test)
add_test(NAME engine.error COMMAND tst_error)
