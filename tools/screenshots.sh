#!/usr/bin/env bash
# Screenshots of the real program under Xvfb, into <build>/screenshots:
# collapsed with and without the pictures, expanded with no plans, with three
# plans of which one is done, and with a long list scrolled part way.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out="$build/screenshots"
mkdir -p "$out"
work=$(mktemp -d /tmp/tovalo-shots-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp -noreset 5>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
export XDG_RUNTIME_DIR="$work"
# The account's own data folder keeps a rescue file and the memory of versions:
# a folder of this run's instead, gone with it.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
unset QT_QPA_PLATFORM

window() { xdotool search --onlyvisible --name '^Tovalo$' 2>/dev/null | head -n1 || true; }
# Waits until the window has this geometry: "x y w h".
wait_geometry() {
  for _ in $(seq 300); do
    local w; w=$(window)
    if [ -n "$w" ]; then
      local g; g=$(xwininfo -id "$w" | awk '/Absolute upper-left X/{x=$4}/Absolute upper-left Y/{y=$4}/Width/{w=$2}/Height/{h=$2}END{print x, y, w, h}')
      [ "$g" = "$1" ] && return 0
    fi
    sleep 0.02
  done
  echo "window never reached $1" >&2
  return 1
}

# start <name> <with pictures: yes|no> [plans.json content]
start() {
  local dir="$work/$1"
  mkdir -p "$dir"
  cp "$build/tovalo" "$dir/"
  [ "$2" = yes ] && cp -r "$build/assets" "$dir/"
  [ -n "${3:-}" ] && printf '%s' "$3" > "$dir/plans.json"
  xdotool mousemove 100 300
  "$dir/tovalo" &
  app=$!
  wait_geometry "744 70 56 88"
}
stop() { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
shot() { sleep 0.2; "$build/tools/screenshot" "$out/$1.png"; echo "$out/$1.png"; }
expand() { xdotool mousemove 772 114; wait_geometry "400 70 400 460"; xdotool mousemove 600 45; }

start collapsed yes; shot collapsed
# The tab alone at 100 %, and below at 200 %, for the README.
sleep 0.2; "$build/tools/screenshot" "$out/tab-100.png" 744 70 56 88; stop
mkdir -p "$work/scaled"; cp "$build/tovalo" "$work/scaled/"; cp -r "$build/assets" "$work/scaled/"
QT_SCALE_FACTOR=2 "$work/scaled/tovalo" & app=$!
wait_geometry "688 80 112 176"; sleep 0.2
"$build/tools/screenshot" "$out/tab-200.png" 688 80 112 176; echo "$out/tab-200.png"; stop
start collapsed-plain no; shot collapsed-no-pictures; stop
start empty yes; expand; shot expanded-empty; stop
start three yes '[{"text":"买牛奶","done":false},{"text":"周五前交周报","done":true},{"text":"给妈妈打电话，顺便问问周末要不要一起去公园散步，记得带上相机和野餐垫","done":false}]'
expand; shot expanded-three; stop
long='['; for i in $(seq 1 40); do long+="{\"text\":\"第 $i 件事：整理书桌、回复邮件、准备周会材料\",\"done\":$([ $((i % 4)) = 0 ] && echo true || echo false)},"; done; long="${long%,}]"
start long yes "$long"; expand
xdotool mousemove 600 400; for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; done
shot expanded-long-scrolled; stop
# A plan file that allows no writing: the change stays on screen, marked unsaved.
start unsaved yes '[{"text":"买牛奶","done":false}]'; chmod 0444 "$work/unsaved/plans.json"; expand
xdotool mousemove 560 198 click 1; xdotool type --delay 20 "call mum"; xdotool key Return
shot expanded-unsaved; stop
# Editing a plan in place: a double-click on its text.
start editing yes '[{"text":"买牛奶","done":false},{"text":"周五前交周报","done":true},{"text":"给妈妈打电话","done":false}]'
expand; xdotool mousemove 540 324 click --repeat 2 --delay 80 1; xdotool key End; xdotool type --delay 20 " ok"
shot expanded-editing; stop
# After 删除 the count line offers to undo it for a few seconds.
start undo yes '[{"text":"买牛奶","done":false},{"text":"周五前交周报","done":true},{"text":"给妈妈打电话","done":false}]'
expand; xdotool mousemove 743 324 click 1; xdotool mousemove 600 45
shot expanded-undo-offer; stop
