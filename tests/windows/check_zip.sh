#!/usr/bin/env bash
# Checks the Windows station's zip as a site admin receives it (made by
# scripts/build-windows.sh, which scripts/test-windows.sh runs before the
# tests): what it holds, the configuration's Windows defaults, the licence
# texts, stripped programs whose symbols lie beside the zip, the programs'
# resources, and no folder of the build machine in any shipped program.
#
#   tests/windows/check_zip.sh BUILD_DIR SOURCE_DIR DEPS_PREFIX
set -euo pipefail
build="$1" source="$2" prefix="$3"
zip="$build/tessaform-windows.zip"
symbols="$build/tessaform-windows-symbols.zip"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
for f in "$zip" "$symbols"; do
  [ -f "$f" ] || { echo "no $f: scripts/build-windows.sh makes it" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/zip"
unzip -q "$symbols" -d "$work/symbols"
root="$work/zip/tessaform"

for file in tessaform.exe tessaform.conf README.txt dist/index.html dist/assets/printticket.exe \
  dist/assets/buildInfo.txt tzdata/windowsZones.xml tzdata/asia licenses/README.txt \
  licenses/OpenSSL.txt licenses/ICU.txt licenses/SQLite.txt licenses/libzip.txt \
  licenses/expat.txt licenses/zlib.txt licenses/cpp-httplib.txt licenses/nlohmann-json.txt \
  licenses/date.txt licenses/Asio.txt licenses/mingw-w64-runtime.txt licenses/GCC-runtime.txt \
  licenses/common/Apache-2.0 licenses/front-end.txt; do
  [ -s "$root/$file" ] || fail "the zip lacks tessaform/$file"
done
[ -e "$root/dist/assets/printticket.sh" ] && fail "the zip holds the Linux printer script"
unexpected="$(cd "$root" && ls -A | grep -vxE 'tessaform.exe|tessaform.conf|README.txt|dist|tzdata|licenses' || true)"
[ -z "$unexpected" ] || fail "the zip holds what does not ship: $unexpected"

# The configuration shows the Windows defaults.
grep -qxF '# printer_program = dist\assets\printticket.exe' "$root/tessaform.conf" ||
  fail "tessaform.conf does not show dist\\assets\\printticket.exe as the printer program"
grep -q 'printticket.sh' "$root/tessaform.conf" && fail "tessaform.conf names the Linux printer script"

# Licence texts of the libraries and of the front-end's packages.
grep -q 'Apache License' "$root/licenses/common/Apache-2.0" || fail "no Apache licence text"
grep -q 'OpenSSL' "$root/licenses/OpenSSL.txt" || fail "OpenSSL.txt is not OpenSSL's"
for package in vue element-plus vue-i18n vue-router echarts; do
  grep -q "^$package [0-9]" "$root/licenses/front-end.txt" ||
    fail "front-end.txt lacks the package $package"
done
grep -q 'Permission is hereby granted' "$root/licenses/front-end.txt" ||
  fail "front-end.txt holds no licence text"

# The site readme covers what an admin needs.
for topic in START RIGHTS FIREWALL 'TICKET PRINTER' BACKUPS 'SEVERAL STATIONS' schtasks \
  'netsh advfirewall firewall add rule'; do
  grep -q "$topic" "$root/README.txt" || fail "README.txt says nothing of $topic"
done

for program in tessaform.exe printticket.exe; do
  shipped="$root/$program"
  [ "$program" = printticket.exe ] && shipped="$root/dist/assets/$program"
  # Stripped, with its symbols beside the zip under the name it carries.
  sections="$(x86_64-w64-mingw32-objdump -h "$shipped")"
  grep -q '\.debug_' <<<"$sections" && fail "$program is not stripped"
  grep -q '\.gnu_debuglink' <<<"$sections" || fail "$program does not name its symbols file"
  [ -f "$work/symbols/$program.debug" ] || fail "no $program.debug beside the zip"
  x86_64-w64-mingw32-objdump -h "$work/symbols/$program.debug" | grep -q '\.debug_info' ||
    fail "$program.debug holds no debugging information"
  # A manifest (UTF-8 code page, Windows 10 and 11) and a version.
  grep -aq '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' "$shipped" ||
    fail "$program has no manifest with the UTF-8 code page"
  grep -aq '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' "$shipped" ||
    fail "$program does not declare Windows 10 and 11"
  # No folder of the build machine: OpenSSL would read its configuration
  # from one, and none means anything on the station PC.
  for folder in "$source" "$build" "$prefix" "$(dirname "$(dirname "$prefix")")" "$HOME" \
    /build/ /usr/x86_64-w64-mingw32 /usr/lib/gcc; do
    if grep -aqF "$folder" "$shipped"; then
      fail "$program holds the build machine's folder $folder"
    fi
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed checks of $zip" >&2
  exit 1
fi
echo "the zip $zip: all checks passed"
