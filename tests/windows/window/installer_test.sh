#!/usr/bin/env bash
# The installer under Wine: packaged from this build tree, installed silently into a folder whose
# name has blanks and letters outside ASCII, the installed program starts (with nothing but what
# the package put beside it) and writes its Run value, a second install while it runs is refused
# and changes nothing, and the uninstaller removes the files, its Add or Remove Programs entry,
# the Start menu entry and the program's Run value.
#   installer_test.sh SOURCE_DIR BUILD_DIR WINE DIST_DIR
set -euo pipefail
root=$1 build=$2 wine=$3 dist=$4
# shellcheck source=../wine_session.sh
source "$(dirname "$0")/../wine_session.sh"
# The installed program must not find Qt through the build's search path.
unset WINEPATH WINEQT_PLUGIN_PATH

rm -rf "$dist"
VEXMOOR_DIST_DIR=$dist "$root/scripts/package-windows" --build-dir "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
installer=$dist/Vexmoor-Drive-$version-x64.exe
[ -f "$installer" ] || { echo "no installer $installer" >&2; exit 1; }
[ -f "$dist/Vexmoor-Drive-$version-x64.zip" ] || { echo "no zip" >&2; exit 1; }

start_xvfb 1366x768
# The fixture's wine server came up without a display and its desktop would keep every window off
# this one: this test runs alone, so it gets a server of its own, ended with the test.
"${WINESERVER:-wineserver}" -k 2> /dev/null || true
trap '"${WINESERVER:-wineserver}" -k 2> /dev/null || true; session_cleanup' EXIT
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexmoor Drive'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
target='C:\Program Files\Vexmoor Drïve Tést'
unix_target=$(winepath -u "$target")
start_menu=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
rm -rf "$unix_target"  # left over from an earlier run

# NSIS reads /D= only unquoted and last; Wine would quote an argument with blanks, cmd does not.
install() {
    "$wine" cmd /c "$(winepath -w "$installer") /S /D=$target"
}
status=0
install > "$work/install.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the silent install ended with status $status"
for f in vexmoor-drive.exe Uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
    platforms/qwindows.dll libstdc++-6.dll assets/VEXMOORlogo.png; do
    [ -f "$unix_target/$f" ] || fail "not installed: $f"
done
[ -f "$start_menu/Vexmoor Drive.lnk" ] || fail "no Start menu entry"
"$wine" reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | grep -q "$version" ||
    fail "no Add or Remove Programs entry for $version"
# reg prints in the console's code page: the letters outside ASCII are matched as any byte.
"$wine" reg query "$uninstall_key" /v UninstallString 2>/dev/null | tr -d '\r' |
    LC_ALL=C grep -q '^ *UninstallString *REG_SZ *"C:\\Program Files\\Vexmoor Dr.*ve T.*st\\Uninstall\.exe"$' ||
    fail "the uninstall command is not the quoted path of the uninstaller"

# The installed program starts from its folder; with start with Windows on it writes its Run
# value, the quoted path of the program; with minimize to tray off, closing it ends it.
appdata=$("$wine" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
settings=$(winepath -u "$appdata")/VexmoorDrive
rm -rf "$settings"
mkdir -p "$settings"
printf '{"minimize_to_tray": false, "start_on_windows_startup": true}\n' > "$settings/config.json"
"$wine" reg delete "$run_key" /v 'Vexmoor Drive' /f > /dev/null 2>&1 || true
"$wine" "$unix_target/vexmoor-drive.exe" > "$work/program.log" 2>&1 &
program=$!
if window=$(wait_for_window '^Vexmoor Drive v1\.1\.34$' 120); then
    # A second install while it runs is refused before anything changes.
    before=$(cd "$unix_target" && find . -type f -printf '%p %s %T@\n' | sort)
    status=0
    install > "$work/install-again.log" 2>&1 || status=$?
    [ "$status" != 0 ] || fail "an install while the program runs reported success"
    after=$(cd "$unix_target" && find . -type f -printf '%p %s %T@\n' | sort)
    [ "$before" = "$after" ] || fail "an install while the program runs changed files"
    # reg prints in the console's code page: the letters outside ASCII are matched as any byte.
    run_value=
    for _ in $(seq 1 50); do
        run_value=$("$wine" reg query "$run_key" /v 'Vexmoor Drive' 2>/dev/null | tr -d '\r' |
            sed -n 's/^ *Vexmoor Drive *REG_SZ *//p')
        [ -n "$run_value" ] && break
        sleep 0.2
    done
    printf '%s\n' "$run_value" |
        LC_ALL=C grep -qx '"C:\\Program Files\\Vexmoor Dr.*ve T.*st\\vexmoor-drive\.exe"' ||
        fail "the Run value is not the quoted path of the program: $run_value"
    xdotool windowfocus --sync "$window" key alt+F4 || true
else
    fail "the installed program showed no window"
    cat "$work/program.log" >&2
fi
wait_for_exit "$program" 30 || {
    "$wine" taskkill /f /im vexmoor-drive.exe > /dev/null 2>&1 || true
    wait_for_exit "$program" 10 || kill "$program" 2>/dev/null || true
    fail "the installed program did not end when its window was closed"
}

# The user's own file in the folder survives the uninstall, and so does the folder.
printf 'mine\n' > "$unix_target/notes.txt"

"$wine" "$unix_target/Uninstall.exe" /S > "$work/uninstall.log" 2>&1 || fail "the uninstaller failed"
# The uninstaller runs on from a copy of itself; wait until it has removed itself.
for _ in $(seq 1 300); do
    [ -e "$unix_target/Uninstall.exe" ] || break
    sleep 0.2
done
sleep 1
[ ! -e "$unix_target/Uninstall.exe" ] || fail "the uninstaller did not remove itself"
[ ! -e "$unix_target/vexmoor-drive.exe" ] || fail "the program is still there"
[ ! -e "$unix_target/platforms" ] || fail "the plugin folder is still there"
[ -f "$unix_target/notes.txt" ] || fail "the uninstaller removed a file it did not install"
[ ! -e "$start_menu/Vexmoor Drive.lnk" ] || fail "the Start menu entry is still there"
"$wine" reg query "$uninstall_key" > /dev/null 2>&1 && fail "the Add or Remove Programs entry is still there"
"$wine" reg query "$run_key" /v 'Vexmoor Drive' > /dev/null 2>&1 && fail "the Run value is still there"
rm -rf "$unix_target"

if [ "$failures" -ne 0 ]; then
    cat "$work/install.log" "$work/uninstall.log" >&2
    exit 1
fi
echo "installer under Wine: all checks passed ($(du -h "$installer" | cut -f1) installer)"
