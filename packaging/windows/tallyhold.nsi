; The Windows installer of the desktop program: a per-user install (no
; administrator rights) under Local AppData, a Start menu shortcut and an
; entry in Apps & features. Built by build-installer.sh, which passes:
;   VERSION     the program's version ("0.6.1")
;   VI_VERSION  the same as four numbers ("0.6.1.0"), for the version resource
;   EXE         the program to install
;   OUTFILE     the installer to write
;   ICON        the installer's icon (.ico)
;   WAIT_TRIES  (optional) how many times to try the old program's file
;
; Arguments (besides NSIS's own /S silent and /D=folder):
;   /P        passive: the progress page only, no questions
;   /R        start the program when the install is done
;   /UPDATE   an update of an existing install: no pages but the progress,
;             the player's Start menu shortcut choice kept
;   /ARGS …   everything after it is handed to the program /R starts
; The player's settings live in %LOCALAPPDATA%\com.brask.tallyhold and are
; never touched, neither by an update nor by the uninstaller.

; A 64-bit installer: the program is x86_64 only, and Wine without its
; 32-bit part (wine64 alone) runs nothing else.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define APP_ID "com.brask.tallyhold"
!define APP_NAME "BRASK-Tallyhold"
!define PUBLISHER "BRASK"
!define EXE_NAME "brask-tallyhold.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SHORTCUT "$SMPROGRAMS\${APP_NAME}.lnk"
; How long an update waits for the old program to end: 120 x 250 ms. The
; program exits right after starting the installer; this bounds a hang.
!ifndef WAIT_TRIES
  !define WAIT_TRIES 120
!endif
!define WAIT_MS 250

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"
ShowInstDetails show

Var Passive
Var RunAfter
Var Update
Var ProgramArgs
Var Installed ; a registered install was found at start

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipDirectoryPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFinishPage
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VI_VERSION}"
VIFileVersion "${VI_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP_NAME} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "brask-tallyhold-${VERSION}-setup.exe"

; Waits until the program file can be opened for writing (Windows refuses
; while the program runs); after WAIT_TRIES attempts it says so and ends the
; installer with status 2. A macro so the uninstaller has its own copy.
!macro WAIT_FOR_PROGRAM_TO_END un
Function ${un}WaitForProgramToEnd
  Push $0
  Push $1
  ${IfNot} ${FileExists} "$INSTDIR\${EXE_NAME}"
    Goto done
  ${EndIf}
  StrCpy $0 0
  ${Do}
    ClearErrors
    FileOpen $1 "$INSTDIR\${EXE_NAME}" a
    ${IfNot} ${Errors}
      FileClose $1
      Goto done
    ${EndIf}
    ${If} $0 == 0
      DetailPrint "Waiting for ${APP_NAME} to close..."
    ${EndIf}
    IntOp $0 $0 + 1
    ${If} $0 >= ${WAIT_TRIES}
      ${Break}
    ${EndIf}
    Sleep ${WAIT_MS}
  ${Loop}
  DetailPrint "${APP_NAME} is still running: $INSTDIR\${EXE_NAME} cannot be replaced."
  MessageBox MB_OK|MB_ICONSTOP "${APP_NAME} is still running and could not be replaced.$\r$\nClose it and run the installer again." /SD IDOK
  SetErrorLevel 2
  Quit
  done:
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM_TO_END ""
!insertmacro WAIT_FOR_PROGRAM_TO_END "un."

; Reads /P, /R and /UPDATE up to /ARGS, and keeps the text after "/ARGS "
; untouched as the program's command line (it is quoted already).
Function ReadArguments
  ${GetParameters} $R0
  StrLen $R2 $R0
  StrCpy $R1 0
  ${Do}
    ${Do}
      StrCpy $R3 $R0 1 $R1
      ${If} $R3 == " "
      ${OrIf} $R3 == "$\t"
        IntOp $R1 $R1 + 1
      ${Else}
        ${Break}
      ${EndIf}
    ${Loop}
    ${If} $R1 >= $R2
      ${Break}
    ${EndIf}
    StrCpy $R4 $R1
    ${Do}
      StrCpy $R3 $R0 1 $R4
      ${If} $R3 == ""
      ${OrIf} $R3 == " "
      ${OrIf} $R3 == "$\t"
        ${Break}
      ${EndIf}
      IntOp $R4 $R4 + 1
    ${Loop}
    IntOp $R5 $R4 - $R1
    StrCpy $R6 $R0 $R5 $R1
    ${If} $R6 == "/ARGS"
      IntOp $R4 $R4 + 1
      StrCpy $ProgramArgs $R0 "" $R4
      ${Break}
    ${ElseIf} $R6 == "/P"
      StrCpy $Passive 1
    ${ElseIf} $R6 == "/R"
      StrCpy $RunAfter 1
    ${ElseIf} $R6 == "/UPDATE"
      StrCpy $Update 1
    ${EndIf}
    StrCpy $R1 $R4
  ${Loop}
FunctionEnd

Function .onInit
  SetShellVarContext current
  StrCpy $Passive 0
  StrCpy $RunAfter 0
  StrCpy $Update 0
  StrCpy $ProgramArgs ""
  Call ReadArguments
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
    StrCpy $Installed 0
  ${Else}
    StrCpy $Installed 1
  ${EndIf}
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

; An existing install is updated where it is.
Function SkipDirectoryPage
  ${If} $Passive == 1
  ${OrIf} $Update == 1
  ${OrIf} $Installed == 1
    Abort
  ${EndIf}
FunctionEnd

; /R starts the program itself; the finish page would offer it a second time.
Function SkipFinishPage
  ${If} $Passive == 1
  ${OrIf} $Update == 1
  ${OrIf} $RunAfter == 1
    Abort
  ${EndIf}
FunctionEnd

Function StartProgram
  SetOutPath "$INSTDIR"
  ${If} $ProgramArgs == ""
    Exec '"$INSTDIR\${EXE_NAME}"'
  ${Else}
    Exec '"$INSTDIR\${EXE_NAME}" $ProgramArgs'
  ${EndIf}
FunctionEnd

Section "${APP_NAME}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call WaitForProgramToEnd
  File "/oname=${EXE_NAME}" "${EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; An update keeps the player's choice: a removed shortcut stays removed.
  ${If} $Update == 0
  ${OrIf} $Installed == 0
  ${OrIf} ${FileExists} "${SHORTCUT}"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE_NAME}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ${If} $RunAfter == 1
    Call StartProgram
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Removes what the installer put down. The settings folder
; (%LOCALAPPDATA%\com.brask.tallyhold) is the player's and stays.
Section "Uninstall"
  Call un.WaitForProgramToEnd
  Delete "$INSTDIR\${EXE_NAME}"
  ; What an update killed mid-download left beside the program.
  Delete "$INSTDIR\.brask-tallyhold.update-*"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
SectionEnd
