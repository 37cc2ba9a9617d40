#!/usr/bin/env bash
# Qt for Windows (MinGW-w64, posix threads), built from Debian's own source
# package of Qt with the project's patches (tools/qt-mingw/*.patch), into a cache
# folder outside the work tree. Does nothing when that folder is complete.
#
#   tools/qt-mingw.sh             make it: unpack the prebuilt copy, or build (about an hour)
#   tools/qt-mingw.sh --no-build  unpack the prebuilt copy if there is one; status 1 if
#                                 Qt for MinGW is then still missing
#   tools/qt-mingw.sh --from-source  build it even where the prebuilt copy is there
#   tools/qt-mingw.sh --prefix    print the folder
#
# A prebuilt copy of exactly this build may stand in: ../shared/cache beside the
# work tree holding qt6-mingw-<version>-x86_64.tar.xz and its .sha256.
set -euo pipefail
VERSION=6.4.2
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
prefix="${XDG_CACHE_HOME:-$HOME/.cache}/tovalo/qt6-mingw-$VERSION"
prebuilt="$repo/../shared/cache/qt6-mingw-$VERSION-x86_64.tar.xz"

case "${1:-}" in
--prefix)
  echo "$prefix"
  exit 0
  ;;
--no-build | --from-source | "") ;;
*)
  echo "usage: $0 [--no-build | --from-source | --prefix]" >&2
  exit 2
  ;;
esac

[ -f "$prefix/.complete" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

unpack_prebuilt() {
  [ -f "$prebuilt" ] && [ -f "$prebuilt.sha256" ] || return 1
  local expected
  expected=$(awk '{print $1; exit}' "$prebuilt.sha256")
  [ "$(sha256sum "$prebuilt" | awk '{print $1}')" = "$expected" ] || {
    echo "qt-mingw: $prebuilt does not match its .sha256; not used" >&2
    return 1
  }
  local work
  work=$(mktemp -d)
  tar -C "$work" -xJf "$prebuilt"
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  mv "$work/qt6-mingw/$VERSION" "$prefix"
  rm -rf "$work"
  touch "$prefix/.complete"
}

[ "${1:-}" != "--from-source" ] && unpack_prebuilt && exit 0
[ "${1:-}" = "--no-build" ] && exit 1

# Building: Debian's source of the host Qt's own version, its tools from the host.
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -qq --no-install-recommends dpkg-dev ninja-build cmake xz-utils \
  g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools >/dev/null
if ! grep -rqs "^Types: deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
  $sudo tee /etc/apt/sources.list.d/tovalo-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
fi
$sudo apt-get update -qq
work=$(mktemp -d /tmp/tovalo-qt-mingw-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The source of exactly the host's Qt, whose tools (moc, rcc) the build uses.
apt-get source --download-only "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)" >/dev/null
tar -xJf qt6-base_"$VERSION"+dfsg.orig.tar.xz
source_dir="$work/qtbase-everywhere-src-$VERSION"
for patch in "$here"/qt-mingw/*.patch; do
  patch -d "$source_dir" -p1 --quiet <"$patch"
done


# Core, Gui, Widgets, Network and the windows platform plugin; Qt's bundled
# third-party libraries, no OpenGL, no Direct2D.
cmake -G Ninja -S "$source_dir" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-compilers.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_pkg_config=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_direct2d=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_zstd=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF \
  -DFEATURE_system_textmarkdownreader=OFF
rm -rf "$prefix"
cmake --build "$work/build" --parallel "$(nproc)"
cmake --install "$work/build" --strip
touch "$prefix/.complete"
echo "qt-mingw: Qt $VERSION for MinGW-w64 in $prefix"
