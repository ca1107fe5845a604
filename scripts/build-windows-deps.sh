#!/usr/bin/env bash
# Makes the prefix of the libraries Tessaform links, cross-built for Windows
# x86_64 with Debian's mingw-w64 compiler (posix threads), and prints its
# path on standard output (progress goes to standard error).
#
# Everything comes from Debian: binary packages where they serve as they are
# (zlib, Asio, nlohmann JSON, GoogleTest's sources, the zone names of
# Windows) and source packages at pinned versions for the rest. The prefix
# holds static libraries, headers, pkg-config files that find their prefix
# relative to themselves, CMake package files, and under share/tzdata the
# zone database's text files with windowsZones.xml, which the date library
# reads on Windows.
#
# The result is kept in ${XDG_CACHE_HOME:-~/.cache}/tessaform/ under a name
# made from this script's contents, so a second run is instant. Nothing
# prepared elsewhere is used: the prefix is always built here, from the
# sources.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
triple=x86_64-w64-mingw32

# Pinned source versions: the newest security uploads' sources are not
# always served by the mirror.
expat_version=2.5.0-1+deb12u2
sqlite_version=3.40.1-2+deb12u2
openssl_version=3.0.20-1~deb12u2
libzip_version=1.7.3-1
date_version=3.0.1+ds-5
icu_version=72.1-3+deb12u1
httplib_version=0.11.4+ds-1+deb12u1
tzdata_version=2026b-0+deb12u1

key="$(sha256sum "$0" | cut -c1-16)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tessaform/windows-deps-$key"
prefix="$cache/prefix"
if [ -f "$cache/complete" ]; then
  echo "$prefix"
  exit 0
fi

# Each line of progress says the time since the start, wall and CPU (user and
# system of the finished child processes), so a slow stage shows itself.
clock="$(mktemp)"
trap 'rm -f "$clock"' EXIT
say() {
  times >"$clock"
  local cpu
  cpu="$(awk 'NR == 2 { split($1, u, "[ms]"); split($2, s, "[ms]");
    printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$clock")"
  echo "build-windows-deps: [$((SECONDS - started)) s, CPU $cpu s] $*" >&2
}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

started=$SECONDS
"$repo/scripts/install-deps.sh" --windows >&2

rm -rf "$cache"
mkdir -p "$cache/work" "$prefix"/{include,lib/pkgconfig,share}
work="$cache/work"

# Source packages need a deb-src entry for the same mirror as the binary
# packages.
ensure_deb_src() {
  if apt-cache showsrc expat 2>/dev/null | grep '^Version:' >/dev/null; then return; fi
  say "adding deb-src entries for the Debian mirror"
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    grep -q 'debian' "$file" || continue
    sed 's/^Types: deb$/Types: deb-src/' "$file" |
      $sudo tee "/etc/apt/sources.list.d/src-$(basename "$file")" >/dev/null
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb http.*debian' /etc/apt/sources.list; then
    grep '^deb http.*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/src-sources.list >/dev/null
  fi
  $sudo apt-get update >&2
}

# Fetches and unpacks (patches applied) one source package; prints its folder.
fetch() {
  local package="$1" version="$2"
  (cd "$work" && apt-get source --only-source "$package=$version" >&2)
  local upstream="${version%-*}"
  upstream="${upstream#*:}"
  echo "$work/$package-$upstream"
}

