; The Windows installer of Mailvane: one language edition of the program under Program Files, a
; Start-menu entry, optionally a start-up entry, optionally the mail store as the mail client, and
; an uninstaller under Add/Remove Programs. scripts/dist.sh builds it with makensis, giving
; VERSION, BUILD_ROOT (the three editions' build folders) and OUTFILE.
;
; Silent use, for administrators:
;   mailvane-setup-VERSION.exe /S [/EDITION=en|de|fr] [/MAILCLIENT=yes|no] [/STARTUP=yes|no]
;                              [/OAUTHCLIENT=ID [/OAUTHSECRET=SECRET]] [/D=FOLDER]
; /OAUTHCLIENT gives the client the organisation registered with the providers that take no
; password: with the store, it goes into MVSTORE.INI in the Windows folder as [OAuth] Client=
; (and Secret=), the client of every account whose provider and profile name none. The
; uninstaller leaves it there, as it leaves the profiles: it is the administrator's setting, and
; an installation that follows finds it still in force.
; Without /MAILCLIENT the store becomes the mail client only when no other Simple MAPI client is
; registered. Exit code 2 means a bad option (nothing installed), 3 that the store could not be
; registered as the mail client.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include StrFunc.nsh
${StrStr}

!define PRODUCT "Mailvane"
!define APP_KEY "Software\Mailvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mailvane"
!define MAIL_KEY "Software\Clients\Mail"
; The name MVSETUP.EXE registers the store under (the store's registration code).
!define STORE_CLIENT "Mailvane Mail Store"
; The class of the program's main window, and its exit command, which any program may post.
!define MAIN_CLASS "Mailvane NT 3.62"
!define EXIT_COMMAND 9001

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Mailvane"
InstallDirRegKey HKLM "${APP_KEY}" "InstallDir"
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Mailvane Setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Mailvane developers"

Var Edition        ; en, de or fr: the MAILVN32.EXE installed
Var MailClientOption ; yes, no or empty (decide by what is registered)
Var StartupOption  ; yes, no or empty (kept as a former installation left it)
Var AccountSetUp   ; 1 once the last page has run the Mail Accounts dialog
Var OAuthClient    ; the organisation's OAuth client ID, or empty
Var OAuthSecret    ; its secret, where the provider gave one, or empty

!define MUI_ICON "../resources/zurade.ico"
!define MUI_UNICON "../resources/zurade.ico"
!define MUI_ABORTWARNING
; The uninstaller speaks the language the installer spoke; an upgrade offers it first but still
; lets the user pick another edition.
!define MUI_LANGDLL_ALWAYSSHOW
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${APP_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartMailvane
; The last page's second option, shown only with the store: its Mail Accounts dialog.
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(SetUpAccountNow)"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION SetUpAccount

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowFinishPage
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one offered when the system's is none of the three.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString SectionProgram ${LANG_ENGLISH} "Mailvane"
LangString SectionProgram ${LANG_GERMAN} "Mailvane"
LangString SectionProgram ${LANG_FRENCH} "Mailvane"
LangString SectionStartup ${LANG_ENGLISH} "Start Mailvane with Windows"
LangString SectionStartup ${LANG_GERMAN} "Mailvane mit Windows starten"
LangString SectionStartup ${LANG_FRENCH} "Lancer Mailvane au démarrage de Windows"
LangString SectionStore ${LANG_ENGLISH} "Mail store as the mail client"
LangString SectionStore ${LANG_GERMAN} "Mailvane-Postablage als E-Mail-Programm"
LangString SectionStore ${LANG_FRENCH} "Magasin de courrier comme client de messagerie"
LangString SetUpAccountNow ${LANG_ENGLISH} "Set up my mail account now"
LangString SetUpAccountNow ${LANG_GERMAN} "Mein E-Mail-Konto jetzt einrichten"
LangString SetUpAccountNow ${LANG_FRENCH} "Configurer mon compte de messagerie maintenant"
LangString BadOption ${LANG_ENGLISH} "Unknown option value: "
LangString BadOption ${LANG_GERMAN} "Unbekannter Wert einer Option: "
LangString BadOption ${LANG_FRENCH} "Valeur d'option inconnue : "
LangString RegisterFailed ${LANG_ENGLISH} "The mail store could not be registered as the mail client."
LangString RegisterFailed ${LANG_GERMAN} "Die Postablage konnte nicht als E-Mail-Programm eingetragen werden."
LangString RegisterFailed ${LANG_FRENCH} "Le magasin de courrier n'a pas pu être inscrit comme client de messagerie."

; A running Mailvane holds its program file open: ask it to end, and wait up to five seconds for
; its window to go. Its process may outlive the window for a moment (it logs off first), and the
; file stays locked until it ends: an upgrade would then keep the old program, so the old file is
; removed, waiting up to ten seconds more for the lock to go, before the new one is written.
!macro CLOSE_RUNNING_MAILVANE
    FindWindow $0 "${MAIN_CLASS}"
    ${If} $0 <> 0
        DetailPrint "Closing Mailvane"
        SendMessage $0 ${WM_COMMAND} ${EXIT_COMMAND} 0 /TIMEOUT=5000
        StrCpy $1 0
        ${Do}
            Sleep 100
            FindWindow $0 "${MAIN_CLASS}"
            IntOp $1 $1 + 1
            ${If} $0 = 0
            ${OrIf} $1 >= 50
                ${ExitDo}
            ${EndIf}
        ${Loop}
    ${EndIf}
    StrCpy $1 0
    ${Do}
        ClearErrors
        Delete "$INSTDIR\MAILVN32.EXE"
        IntOp $1 $1 + 1
        ${IfNot} ${FileExists} "$INSTDIR\MAILVN32.EXE"
        ${OrIf} $1 >= 100
            ${ExitDo}
        ${EndIf}
        Sleep 100
    ${Loop}
!macroend

; Gives the default mail client back to the one the store replaced, but only while the store
; still is the default (a client the user chose since stays), and removes the store's client key.
!macro RELEASE_MAIL_CLIENT
    ReadRegStr $0 HKLM "${MAIL_KEY}" ""
    ${If} $0 == "${STORE_CLIENT}"
        ClearErrors
        ReadRegStr $1 HKLM "${APP_KEY}" "PreviousMailClient"
        ${If} ${Errors}
        ${OrIf} $1 == ""
            DeleteRegValue HKLM "${MAIL_KEY}" ""
        ${Else}
            WriteRegStr HKLM "${MAIL_KEY}" "" "$1"
        ${EndIf}
    ${EndIf}
    DeleteRegKey HKLM "${MAIL_KEY}\${STORE_CLIENT}"
    DeleteRegValue HKLM "${APP_KEY}" "PreviousMailClient"
!macroend

Section "!$(SectionProgram)" SecProgram
    SectionIn RO
    SetShellVarContext all
    !insertmacro CLOSE_RUNNING_MAILVANE
    SetOutPath "$INSTDIR"
    ${Switch} $Edition
        ${Case} "de"
            File "/oname=MAILVN32.EXE" "${BUILD_ROOT}/de/MAILVN32.EXE"
            ${Break}
        ${Case} "fr"
            File "/oname=MAILVN32.EXE" "${BUILD_ROOT}/fr/MAILVN32.EXE"
            ${Break}
        ${Default}
            File "/oname=MAILVN32.EXE" "${BUILD_ROOT}/en/MAILVN32.EXE"
    ${EndSwitch}
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\Mailvane"
    CreateShortcut "$SMPROGRAMS\Mailvane\Mailvane.lnk" "$INSTDIR\MAILVN32.EXE"

    WriteRegStr HKLM "${APP_KEY}" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${APP_KEY}" "Edition" "$Edition"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\MAILVN32.EXE"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "$(SectionStartup)" SecStartup
    SetShellVarContext all
    CreateShortcut "$SMSTARTUP\Mailvane.lnk" "$INSTDIR\MAILVN32.EXE"
SectionEnd

Section /o "$(SectionStore)" SecStore
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${BUILD_ROOT}/MVSTORE.DLL"
    File "${BUILD_ROOT}/MVSETUP.EXE"
    CreateDirectory "$SMPROGRAMS\Mailvane"
    CreateShortcut "$SMPROGRAMS\Mailvane\Mail Accounts.lnk" "$INSTDIR\MVSETUP.EXE"
    ; Keep the client this machine had before the store first came, so that the uninstaller can
    ; give it back; an upgrade finds the store registered and must not keep that instead.
    ReadRegStr $0 HKLM "${MAIL_KEY}" ""
    ${If} $0 != "${STORE_CLIENT}"
        WriteRegStr HKLM "${APP_KEY}" "PreviousMailClient" "$0"
    ${EndIf}
    ${If} $OAuthClient != ""
        WriteINIStr "$WINDIR\MVSTORE.INI" "OAuth" "Client" "$OAuthClient"
        ${If} $OAuthSecret != ""
            WriteINIStr "$WINDIR\MVSTORE.INI" "OAuth" "Secret" "$OAuthSecret"
        ${EndIf}
    ${EndIf}
    nsExec::ExecToLog '"$INSTDIR\MVSETUP.EXE" register "$INSTDIR\MVSTORE.DLL"'
    Pop $0
    ${If} $0 != 0
        ; A silent installation must not report success while mail has no client.
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(RegisterFailed)" /SD IDOK
        SetErrorLevel 3
    ${EndIf}
SectionEnd

; An upgrade that leaves out the start-up entry or the store of a former installation takes them
; away again.
Section "-StartupLeftOut"
    ${IfNot} ${SectionIsSelected} ${SecStartup}
        SetShellVarContext all
        Delete "$SMSTARTUP\Mailvane.lnk"
    ${EndIf}
SectionEnd

Section "-StoreLeftOut"
    ${IfNot} ${SectionIsSelected} ${SecStore}
    ${AndIf} ${FileExists} "$INSTDIR\MVSTORE.DLL"
        !insertmacro RELEASE_MAIL_CLIENT
        Delete "$INSTDIR\MVSTORE.DLL"
        Delete "$INSTDIR\MVSETUP.EXE"
        SetShellVarContext all
        Delete "$SMPROGRAMS\Mailvane\Mail Accounts.lnk"
    ${EndIf}
SectionEnd

Section "-Size"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The last page (never shown by a silent installation): the account option only with the store.
Function ShowFinishPage
    ${IfNot} ${SectionIsSelected} ${SecStore}
        ${NSD_Uncheck} $mui.FinishPage.ShowReadme
        ShowWindow $mui.FinishPage.ShowReadme ${SW_HIDE}
    ${EndIf}
FunctionEnd

; Both options chosen: the account is set up first, so that Mailvane finds it when it logs on
; rather than asking for one itself.
Function StartMailvane
    ${NSD_GetState} $mui.FinishPage.ShowReadme $0
    ${If} $0 == ${BST_CHECKED}
    ${AndIf} ${SectionIsSelected} ${SecStore}
        ExecWait '"$INSTDIR\MVSETUP.EXE"'
        StrCpy $AccountSetUp 1
    ${EndIf}
    Exec '"$INSTDIR\MAILVN32.EXE"'
FunctionEnd

Function SetUpAccount
    ${If} $AccountSetUp != 1
    ${AndIf} ${SectionIsSelected} ${SecStore}
        Exec '"$INSTDIR\MVSETUP.EXE"'
    ${EndIf}
FunctionEnd

; Sets $0 to 1 when the default mail client is another program's Simple MAPI library.
Function OtherMailClientRegistered
    StrCpy $0 0
    ReadRegStr $1 HKLM "${MAIL_KEY}" ""
    ${If} $1 != ""
    ${AndIf} $1 != "${STORE_CLIENT}"
        ReadRegStr $2 HKLM "${MAIL_KEY}\$1" "DLLPath"
        ReadRegStr $3 HKLM "${MAIL_KEY}\$1" "DLLPathEx"
        ${If} "$2$3" != ""
            StrCpy $0 1
        ${EndIf}
    ${EndIf}
FunctionEnd

; Reads /NAME=VALUE from the command line into VAR ("" when absent); any value not in ALLOWED
; (written |a|b|) ends the installer with exit code 2.
!macro OPTION NAME ALLOWED VAR
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "${NAME}" ${VAR}
    ${If} ${Errors}
        StrCpy ${VAR} ""
    ${Else}
        ${StrStr} $1 "${ALLOWED}" "|${VAR}|"
        ${If} $1 == ""
        ${OrIf} ${VAR} == ""
            MessageBox MB_OK|MB_ICONSTOP "$(BadOption)${NAME}${VAR}" /SD IDOK
            SetErrorLevel 2
            Quit
        ${EndIf}
    ${EndIf}
!macroend

; Reads /NAME=VALUE, a value of the administrator's own, into VAR ("" when absent).
!macro FREE_OPTION NAME VAR
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "${NAME}" ${VAR}
    ${If} ${Errors}
        StrCpy ${VAR} ""
    ${EndIf}
!macroend

Function .onInit
    SetRegView 64
    !insertmacro OPTION "/EDITION=" "|en|de|fr|" $Edition
    !insertmacro OPTION "/MAILCLIENT=" "|yes|no|" $MailClientOption
    !insertmacro OPTION "/STARTUP=" "|yes|no|" $StartupOption
    !insertmacro FREE_OPTION "/OAUTHCLIENT=" $OAuthClient
    !insertmacro FREE_OPTION "/OAUTHSECRET=" $OAuthSecret
    ${Switch} $Edition
        ${Case} "de"
            StrCpy $LANGUAGE ${LANG_GERMAN}
            ${Break}
        ${Case} "fr"
            StrCpy $LANGUAGE ${LANG_FRENCH}
            ${Break}
        ${Case} "en"
            StrCpy $LANGUAGE ${LANG_ENGLISH}
            ${Break}
        ${Default}
            ; NSIS starts from the system's language; the dialog lets the user pick another,
            ; and the edition follows the language picked.
            !insertmacro MUI_LANGDLL_DISPLAY
            ${If} $LANGUAGE == ${LANG_GERMAN}
                StrCpy $Edition "de"
            ${ElseIf} $LANGUAGE == ${LANG_FRENCH}
                StrCpy $Edition "fr"
            ${Else}
                StrCpy $Edition "en"
            ${EndIf}
    ${EndSwitch}

    ${If} $MailClientOption == "yes"
        !insertmacro SelectSection ${SecStore}
    ${ElseIf} $MailClientOption == ""
        Call OtherMailClientRegistered
        ${If} $0 == 0
            !insertmacro SelectSection ${SecStore}
        ${EndIf}
    ${EndIf}
    ; An upgrade keeps the start-up entry a former installation made, unless told otherwise.
    SetShellVarContext all
    ${If} $StartupOption == ""
    ${AndIf} ${FileExists} "$SMSTARTUP\Mailvane.lnk"
        StrCpy $StartupOption "yes"
    ${EndIf}
    ${If} $StartupOption == "yes"
        !insertmacro SelectSection ${SecStartup}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    !insertmacro CLOSE_RUNNING_MAILVANE
    !insertmacro RELEASE_MAIL_CLIENT
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "${APP_KEY}"

    Delete "$SMSTARTUP\Mailvane.lnk"
    Delete "$SMPROGRAMS\Mailvane\Mailvane.lnk"
    Delete "$SMPROGRAMS\Mailvane\Mail Accounts.lnk"
    RMDir "$SMPROGRAMS\Mailvane"
    Delete "$INSTDIR\MAILVN32.EXE"
    Delete "$INSTDIR\MVSTORE.DLL"
    Delete "$INSTDIR\MVSETUP.EXE"
    Delete "$INSTDIR\uninstall.exe"
    ; Last: a silent uninstall has ended when the folder is gone.
    RMDir "$INSTDIR"
SectionEnd
