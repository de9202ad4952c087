# zerar-estoque-saldos previa over a million stock rows on the Paradox store, the whole command
# as a child process, against the balance query alone through engine::Query.
add_executable(bench_previa previa.cpp)
target_link_libraries(bench_previa PRIVATE stock engine)
target_compile_definitions(bench_previa PRIVATE ZE_SALDOS="$<TARGET_FILE:zerar-estoque-saldos>")
add_dependencies(bench_previa zerar-estoque-saldos)