# Makes a pkg-config file find its prefix relative to itself.
relocate_pc() {
  local pc
  for pc in "$prefix"/lib/pkgconfig/*.pc "$prefix"/share/pkgconfig/*.pc; do
    [ -f "$pc" ] || continue
    sed -i -e "s|$prefix|\${pcfiledir}/../..|g" "$pc"
  done
}

cmake_static() {
  local source="$1" build="$2"
  shift 2
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$build" -j"$jobs" >&2
  cmake --install "$build" >&2
}

build_libraries() {
  ensure_deb_src
  cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

  say "zlib (Debian's static mingw-w64 build)"
  cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"
  cp /usr/$triple/lib/libz.a "$prefix/lib/"
  cat >"$prefix/lib/pkgconfig/zlib.pc" <<'EOF'
prefix=${pcfiledir}/../..
libdir=${prefix}/lib
includedir=${prefix}/include
Name: zlib
Description: zlib compression library (static, from Debian's libz-mingw-w64-dev)
Version: 1.2.13
Libs: -L${libdir} -lz
Cflags: -I${includedir}
EOF

  say "header-only libraries (Asio, nlohmann JSON)"
  cp -r /usr/include/asio /usr/include/asio.hpp /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  if [ -f /usr/share/pkgconfig/nlohmann_json.pc ]; then
    mkdir -p "$prefix/share/pkgconfig"
    sed "s|^prefix=.*|prefix=\${pcfiledir}/../..|" /usr/share/pkgconfig/nlohmann_json.pc \
      >"$prefix/share/pkgconfig/nlohmann_json.pc"
  fi

  say "GoogleTest"
  cmake_static /usr/src/googletest "$work/googletest-build" -Dgtest_disable_pthreads=ON

  say "expat $expat_version"
  local src
  src="$(fetch expat "$expat_version")"
  [ -f "$src/CMakeLists.txt" ] || src="$src/expat"
  cmake -S "$src" -B "$work/expat-build" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF >&2
  # Debian's security patches test XML_DTD == 1; CMake writes it bare.
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$work/expat-build/expat_config.h"
  cmake --build "$work/expat-build" -j"$jobs" >&2
  cmake --install "$work/expat-build" >&2

  say "SQLite $sqlite_version (amalgamation made natively)"
  src="$(fetch sqlite3 "$sqlite_version")"
  mkdir -p "$work/sqlite-native"
  (cd "$work/sqlite-native" && "$src/configure" --disable-tcl >&2 && make -j"$jobs" sqlite3.c >&2)
  $triple-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -c "$work/sqlite-native/sqlite3.c" \
    -o "$work/sqlite-native/sqlite3.obj"
  $triple-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite-native/sqlite3.obj"
  cp "$work/sqlite-native/sqlite3.h" "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine (amalgamation, cross-built for mingw)
Version: ${sqlite_version%%-*}
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF

  say "cpp-httplib $httplib_version (the single header)"
  src="$(fetch cpp-httplib "$httplib_version")"
  cp "$src/httplib.h" "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=\${pcfiledir}/../..
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header-only)
Version: ${httplib_version%%+*}
Requires: openssl >= 1.1.1, zlib
Libs: -lws2_32 -lcrypt32 -lcryptui
Cflags: -I\${includedir} -DCPPHTTPLIB_OPENSSL_SUPPORT -DCPPHTTPLIB_ZLIB_SUPPORT
EOF

  say "date/tz $date_version"
  src="$(fetch howardhinnant-date "$date_version")"
  cmake_static "$src" "$work/date-build" -DBUILD_TZ_LIB=ON -DUSE_SYSTEM_TZ_DB=ON \
    -DENABLE_DATE_TESTING=OFF

  say "libzip $libzip_version (Windows crypto)"
  src="$(fetch libzip "$libzip_version")"
  cmake_static "$src" "$work/libzip-build" -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # Users of the static library define ZIP_STATIC and link what it uses.
  sed -i -e 's|^Cflags: \(.*\)$|Cflags: \1 -DZIP_STATIC|' \
    -e 's|^Libs: \(.*\)$|Libs: \1 -ladvapi32 -lbcrypt -lz|' "$prefix/lib/pkgconfig/libzip.pc"

  say "ICU $icu_version (what u_tolower needs of the common library, stub data)"
  src="$(fetch icu "$icu_version")"
  # Tessaform calls u_tolower and the UTF-8 macros; these files of the common
  # library are what its object pulls in when linked. The case mapping data
  # is compiled in, so the data library is ICU's stub. The headers ICU ships
  # need no configure run.
  local icu_files="appendable bytesinkutil bytestream bytestrie charstr cmemory cstring edits
    localebuilder locid loclikely locmap patternprops propname putil resource stringpiece
    uarrsort ucase ucln_cmn ucmndata ucol_swp udata udatamem udataswp uenum uhash uinvchar uloc
    uloc_keytype uloc_tag umapfile umath umutex unistr uobject uresbund uresdata uscript_props
    ustrenum ustring ustrtrns utf_impl util utrace utrie2 utrie_swap uvector wintz"
  mkdir -p "$work/icu-build"
  # shellcheck disable=SC2086
  printf '%s\n' $icu_files | xargs -P"$jobs" -I{} $triple-g++-posix -std=c++17 -O2 \
    -DU_COMMON_IMPLEMENTATION -DU_STATIC_IMPLEMENTATION -I"$src/source/common" \
    -c "$src/source/common/{}.cpp" -o "$work/icu-build/{}.o"
  $triple-g++-posix -std=c++17 -O2 -DU_STATIC_IMPLEMENTATION -I"$src/source/common" \
    -c "$src/source/stubdata/stubdata.cpp" -o "$work/icu-build/stubdata.o"
  rm -f "$prefix/lib/libsicuuc.a" "$prefix/lib/libsicudt.a"
  # shellcheck disable=SC2086
  (cd "$work/icu-build" && $triple-ar rcs "$prefix/lib/libsicuuc.a" $(printf '%s.o ' $icu_files) &&
    $triple-ar rcs "$prefix/lib/libsicudt.a" stubdata.o)
  mkdir -p "$prefix/include/unicode"
  cp "$src"/source/common/unicode/*.h "$prefix/include/unicode/"
  # The names CMake's FindICU looks for.
  ln -sf libsicuuc.a "$prefix/lib/libicuuc.a"
  ln -sf libsicudt.a "$prefix/lib/libicudt.a"

  say "OpenSSL $openssl_version (static libraries only)"
  src="$(fetch openssl "$openssl_version")"
  # What Tessaform and cpp-httplib use: TLS with today's ciphers, X.509, EC
  # keys, MD5 and SHA-2, random bytes, PEM. Legacy ciphers, engines,
  # loadable modules, DTLS and the message formats nobody here speaks stay
  # out (about a fifth fewer files to compile). The folders OpenSSL would
  # read a configuration, engines or modules from are compiled in; they name
  # a folder under Program Files, which only an administrator can create,
  # and never this build machine's folders (on the station PC such a path
  # could be made by any user). The station also starts OpenSSL without
  # reading any configuration.
  (cd "$src" && ./Configure mingw64 no-shared no-tests no-legacy no-module no-engine \
    no-comp no-srp no-idea no-mdc2 no-rc5 no-whirlpool no-seed no-aria no-sm2 no-sm3 no-sm4 \
    no-gost no-camellia no-cast no-bf no-rc2 no-rc4 no-md4 no-cms no-ts no-cmp no-ocsp no-ct \
    no-dtls no-sctp no-srtp no-nextprotoneg no-rfc3779 no-ui-console \
    --cross-compile-prefix=$triple- CC=gcc-posix CXX=g++-posix --prefix="$prefix" \
    --libdir=lib >&2 &&
    make -j"$jobs" build_libs OPENSSLDIR="C:/Program Files/Common Files/Tessaform/ssl" \
      ENGINESDIR="C:/Program Files/Common Files/Tessaform/engines" \
      MODULESDIR="C:/Program Files/Common Files/Tessaform/modules" >&2 && make install_dev >&2)
  # pkg_check_modules reads Libs only.
  sed -i 's|^Libs: \(.*\)$|Libs: \1 -lws2_32 -lgdi32 -lcrypt32|' "$prefix/lib/pkgconfig/libcrypto.pc"
}

# The zone database as text, and the names Windows gives its zones.
add_zone_database() {
  ensure_deb_src
  say "zone database text files (tzdata $tzdata_version) and windowsZones.xml"
  local src
  src="$(fetch tzdata "$tzdata_version")"
  mkdir -p "$prefix/share/tzdata"
  local file
  for file in africa antarctica asia australasia backward etcetera europe northamerica \
    southamerica leapseconds version; do
    [ -f "$src/$file" ] && cp "$src/$file" "$prefix/share/tzdata/"
  done
  [ -f "$prefix/share/tzdata/version" ] || echo "${tzdata_version%%-*}" >"$prefix/share/tzdata/version"
  cp /usr/share/unicode/cldr/common/supplemental/windowsZones.xml "$prefix/share/tzdata/"
}

build_libraries
relocate_pc
add_zone_database
rm -rf "$work"
touch "$cache/complete"
say "prefix ready in $((SECONDS - started)) s: $prefix"
echo "$prefix"
