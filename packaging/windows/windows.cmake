# The Windows installation: the program, zerar-estoque-saldos and pxtool (the guide's way out of
# a journal no open can use) at the top of the folder, the example settings under configuracao/
# (the installer copies them into %PROGRAMDATA%\zerar-estoque, the folder its shortcut starts
# the program in, when they are not there yet) and the guide.
# scripts/package-windows adds the DLLs and plug-ins the program loads and makes the installer
# from zerar-estoque.nsi.
install(TARGETS zerar-estoque zerar-estoque-saldos pxtool RUNTIME DESTINATION .)
install(FILES windows/Tarvolin.ini windows/aliases.ini DESTINATION configuracao)
foreach(page guia.md janela.png janela-windows.png mensagem.png)
    if(EXISTS "${PROJECT_SOURCE_DIR}/docs/${page}")
        install(FILES "${PROJECT_SOURCE_DIR}/docs/${page}" DESTINATION doc)
    endif()
endforeach()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/exemplos" DESTINATION doc)
