#!/bin/sh
# The program takes its libraries from the system alone: neither the folder it
# is started from nor a lib/ folder beside the unpacked archive may hand it one.
# Files there that are no libraries would stop it from starting at all.
# Usage: library_search_test.sh <built program> <archive of make dist>
set -eu
program=$1
archive=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

plant() {
    mkdir -p "$1"
    for library in libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6 libstdc++.so.6 libxcb.so.1; do
        printf 'not a library\n' >"$1/$library"
    done
}

# Runs the program from a folder for two seconds: still running then is a pass.
run_from() {
    status=0
    (cd "$2" && XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
        timeout 2 "$1" >"$work/log" 2>&1) || status=$?
    if [ "$status" -ne 124 ]; then
        echo "FAIL: $1, started from $2, ended with status $status:"
        cat "$work/log"
        exit 1
    fi
}

plant "$work/somewhere"
mkdir "$work/built"
cp "$program" "$work/built/"
run_from "$work/built/tovalo" "$work/somewhere"

tar -xzf "$archive" -C "$work"
plant "$work/lib"
run_from "$work/tovalo/tovalo" "$work/somewhere"
run_from "$work/tovalo/tovalo" "$work/tovalo"
echo "ok: no library taken from the working folder or from beside the program"
