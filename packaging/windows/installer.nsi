; The Vexmoor Drive installer: per-machine install into Program Files, a Start menu entry, an
; uninstaller under Add or Remove Programs, a silent mode (/S), and the WebClient service set to
; start automatically, which the mapped drive needs.
; scripts/package-windows passes VERSION, ICON_FILE, FILES_NSH and UNINSTALL_NSH (the files of
; the zip, to install and to remove) and OUT_FILE.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh

!define APP_NAME "Vexmoor Drive"
!define APP_EXE "vexmoor-drive.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexmoor Drive"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define INSTANCE_MUTEX "Local\VexmoorDrive.SingleInstance"

Name "${APP_NAME}"
Caption "${APP_NAME} ${VERSION} Setup"
OutFile "${OUT_FILE}"
Icon "${ICON_FILE}"
UninstallIcon "${ICON_FILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
; A file that cannot be written stops the install instead of leaving a program with holes.
AllowSkipFiles off

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Vexmoor"
VIAddVersionKey "LegalCopyright" "Vexmoor"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Files in use cannot be replaced or removed: a running copy must end first. Its lock is per
; log-on session, the session the installer runs in.
!macro REFUSE_WHILE_RUNNING WHAT
    check_running_${WHAT}:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r0'
    ${If} $0 != 0
        System::Call 'kernel32::CloseHandle(p r0)'
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "${APP_NAME} is running. Exit it from the system tray, then press Retry to ${WHAT}." \
            /SD IDCANCEL IDRETRY check_running_${WHAT}
        Abort "${APP_NAME} is running; nothing was changed."
    ${EndIf}
!macroend

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${APP_NAME} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

; sc.exe prints localized text; only its exit status is read. A missing service is no error.
Function PrepareWebClient
    nsExec::ExecToLog '"$SYSDIR\sc.exe" query WebClient'
    Pop $0
    ${If} $0 != 0
        DetailPrint "The WebClient service is not on this PC; the drive mapping will say so."
        Return
    ${EndIf}
    nsExec::ExecToLog '"$SYSDIR\sc.exe" config WebClient start= auto'
    Pop $0
    ${If} $0 != 0
        DetailPrint "The WebClient service could not be set to start automatically ($0)."
    ${EndIf}
    nsExec::ExecToLog '"$SYSDIR\sc.exe" start WebClient'
    Pop $0
    ; 1056: already running.
    ${If} $0 != 0
    ${AndIf} $0 != 1056
        DetailPrint "The WebClient service could not be started ($0)."
    ${EndIf}
FunctionEnd

Section "Install"
    !insertmacro REFUSE_WHILE_RUNNING "install"
    SetOutPath "$INSTDIR"
    ; Libraries and pictures of an earlier build that this one no longer has go first; only in a
    ; folder that an earlier install of this program made.
    ${If} ${FileExists} "$INSTDIR\Uninstall.exe"
    ${AndIf} ${FileExists} "$INSTDIR\${APP_EXE}"
        DetailPrint "Replacing the earlier build in $INSTDIR"
        Delete "$INSTDIR\*.dll"
        Delete "$INSTDIR\platforms\*.dll"
        Delete "$INSTDIR\assets\*.png"
    ${EndIf}
    SetOutPath "$INSTDIR"
    !include "${FILES_NSH}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vexmoor"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${APP_EXE}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"

    Call PrepareWebClient
SectionEnd

Section "Uninstall"
    !insertmacro REFUSE_WHILE_RUNNING "uninstall"
    ; Only the files this installer put there: the folder may hold the user's own files.
    !include "${UNINSTALL_NSH}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ; The program's start with Windows entry of the user who uninstalls. The settings in the
    ; application data folder stay.
    DeleteRegValue HKCU "${RUN_KEY}" "${APP_NAME}"
SectionEnd
