#!/usr/bin/env bash
# Installs a menu entry and icon for Tovalo for the current user; with
# --autostart also an entry that starts it at login.
#   install-desktop-entry.sh /path/to/tovalo [--autostart]
set -euo pipefail
exe=$(realpath "$1")
# Beside the pictures in an unpacked archive, or in tools/ of the sources.
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$here/assets" ] || here=$(cd "$here/.." && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
config=${XDG_CONFIG_HOME:-$HOME/.config}
[ -x "$exe" ] || { echo "not an executable: $exe" >&2; exit 2; }
# Inside Exec's quotes these would need escapes of their own; paths with them are refused.
case "$exe" in *'"'*|*'`'*|*'$'*|*'\'*|*$'\n'*) echo "unsupported character in $exe" >&2; exit 2;; esac
# '%' starts a field code in Exec; '&' and '|' are special to sed below.
exec_field=$(printf '%s' "$exe" | sed 's/%/%%/g; s/[&|]/\\&/g')

install -D -m 0644 "$here/assets/mascot_crayfish_72.png" "$data/icons/hicolor/72x72/apps/tovalo.png"
entry=$(sed "s|@EXEC@|$exec_field|" "$here/assets/tovalo.desktop.in")
install -d "$data/applications"
printf '%s\n' "$entry" > "$data/applications/tovalo.desktop"
echo "$data/applications/tovalo.desktop"
if [ "${2:-}" = --autostart ]; then
  install -d "$config/autostart"
  printf '%s\n' "$entry" > "$config/autostart/tovalo.desktop"
  echo "$config/autostart/tovalo.desktop"
fi
