#!/usr/bin/env bash
# The Windows setup program under Wine, as a user would use it: it installs silently into a
# folder of its own, the installed command line shows its version and converts a copy of the
# installed example data, and the uninstaller removes the folder, its Start-menu entry and its
# registration, and leaves the user's settings (%APPDATA%\v4convert, HKCU\Software\v4convert).
#
#   tests/package/windows_setup_test.sh [--if-built] SETUP_EXE VERSION SOURCE_DIR
#
# WINEPREFIX names the Wine prefix (the test build's). With --if-built a missing setup program
# is a skip (exit 77): `make windows` builds it, and `make windows-test` builds it first.
set -euo pipefail

if_built=0
if [ "${1:-}" = "--if-built" ]; then
  if_built=1
  shift
fi
setup=${1:?usage: windows_setup_test.sh [--if-built] SETUP_EXE VERSION SOURCE_DIR}
version=${2:?}
source_dir=$(cd "${3:?}" && pwd)
wine_run="$source_dir/cmake/wine-run"
if [ ! -f "$setup" ]; then
  if [ "$if_built" = 1 ]; then
    echo "no setup program at $setup (make windows builds it): skipped"
    exit 77
  fi
  echo "FAIL: no setup program at $setup" >&2
  exit 1
fi
export WINEDEBUG=${WINEDEBUG:--all}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A folder name that is not ASCII, as many users' are.
folder="$work/Programs/v4convert-試験"
windows_folder=$("$wine_run" winepath -w "$folder" 2>/dev/null | tr -d '\r')
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\v4convert'
settings_key='HKCU\Software\v4convert'
appdata=$("$wine_run" winepath -u "$("$wine_run" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" \
  2>/dev/null | tr -d '\r')
start_menu="$appdata/Microsoft/Windows/Start Menu/Programs/v4convert.lnk"

# A registry key's values as text, or nothing when there is no such key. `reg query` would give
# them in the console's code page, where a Japanese name turns into question marks; an export
# is UTF-16.
registry() {
  rm -f "$work/key.reg"
  "$wine_run" reg export "$1" "$("$wine_run" winepath -w "$work/key.reg" 2>/dev/null | tr -d '\r')" \
    /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r'
}

# The installation.
"$wine_run" "$setup" /S "/D=$windows_folder" </dev/null || fail "the setup program exited with $?"
[ -f "$folder/v4convert-cli.exe" ] || fail "no v4convert-cli.exe in $folder"
[ -f "$folder/Uninstall.exe" ] || fail "no uninstaller in $folder"
cmp -s "$folder/README.md" "$source_dir/README.md" || fail "README.md is not the project's"
diff -r "$folder/examples" "$source_dir/examples" >/dev/null ||
  fail "the installed example data differs from examples/"
registry "$uninstall_key" | grep -qxF "\"InstallLocation\"=\"${windows_folder//\\/\\\\}\"" ||
  fail "the uninstaller is not registered under $uninstall_key: $(registry "$uninstall_key")"
if [ -f "$folder/v4convert.exe" ]; then
  [ -f "$start_menu" ] || fail "no Start-menu entry for the window"
fi

# The installed command line.
"$wine_run" "$folder/v4convert-cli.exe" --version >"$work/version" 2>&1 </dev/null ||
  fail "--version exited with $?"
grep -qx "v4convert-cli $version" <(tr -d '\r' <"$work/version") ||
  fail "--version printed: $(cat "$work/version")"
cp -r "$folder/examples" "$work/examples"
status=0
(cd "$work/examples" &&
  "$wine_run" "$folder/v4convert-cli.exe" --settings-dir settings drive \
    >"$work/out" 2>"$work/err" </dev/null) || status=$?
[ "$status" = 0 ] || fail "the example conversion exited with $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "変換が正常に終了しました。" ] ||
  fail "the example conversion printed: $(cat "$work/out")"
for data_set in "$work/examples/drive/現場A/BOR-01" "$work/examples/drive/現場A/BOR-02"; do
  [ -s "$data_set/X1.txt" ] || fail "$data_set was not converted"
done

# The user's settings, which the uninstaller must leave: the command line's folder, made as it
# is made on first use, and a value under the window's key.
mkdir -p "$appdata/v4convert"
echo "kept" >"$appdata/v4convert/setup-test-settings"
"$wine_run" reg add "$settings_key" /v SetupTest /d kept /f >/dev/null 2>&1 ||
  fail "cannot write $settings_key"

# The uninstallation. The uninstaller runs from a copy of itself, so the program started ends
# before the folder is gone: it is waited for.
"$wine_run" "$folder/Uninstall.exe" /S </dev/null || fail "the uninstaller exited with $?"
for _ in $(seq 1 120); do
  [ -e "$folder" ] || break
  sleep 0.5
done
[ ! -e "$folder" ] || fail "the installation folder is still there: $(cd "$folder" && find . | head)"
[ ! -e "$start_menu" ] || fail "the Start-menu entry is still there"
[ -z "$(registry "$uninstall_key")" ] || fail "the uninstaller's registration is still there"
[ "$(cat "$appdata/v4convert/setup-test-settings" 2>/dev/null)" = "kept" ] ||
  fail "the settings folder was touched"
registry "$settings_key" | grep -qx '"SetupTest"="kept"' ||
  fail "the settings under $settings_key were removed"
rm -f "$appdata/v4convert/setup-test-settings"
rmdir "$appdata/v4convert" 2>/dev/null || true
"$wine_run" reg delete "$settings_key" /v SetupTest /f >/dev/null 2>&1 || true

if [ "$failures" -gt 0 ]; then
  echo "windows setup: $failures failures" >&2
  exit 1
fi
echo "windows setup: installed, ran and uninstalled"
