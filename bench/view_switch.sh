#!/usr/bin/env bash
# A full box changing its view: the real program in a portable data folder
# of its own, one folder box whose folder holds N files (each N of
# VIEW_FILES, a fresh program each), the records stored. Then, one after
# another, as a user does them:
#   list view      the more menu's "列表视图"
#   grid view      the more menu's "网格视图"
#   spacing        "设置" > "图标间隔" > "标准", then "紧凑"
#   sort           "设置" > "排序方式" > "名称倒序", then "自由排序"
#   icon size      Ctrl and one wheel notch over the box
#   fold / unfold  the title bar's fold button, twice
# For each it prints the UI thread's longest wait over 50 ms from the click
# until the box's picture stood still and its thread answered
# (bench_drop_watch, its hook in the program: a posted message and a
# pointer move taken from the queue; one watcher for the whole run, each
# action a phase of it), then every wait over 50 ms by phase, and the load.
# A run during which the program showed a message box gives no figure.
#
#   bash bench/view_switch.sh   (VIEW_FILES="10000 50000" VIEW_RUNS=1)
#   VIEW_TESSIK_EXE=/some/Tessik.exe bash bench/view_switch.sh   (another
#   build; nothing is built then, the probes and bench programs must exist)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
RUNS="${VIEW_RUNS:-1}"
COUNTS="${VIEW_FILES:-10000 50000}"

source "$HERE/lane.sh"
if [ "${1:-}" != "--run" ]; then
  bench_outside "${VIEW_TESSIK_EXE:-}" Tessik WindowProbe bench_drop_watch bench_watch_hook
  bench_each_count "${VIEW_TESSIK_EXE:-$TESSIK_BUILD/Tessik.exe}" "/tmp/tvs$$" "$RUNS" $COUNTS
  exit 0
fi

shift
bench_inside
RUN="$4"
FILES="$5"
source "$HERE/../tests/e2e/lib.sh" "$1" "$2" "$3"
source "$HERE/watch.sh"
SUB1="Kelm.Menu.Class.1"
SUB2="Kelm.Menu.Class.2"

ROOT="$WORK/boxes/root"
FOLDER="$ROOT/v5555"
mkdir -p "$FOLDER"
(cd "$FOLDER" && seq -w 1 "$FILES" | sed 's/^/file_/; s/$/.dat/' | xargs touch)
seed_app_store "containerDir : \"$(store_path "$ROOT")\"" "showTessikMain : false"
seed_folder_box v5555 "View bench" "$FOLDER"
box_store="$DATA/DesktopContainer.kelm"
stored_records() { { grep -o -F "file_" "$box_store" 2>/dev/null || true; } | wc -l; }

start_tessik
pid=$LAST_PID
wait_main_window any
wait_box_rect
wait_still "${BOX_PREFIX}*" "Tessik.Com.Container"
for _ in $(seq 3000); do
  [ "$(stored_records)" -ge "$FILES" ] && break
  sleep 0.1
done
[ "$(stored_records)" -ge "$FILES" ] || fail "the box did not take the $FILES files of its folder"
picture_rests "$bx" "$by" "$bw" "$bh"
[ "$(probe count "#32770" "Tessik")" = 0 ] || fail "a message box is open before the first action: no figure"

# Opens the more menu, and the "设置" submenu when asked.
open_more_menu() {
  xdotool mousemove $((bx + bw - 58)) $((by + 20)) click 1
  probe wait "$MENU_CLASS" "$MENU_TITLE" visible 10000 >/dev/null || fail "no more menu"
  wait_still "$MENU_CLASS" "$MENU_TITLE"
  menu_rect "Kelm.Menu.Class.0"
}
# Hovers "设置" (row 2), then row $1 of its submenu; the third menu's rect
# is left in mx my mw mh.
open_settings_row() {
  open_more_menu
  xdotool mousemove $((mx + 60)) $((my + 110))
  wait_still "$SUB1*" "$MENU_TITLE"
  menu_rect "$SUB1"
  xdotool mousemove $((mx + 60)) $((my + 30 + 40 * $1))
  wait_still "$SUB2*" "$MENU_TITLE"
  menu_rect "$SUB2"
}
# Clicks at $2 $3 (more xdotool click arguments after them) in the action's phase, then waits until
# the picture rests and the thread answers.
timed_click() {
  local what="$1" x="$2" y="$3"
  shift 3
  watch_phase "${ACTIONS[-1]}"
  xdotool mousemove "$x" "$y" click "$@"
  probe gone "$MENU_CLASS" "$MENU_TITLE" 30000 >/dev/null || true
  watch_hands_on
  picture_rests "$bx" "$by" "$bw" "$bh"
  watch_answered
}
# Each action is a phase of the one watcher (a program takes one): its
# waits over 50 ms are logged with it.
ACTIONS=()
action() {
  local what="$1"
  shift
  ACTIONS+=("$what")
  watch_hands_off
  watch_phase "$what: opening the menu"
  "$@"
  [ "$(probe count "#32770" "Tessik")" = 0 ] || fail "the program showed a message box during $what: no figure"
}
list_view() { open_more_menu && timed_click "the switch" $((mx + 60)) $((my + 30)) 1; }
spacing() { open_settings_row 1 && timed_click "the spacing" $((mx + 60)) $((my + 30 + 40 * $1)) 1; }
sorting() { open_settings_row 2 && timed_click "the sort" $((mx + 60)) $((my + 30 + 40 * $1)) 1; }
# The wheel goes to the window with the focus under Wine: a click on the
# title band first.
icon_size() {
  xdotool mousemove $((bx + 40)) $((by + 20)) click 1
  xdotool mousemove $((bx + bw / 2)) $((by + bh / 2))
  xdotool keydown ctrl
  timed_click "the icon size" $((bx + bw / 2)) $((by + bh / 2)) "$1"
  xdotool keyup ctrl
}
fold() {
  timed_click "the fold" $((bx + bw - 25)) $((by + 20)) 1
  # The window's height changes: the picture that rests is the new one.
  wait_box_rect
}

start_watch "$BOX_PREFIX"
action "list view" list_view
action "grid view" list_view
action "spacing 标准" spacing 1
action "spacing 紧凑" spacing 0
action "sort 名称倒序" sorting 2
action "sort 自由排序" sorting 0
action "icon size up" icon_size 4
action "icon size down" icon_size 5
action "fold" fold
action "unfold" fold

watch_phase "after the last action"
stop_watch
load=$(cut -d' ' -f1-3 /proc/loadavg)
for what in "${ACTIONS[@]}"; do
  longest=$(awk -v p="$what" '{ms = $2; $1 = ""; $2 = ""; sub(/^  /, ""); if ($0 == p && ms > top) top = ms} END {print top + 0}' \
    "$WATCH_DIR/waits.txt" 2>/dev/null || echo 0)
  if [ "$longest" = 0 ]; then
    echo "$FILES files, run $RUN, $what: UI thread no wait over 50 ms from the click; load $load"
  else
    echo "$FILES files, run $RUN, $what: UI thread longest wait $longest ms from the click; load $load"
  fi
done
echo "$FILES files, run $RUN: every wait over 50 ms: $WATCH_WAITS"
quit_from_tray
wait_exit "$pid"
