# cmake -DCATALOGO=<file.ts> -DCOMPLETA=ON|OFF -P conferir_catalogo.cmake: names every source
# text of the catalogue still marked unfinished (new in the code, or changed there since it was
# translated) and, with COMPLETA on, fails the build, so that no English text reaches the
# users unnoticed.
cmake_policy(SET CMP0007 NEW)
file(READ ${CATALOGO} ts)
# A semicolon would split the list of matches; the texts are only shown.
string(REPLACE ";" "," ts "${ts}")
string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<oldsource>[^<]*</oldsource>[^<]*)?(<comment>[^<]*</comment>[^<]*)?<translation type=\"unfinished\"" pendentes "${ts}")
list(LENGTH pendentes quantos)
if(quantos EQUAL 0)
    return()
endif()
set(lista "")
foreach(pendente IN LISTS pendentes)
    string(REGEX REPLACE "^<source>([^<]*)</source>.*" "\\1" fonte "${pendente}")
    string(REPLACE "&apos;" "'" fonte "${fonte}")
    string(REPLACE "&quot;" "\"" fonte "${fonte}")
    string(APPEND lista "\n  ${fonte}")
endforeach()
string(CONCAT texto "${CATALOGO}: ${quantos} text(s) not yet translated (scripts/update-translations "
    "added or changed them; translate them with linguist or in the file, removing "
    "type=\"unfinished\"):${lista}")
if(COMPLETA)
    message(FATAL_ERROR "${texto}\nConfigure with -DZE_TRADUCAO_COMPLETA=OFF to build with "
        "these texts in English.")
else()
    message(WARNING "${texto}")
endif()
