#!/usr/bin/env bash
# Writes the licence texts of everything the Windows station links in or
# ships into a folder (the zip's licenses\): for each library cross-built
# from Debian's source packages, and for the compiler's runtime, the Debian
# copyright file of that source's package on this machine, and the common
# licence texts those files refer to; for the front-end, the licence file of
# every npm package it depends on at run time (web/node_modules, installed
# by scripts/build-web.sh).
#
#   scripts/collect-licences.sh OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
out="$1"
mkdir -p "$out/common"

# What is linked in or shipped, and the Debian package whose copyright file
# covers its source.
libraries=(
  "OpenSSL:libssl3"
  "ICU:libicu72"
  "SQLite:libsqlite3-0"
  "libzip:libzip4"
  "expat:libexpat1"
  "zlib:libz-mingw-w64-dev"
  "cpp-httplib:libcpp-httplib-dev"
  "nlohmann-json:nlohmann-json3-dev"
  "date:libhowardhinnant-date-dev"
  "Asio:libasio-dev"
  "mingw-w64-runtime:mingw-w64-x86-64-dev"
  "GCC-runtime:gcc-mingw-w64-x86-64-posix-runtime"
  "tzdata:tzdata"
  "unicode-cldr-core:unicode-cldr-core"
)
index="$out/README.txt"
{
  echo "Licences of what tessaform.exe and printticket.exe are built from and"
  echo "what this folder ships beside them. Each file is the copyright file of"
  echo "the Debian package of that source (Debian's format: the licence of each"
  echo "group of files, in full or by name); the licences named by reference are"
  echo "in common\\. front-end.txt holds those of the front-end's packages."
  echo
} >"$index"
for entry in "${libraries[@]}"; do
  name="${entry%%:*}"
  package="${entry#*:}"
  copyright="/usr/share/doc/$package/copyright"
  if [ ! -f "$copyright" ]; then
    echo "collect-licences: $copyright is missing (install $package)" >&2
    exit 1
  fi
  version="$(dpkg-query -W -f='${Version}' "$package")"
  cp "$copyright" "$out/$name.txt"
  printf '%-24s %s (Debian package %s %s)\n' "$name.txt" "$name" "$package" "$version" >>"$index"
  { grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+-]' "$copyright" || true; } |
    sort -u | while read -r common; do
      if [ -f "$common" ]; then cp "$common" "$out/common/"; fi
    done
done
# Names of licences whose text Debian keeps only in common-licenses.
for common in Apache-2.0 GPL-3; do
  cp "/usr/share/common-licenses/$common" "$out/common/"
done

# The front-end's packages at run time: each one's own licence file.
front="$out/front-end.txt"
(cd web && npm ls --omit=dev --all --parseable 2>/dev/null) | sort -u | while read -r dir; do
  [ -f "$dir/package.json" ] || continue
  [ "$dir" = "$(realpath web)" ] && continue
  node -e '
    const p = require(process.argv[1] + "/package.json");
    const license = typeof p.license === "string" ? p.license : JSON.stringify(p.license ?? p.licenses ?? "unknown");
    console.log("=".repeat(72));
    console.log(p.name + " " + p.version + " (" + license + ")");
    console.log("=".repeat(72));' "$dir"
  found=0
  for file in "$dir"/*; do
    case "$(basename "$file" | tr '[:upper:]' '[:lower:]')" in
      license* | licence* | copying* | notice*)
        [ -f "$file" ] || continue
        cat "$file"
        echo
        found=1
        ;;
    esac
  done
  [ "$found" -eq 1 ] || echo "(the package holds no licence file; its licence is the one named above)"
  echo
done >"$front"
if [ ! -s "$front" ]; then
  echo "collect-licences: no front-end package found under web/node_modules" >&2
  exit 1
fi
printf '%-24s %s\n' "front-end.txt" "the front-end's npm packages (web/package-lock.json)" >>"$index"
