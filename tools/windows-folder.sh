#!/usr/bin/env bash
# The folder a Windows user unpacks and runs: tovalo.exe, exactly the DLLs and
# plugins it needs (followed from the executable's imports, not copied
# wholesale), its pictures and a short read-me; with --zip, also the archive.
#   tools/windows-folder.sh <tovalo.exe> <Qt for MinGW prefix> <out folder> [--zip <file.zip>]
set -euo pipefail
exe=$1
qt=$2
out=$3
zip=""
[ "${4:-}" = "--zip" ] && zip=$5
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
assets=$(dirname "$exe")/assets

# Where the DLLs the program and Qt import come from; anything found nowhere
# here is part of Windows itself.
search=("$qt/bin" "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
        /usr/x86_64-w64-mingw32/lib)

rm -rf "$out"
mkdir -p "$out/platforms" "$out/assets"
cp "$exe" "$out/tovalo.exe"
# The one plugin Qt cannot run without: the Windows platform. The style is
# Fusion, built into Qt, and PNG needs no image plugin.
cp "$qt/plugins/platforms/qwindows.dll" "$out/platforms/"
cp "$assets"/*.png "$out/assets/"
cp "$repo/dist/README-windows.txt" "$out/说明.txt"

declare -A seen=()
queue=("$out/tovalo.exe" "$out/platforms/qwindows.dll")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$out/$dll"
        queue+=("$out/$dll")
        break
      fi
    done
  done < <(x86_64-w64-mingw32-objdump -p "$file" | awk '/DLL Name:/ {print $3}')
done

# What a user gets carries no debug sections: they would make the folder
# several times larger. They are kept beside it, in symbols/ next to <out>,
# one <file>.debug each, for reading a crash report; each file names its own.
symbols=$(dirname "$out")/symbols
rm -rf "$symbols"
mkdir -p "$symbols"
for file in "$out"/*.exe "$out"/*.dll "$out"/platforms/*.dll; do
  debug="$symbols/$(basename "$file").debug"
  x86_64-w64-mingw32-objcopy --only-keep-debug "$file" "$debug"
  x86_64-w64-mingw32-strip --strip-all "$file"
  x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$debug" "$file"
done

if [ -n "$zip" ]; then
  rm -f "$zip"
  (cd "$(dirname "$out")" && cmake -E tar cf "$zip" --format=zip "$(basename "$out")")
fi
