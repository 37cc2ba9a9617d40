#!/usr/bin/env bash
# Installs the packages of tools/packages.txt that are not installed yet: all of
# them, or with "run" only those that building and running the program needs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
only=${1:-}
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" |
  awk -v only="$only" 'NF && (only == "" || $2 == only) {print $1}')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
