# Runs PROGRAMA (through EMULADOR, if any) with ARGUMENTOS in PASTA and fails unless it ends
# with the exit code CODIGO, what it wrote (standard output, then standard error) matches the
# regular expression SAIDA, and no line of it ends in CR LF: the tool writes its own line ends,
# the same bytes in every build.
set(comando ${PROGRAMA} ${ARGUMENTOS})
if(EMULADOR)
    set(comando ${EMULADOR} ${comando})
endif()
# Through files: execute_process's variables would turn CR LF into LF.
set(arquivo ${PASTA}/${NOME})
execute_process(COMMAND ${comando} WORKING_DIRECTORY ${PASTA}
    RESULT_VARIABLE codigo OUTPUT_FILE ${arquivo}.out ERROR_FILE ${arquivo}.err)
file(READ ${arquivo}.out saida)
file(READ ${arquivo}.err erros)
# Read as text, CMake drops every CR; the bytes tell.
file(READ ${arquivo}.out bytes_saida HEX)
file(READ ${arquivo}.err bytes_erros HEX)
file(REMOVE ${arquivo}.out ${arquivo}.err)
set(tudo "${saida}${erros}")
if(NOT codigo STREQUAL CODIGO)
    message(FATAL_ERROR "exit code ${codigo}, not ${CODIGO}; it wrote:\n${tudo}")
endif()
if(NOT tudo MATCHES "${SAIDA}")
    message(FATAL_ERROR "nothing matches '${SAIDA}' in what it wrote:\n${tudo}")
endif()
foreach(bytes bytes_saida bytes_erros)
    if(${bytes} MATCHES "^(..)*0d0a")
        message(FATAL_ERROR "a line ends in CR LF in what it wrote:\n${tudo}")
    endif()
endforeach()
