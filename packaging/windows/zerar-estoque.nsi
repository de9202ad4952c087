; The installer of the Windows build, made by scripts/package-windows with Debian's nsis:
;   makensis -DSTAGE=<folder made by the package script> -DOUTFILE=<setup.exe> -DVERSION=<x.y>
;            -DUNINSTALL_LIST=<the uninstaller's Delete and RMDir lines for that folder>
;            -DICON=<the program's .ico, made by the build>
;
; It installs the program folder under Program Files, puts the example settings into
; %PROGRAMDATA%\zerar-estoque (keeping any the administrator already has there), and adds a
; Start-menu shortcut that starts the program in that folder, since the program reads its
; Tarvolin.ini from the folder it is started in. The uninstaller removes the program and the
; shortcut and leaves the settings, which are the installation's, not the program's.
; A 64-bit installer, as the program is one: it also runs under wine64 alone.
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"

!ifndef STAGE
    !error "STAGE (the folder to install) is not given"
!endif
!ifndef UNINSTALL_LIST
    !error "UNINSTALL_LIST (what the uninstaller removes) is not given"
!endif
!ifndef ICON
    !error "ICON (the program's .ico) is not given"
!endif
!ifndef OUTFILE
    !define OUTFILE "zerar-estoque-setup.exe"
!endif
!ifndef VERSION
    !define VERSION "6.0"
!endif

!define PRODUCT "Zerar estoque"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZerarEstoque"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Var SettingsDir

; The installer and the uninstaller show the program's own icon.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "O ${PRODUCT} foi instalado.$\r$\n$\r$\nAntes de usá-lo, configure o banco de dados no arquivo Tarvolin.ini da pasta $SettingsDir (o guia, na pasta doc da instalação, explica como)."
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"


Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "O ${PRODUCT} precisa de um Windows de 64 bits."
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
    StrCpy $SettingsDir "$APPDATA\zerar-estoque"
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Programa"
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"

    ; The example settings, only where there are none yet: an upgrade keeps the administrator's.
    CreateDirectory "$SettingsDir"
    IfFileExists "$SettingsDir\Tarvolin.ini" +2
        CopyFiles /SILENT "$INSTDIR\configuracao\Tarvolin.ini" "$SettingsDir\Tarvolin.ini"
    IfFileExists "$SettingsDir\aliases.ini" +2
        CopyFiles /SILENT "$INSTDIR\configuracao\aliases.ini" "$SettingsDir\aliases.ini"

    ; The shortcut's "Iniciar em" is the settings folder: that is where Tarvolin.ini is read.
    SetOutPath "$SettingsDir"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zerar-estoque.exe" "" \
        "$INSTDIR\zerar-estoque.exe" 0 SW_SHOWNORMAL "" "Zera os saldos de estoque"
    SetOutPath "$INSTDIR"

    WriteUninstaller "$INSTDIR\desinstalar.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; Only what the installer put there, listed by the package script; the settings folder stays.
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\desinstalar.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
