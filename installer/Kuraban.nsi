; The setup of クラバン: the program under Program Files, its shortcuts and
; uninstall entry, and the shared data folder that every user's program writes to.
; scripts/package.sh builds it with EXE (the built program) and OUTDIR defined.
Unicode true
; The program is 64-bit, and so is its setup: it sees the 64-bit Program Files and registry.
Target amd64-unicode
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh

; The version is the one the program's own version resource carries.
!getdllversion "${EXE}" PROGRAM_VERSION_
!define VERSION "${PROGRAM_VERSION_1}.${PROGRAM_VERSION_2}"
!define NAME "クラバン"
!define PUBLISHER "Kumoriza"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kuraban"
; The running program is a dialog (window class #32770) with this title.
!define WINDOW_TITLE "${NAME} Ver${VERSION}"

Name "${NAME} ${VERSION}"
OutFile "${OUTDIR}\KurabanSetup-${VERSION}.exe"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

!define MUI_ICON "..\res\kuraban.ico"
!define MUI_UNICON "..\res\kuraban.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

VIProductVersion "${PROGRAM_VERSION_1}.${PROGRAM_VERSION_2}.${PROGRAM_VERSION_3}.${PROGRAM_VERSION_4}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "${NAME} セットアップ"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductVersion" "${VERSION}"

; A running program holds Kuraban.exe and would go on with the old one: it has to
; be ended first. Silent, nobody can be asked, so the setup ends with error level 2.
!macro WaitUntilProgramEnded
  ${Do}
    FindWindow $0 "#32770" "${WINDOW_TITLE}"
    ${If} $0 = 0
      ${Break}
    ${ElseIf} ${Silent}
    ${OrIf} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} が実行中です。$\r$\nタスクトレイのメニューの［終了］などで${NAME}を終了してから、［再試行］を押してください。" IDCANCEL`
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${Loop}
!macroend

Function .onInit
  ; Program shortcut and data folder: for all users.
  SetShellVarContext all
  !insertmacro WaitUntilProgramEnded
FunctionEnd

Section "${NAME}" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=Kuraban.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\Kuraban.exe"

  ; The data folder holds the folder list and the logs. The program runs with the
  ; rights of whoever starts it, so the built-in Users group (named by its SID,
  ; whatever the system's language) gets modify rights, inherited by what the
  ; program creates there. A failure is reported and the setup goes on: the
  ; program still works for administrators.
  CreateDirectory "$APPDATA\${NAME}"
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$APPDATA\${NAME}" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $0
  ${If} $0 != 0
    DetailPrint "$APPDATA\${NAME} の Users グループへの変更の許可を設定できませんでした ($0)。"
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Kuraban.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SectionProgram} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; With ソフト起動時にバックアップ開始状態にする ticked, the program started at
; sign-in goes on backing up without anyone opening it.
Section "サインイン時に起動" SectionStartup
  SetShellVarContext current
  CreateShortcut "$SMSTARTUP\${NAME}.lnk" "$INSTDIR\Kuraban.exe"
  SetShellVarContext all
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "${NAME}本体とスタートメニューのショートカット。データフォルダも作ります。"
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionStartup} "スタートアップに登録し、サインインしたときに${NAME}を起動します。"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetShellVarContext all
  !insertmacro WaitUntilProgramEnded
FunctionEnd

; The data folder, with the user's list, logs and backups, stays.
Section "Uninstall"
  Delete "$INSTDIR\Kuraban.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  SetShellVarContext current
  Delete "$SMSTARTUP\${NAME}.lnk"
  SetShellVarContext all
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
