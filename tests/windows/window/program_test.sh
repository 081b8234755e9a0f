#!/usr/bin/env bash
# vexmoor-drive.exe under Wine on a private X server: it shows its window with the title
# "Vexmoor Drive v1.1.34"; a second copy shows the already-running notice and ends while the
# first goes on; closing the window hides it to the tray, or ends the program with that option
# off. Screenshots of the window and the notice go to SHOT_DIR.
#   program_test.sh PROGRAM_EXE WINE SHOT_DIR
set -euo pipefail
program=$1 wine=$2 shots=$3
# shellcheck source=../wine_session.sh
source "$(dirname "$0")/../wine_session.sh"
for tool in xdotool import winepath; do
    command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done
mkdir -p "$shots"
start_xvfb 1366x768
# The fixture's wine server came up without a display and its desktop would keep every window off
# this one: this test runs alone, so it gets a server of its own, ended with the test.
"${WINESERVER:-wineserver}" -k 2> /dev/null || true
trap '"${WINESERVER:-wineserver}" -k 2> /dev/null || true; session_cleanup' EXIT

# A prefix left over from an earlier run: that run's settings and start-up entry go first, so the
# program starts as on a new PC.
appdata=$("$wine" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
settings=$(winepath -u "$appdata")/VexmoorDrive
rm -rf "$settings"
"$wine" reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v 'Vexmoor Drive' /f \
    > /dev/null 2>&1 || true

"$wine" "$program" > "$work/first.log" 2>&1 &
first=$!
if ! window=$(wait_for_window '^Vexmoor Drive v1\.1\.34$' 120); then
    cat "$work/first.log" >&2
    echo "FAIL: no window titled \"Vexmoor Drive v1.1.34\"" >&2
    exit 1
fi
sleep 3  # the login page comes at 150 ms; give Wine time to draw it
import -window root "$shots/vexmoor-drive-windows-login.png"

"$wine" "$program" > "$work/second.log" 2>&1 &
second=$!
if notice=$(wait_for_window '^Vexmoor Drive$' 60); then
    sleep 1
    import -window root "$shots/vexmoor-drive-windows-already-running.png"
    xdotool windowfocus --sync "$notice" key Return
    if wait_for_exit "$second" 30; then
        [ "$exit_status" = 0 ] || fail "the second copy ended with status $exit_status"
    else
        fail "the second copy did not end after its notice was closed"
        kill "$second" 2>/dev/null || true
    fi
else
    fail "the second copy showed no notice titled \"Vexmoor Drive\""
    kill "$second" 2>/dev/null || true
fi
kill -0 "$first" 2>/dev/null || fail "the first copy ended when the second started"

# Closing the window hides it to the tray (the default); the program goes on.
xdotool windowfocus --sync "$window" key alt+F4 || true
sleep 3
if xdotool search --onlyvisible --name '^Vexmoor Drive v1\.1\.34$' > /dev/null 2>&1; then
    fail "closing the window did not hide it"
fi
kill -0 "$first" 2>/dev/null || fail "closing the window ended the program instead of hiding it"
"$wine" taskkill /f /im vexmoor-drive.exe > /dev/null 2>&1 || true
wait_for_exit "$first" 20 || kill "$first" 2>/dev/null || true

# With "minimize to tray" off, closing the window ends the program.
mkdir -p "$settings"
printf '{"minimize_to_tray": false}\n' > "$settings/config.json"
"$wine" "$program" > "$work/third.log" 2>&1 &
third=$!
if window=$(wait_for_window '^Vexmoor Drive v1\.1\.34$' 120); then
    sleep 1
    xdotool windowfocus --sync "$window" key alt+F4 || true
    if wait_for_exit "$third" 30; then
        [ "$exit_status" = 0 ] || fail "the program ended with status $exit_status"
    else
        fail "with minimize to tray off, closing the window did not end the program"
    fi
else
    fail "the program did not start a second time"
fi
"$wine" taskkill /f /im vexmoor-drive.exe > /dev/null 2>&1 || true

if [ "$failures" -ne 0 ]; then
    cat "$work/first.log" "$work/second.log" "$work/third.log" >&2
    exit 1
fi
echo "vexmoor-drive.exe under Wine: all checks passed (screenshots in $shots)"
