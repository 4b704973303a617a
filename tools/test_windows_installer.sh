#!/usr/bin/env bash
# Makes the Windows installer of a MinGW build with the windows (cpack -G NSIS) and tries it under
# Wine as a user would: a silent install into a folder of a drive letter, the installed program
# run from there (its version, a copy onto a drive letter mapped to a folder, its windows on the
# real windows platform), then a silent uninstall that must leave nothing behind.
#
#   tools/test_windows_installer.sh MINGW_BUILD_FOLDER
#
# tools/test_windows.sh runs it after the Windows tests, in its Wine prefix (WINEPREFIX, and an X
# display in DISPLAY for the windows). While it runs, Z: (Wine's view of the whole Linux file
# system) is taken away, so that the installed program finds nothing of the build machine: what it
# needs must come with the installer. The installer stays in the build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: $0 MINGW_BUILD_FOLDER}" && pwd)"
: "${WINEPREFIX:?the Wine prefix of tools/test_windows.sh}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
triplet=x86_64-w64-mingw32
start=$(date +%s)

if ! command -v makensis >/dev/null; then
  echo "Installer test skipped: it needs makensis (Debian package nsis)."
  exit 0
fi
fail() { echo "Installer test FAILED: $*"; exit 1; }

version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
[ -n "$version" ] || fail "no package version in $build/CPackConfig.cmake"

