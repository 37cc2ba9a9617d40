#!/usr/bin/env bash
# Installs the entries into a scratch home and checks them.
set -euo pipefail
script=$1 exe=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME= XDG_CONFIG_HOME= "$script" "$exe" --autostart >/dev/null
menu=$home/.local/share/applications/tovalo.desktop
login=$home/.config/autostart/tovalo.desktop
desktop-file-validate "$menu"
desktop-file-validate "$login"
grep -qxF "Exec=\"$(realpath "$exe")\"" "$menu"
grep -qx 'Icon=tovalo' "$menu"
test -s "$home/.local/share/icons/hicolor/72x72/apps/tovalo.png"
cmp -s "$menu" "$login"
echo "menu and login entries valid"