# The installer, left in the build folder.
rm -f "$build"/pellaro-*-win64.exe
(cd "$build" && cpack -G NSIS --config "$build/CPackConfig.cmake" >"$build/cpack-nsis.log" 2>&1) ||
  { cat "$build/cpack-nsis.log"; cat "$build"/_CPack_Packages/*/NSIS/NSISOutput.log 2>/dev/null; fail "cpack -G NSIS"; }
installer="$build/pellaro-$version-win64.exe"
[ -f "$installer" ] || fail "cpack made no $(basename "$installer")"
packed=$(( $(date +%s) - start ))

# Drive letters for this test: I: holds the installer and the files to copy, T: is where it
# installs, S: is the stick. Set afresh on each run; Z: comes back at the end.
work="$build/installer-test"
rm -rf "$work"
mkdir -p "$work/in/payload/deeper" "$work/programs" "$work/stick"
cp "$installer" "$work/in/"
printf 'handout\r\n' >"$work/in/payload/Read me.txt"
printf 'nested \xe2\x9c\x93\n' >"$work/in/payload/deeper/Übersicht ✓.txt"
dosdevices="$WINEPREFIX/dosdevices"
letters=(i t s)
restore() {
  "$wineserver" -k 2>/dev/null || true
  for letter in "${letters[@]}"; do rm -f "$dosdevices/$letter:"; done
  ln -sfn / "$dosdevices/z:"
}
trap restore EXIT
ln -sfn "$work/in" "$dosdevices/i:"
ln -sfn "$work/programs" "$dosdevices/t:"
ln -sfn "$work/stick" "$dosdevices/s:"
rm -f "$dosdevices/z:"
"$wine" reg add 'HKLM\Software\Wine\Drives' /v s: /d floppy /f >/dev/null 2>&1
"$wineserver" -k 2>/dev/null || true  # the mount manager reads the drive types when Wine starts
"$wineserver" -w

# Nothing of the build machine, and no program of Wine's that would put menu entries on it.
unset WINEPATH QT_QPA_PLATFORM QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
cd "$work/in"  # a folder Wine can see

# What a run interrupted half-way may have left in the prefix.
start_menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu"
  "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu")
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pellaro'
menu_entries() { find "${start_menus[@]}" -iname '*pellaro*' 2>/dev/null || true; }
menu_entries | while read -r leftover; do rm -rf "$leftover"; done
"$wine" reg delete "$uninstall_key" /f >/dev/null 2>&1 || true

# A silent install into T:\Pellaro (/D= comes last, without quotes).
"$wine" "I:\\$(basename "$installer")" /S '/D=T:\Pellaro' || fail "the installer ended with status $?"
"$wineserver" -w
installed="$work/programs/Pellaro"
for f in pellaro.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll Samples/Welcome.txt \
  Uninstall.exe; do
  [ -f "$installed/$f" ] || fail "the installer did not install $f"
done
link="$(menu_entries | grep -i '/Pellaro\.lnk$' || true)"
[ -n "$link" ] || fail "no Start-menu entry Pellaro.lnk"
grep -aq 'T:\\Pellaro\\pellaro.exe' "$link" || fail "the Start-menu entry does not start T:\\Pellaro\\pellaro.exe"

# Every DLL that the installed program and its DLLs ask for is installed beside them or is one of
# Windows' own. Wine has more DLLs than Windows (zlib1.dll, for one), so running under Wine alone
# cannot show a missing one: this list can. A new name goes here once it is known to come with
# Windows 10 itself.
windows_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll \
  msvcrt.dll setupapi.dll authz.dll mpr.dll netapi32.dll userenv.dll version.dll winmm.dll ws2_32.dll \
  d3d9.dll d3d11.dll dxgi.dll dwmapi.dll uxtheme.dll comctl32.dll comdlg32.dll imm32.dll shcore.dll \
  shlwapi.dll wtsapi32.dll "
shipped=" $(find "$installed" -maxdepth 1 -iname '*.dll' -printf '%f\n' | tr '[:upper:]' '[:lower:]' | tr '\n' ' ') "
missing=""
while IFS= read -r -d '' module; do
  while read -r needed; do
    needed="$(tr '[:upper:]' '[:lower:]' <<<"$needed")"
    case "$needed" in api-ms-win-*) continue ;; esac  # Windows' own API sets
    [[ "$windows_dlls$shipped" == *" $needed "* ]] || missing+=" ${module#"$installed"/}→$needed"
  done < <("$triplet-objdump" -p "$module" | awk '/DLL Name:/ {print $3}')
done < <(find "$installed" \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ -z "$missing" ] || fail "DLLs asked for but neither installed nor part of Windows:$missing"

# The installed program runs from its folder.
got="$("$wine" 'T:\Pellaro\pellaro.exe' --version | tr -d '\r')" || fail "pellaro.exe --version"
[ "$got" = "pellaro $version" ] || fail "the installed program says '$got', not 'pellaro $version'"
"$wine" 'T:\Pellaro\pellaro.exe' copy --samples --to 'S:\' 'I:\payload\' >"$work/copy.log" 2>&1 ||
  { cat "$work/copy.log"; fail "the installed program's copy onto S: failed"; }
for f in "Welcome.txt" "Event Programme.pdf" "Harbour Sunset.png"; do
  cmp -s "$root/resources/Samples/$f" "$work/stick/$f" || fail "the sample file $f did not arrive on S:"
done
# A folder source keeps no parent folder (depth 0): its contents go to the drive's root.
for f in "Read me.txt" "deeper/Übersicht ✓.txt"; do
  cmp -s "$work/in/payload/$f" "$work/stick/$f" || fail "I:\\payload\\$f did not arrive on S:"
done

# Its windows start on the windows platform, with Qt's DLLs and plugins from its own folder only,
# and stay up until closed. The settings they write are the user's; a test run leaves none.
if [ -n "${DISPLAY:-}" ]; then
  settings_key='HKCU\Software\Tarvello'
  had_settings=0
  "$wine" reg query "$settings_key" >/dev/null 2>&1 && had_settings=1
  WINEDEBUG=+loaddll "$wine" 'T:\Pellaro\pellaro.exe' >"$work/windows.log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    grep -q 'platforms\\\\qwindows.dll' "$work/windows.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 3
  kill -0 "$pid" 2>/dev/null || { tail -20 "$work/windows.log"; fail "the installed program's windows did not stay up"; }
  kill "$pid"; wait "$pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w
  grep -q 'Loaded L"T:\\\\Pellaro\\\\platforms\\\\qwindows.dll" .*: native' "$work/windows.log" ||
    fail "the installed program did not load platforms\\qwindows.dll from its folder"
  outside="$(grep -a ': native' "$work/windows.log" | grep -av 'Loaded L"T:\\\\Pellaro\\\\' || true)"
  [ -z "$outside" ] || fail "DLLs loaded from outside the program's folder: $outside"
  [ "$had_settings" = 1 ] || "$wine" reg delete "$settings_key" /f >/dev/null 2>&1 || true
else
  echo "Installer test: no X display, so the installed program's windows are not started."
fi

# A silent uninstall takes everything away again. The uninstaller runs from a copy of itself
# and returns at once: Wine's server ends once it is done.
"$wine" 'T:\Pellaro\Uninstall.exe' /S || fail "the uninstaller ended with status $?"
"$wineserver" -w
if [ -e "$installed" ]; then
  fail "the uninstaller left $(find "$installed" -mindepth 1 | sed "s|^$installed/||" | tr '\n' ' ')in T:\\Pellaro"
fi
[ -z "$(menu_entries)" ] || fail "the uninstaller left Start-menu entries: $(menu_entries)"
! "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller left $uninstall_key"

rm -rf "$work"
echo "Installer test passed: $(basename "$installer") ($(( $(stat -c %s "$installer") / 1024 / 1024 )) MB) installs," \
  "runs and uninstalls cleanly under Wine (packing $packed s, all $(( $(date +%s) - start )) s)."
