#!/usr/bin/env bash
# A box following changes that another program makes in its large folder:
# the real program in a portable data folder of its own, one target box on
# a folder of N files (for each N of CHANGE_FILES, 10,000 and 50,000 by
# default, each with a fresh program and folder). Once the box holds a
# record of every file (its first listing taken in steps: "intake"), the
# shell renames, removes and adds single files, then CHANGE_BULK files at
# once (renamed, removed, added); after each change it waits until the
# store holds what the folder does and the window answered. Meanwhile
# bench_drop_watch times every wait of the box's UI thread (a posted
# message and a pointer move taken from its queue); the longest wait of
# each phase is printed, with the load of the machine (uptime) at its end.
#
#   bash bench/folder_change.sh   (CHANGE_FILES="10000 50000" CHANGE_BULK=1000
#                                  CHANGE_SINGLES=3)
#   CHANGE_TESSIK_EXE=/some/Tessik.exe bash bench/folder_change.sh   (another
#   build; nothing is built then, the probes and the bench programs must exist)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SIZES="${CHANGE_FILES:-10000 50000}"

source "$HERE/lane.sh"
if [ "${1:-}" != "--run" ]; then
  bench_outside "${CHANGE_TESSIK_EXE:-}" Tessik WindowProbe bench_drop_watch bench_watch_hook
  bench_each_count "${CHANGE_TESSIK_EXE:-$TESSIK_BUILD/Tessik.exe}" "/tmp/tfc$$" 1 $SIZES
  exit 0
fi

shift
bench_inside
FILES="$5"
BULK="${CHANGE_BULK:-1000}"
SINGLES="${CHANGE_SINGLES:-3}"
source "$HERE/../tests/e2e/lib.sh" "$1" "$2" "$3"
source "$HERE/watch.sh"

FOLDER="$WORK/mine/large"
mkdir -p "$FOLDER"
(cd "$FOLDER" && seq -w 1 "$FILES" | sed 's/^/file_/; s/$/.dat/' | xargs touch)
seed_app_store "containerDir : \"$(store_path "$WORK/boxes/root")\"" "showTessikMain : false"
printf 'Components{\n    ComID_d5555{\n        %s\n    }\n}\n%s\n' "id : \"d5555\",
        x : 200,
        y : 60,
        cx : 420,
        cy : 600,
        title : \"Change bench\",
        clrtag : \"#B0E0B0\",
        UseTargetFolder : true,
        IsCustomTarget : true,
        TargetFolder : \"$(store_path "$FOLDER")\"" "$OWN_ROOT" >"$DATA/DesktopContainer.kelm"
STORE="$DATA/DesktopContainer.kelm"
SPELLING="$(store_path "$FOLDER")\\\\"
# How many records the store holds, and whether it holds one of name.
stored_count() { { grep -o -F "path : \"$SPELLING" "$STORE" 2>/dev/null || true; } | wc -l; }
stored_name() { grep -q -F "path : \"$SPELLING$1\"" "$STORE" 2>/dev/null; }
# Waits (bounded) until the condition holds, then until the window has
# answered once after that.
wait_for() {
  local _
  for _ in $(seq 1200); do
    "$@" && { watch_answered; return 0; }
    sleep 0.05
  done
  fail "the box did not follow: $*"
}
count_is() { [ "$(stored_count)" = "$1" ]; }
prefixed_count() { [ "$({ grep -o -F "path : \"$SPELLING$1" "$STORE" 2>/dev/null || true; } | wc -l)" = "$2" ]; }
has() { stored_name "$1"; }
lacks() { ! stored_name "$1"; }
renamed() { stored_name "$2" && ! stored_name "$1"; }

start_tessik
wait_main_window any
wait_box_rect
start_watch "$BOX_PREFIX"
# Every round is logged, so that each phase's longest wait is known.
echo 0 >"$WATCH_DIR/threshold"
watch_phase "first listing: intake of $FILES records"
for _ in $(seq 6000); do
  [ "$(stored_count)" -ge "$FILES" ] && break
  sleep 0.1
done
[ "$(stored_count)" = "$FILES" ] || fail "the box did not take its $FILES files ($(stored_count) stored)"
watch_answered
watch_phase "at rest"
picture_rests "$bx" "$by" "$bw" "$bh"
sleep 3
[ "$(probe count "#32770" "Tessik")" = 0 ] || fail "a message box is open: no figure"

count=$FILES
phases=()
phase() {
  phases+=("$1")
  watch_phase "$1"
}
for i in $(seq "$SINGLES"); do
  n=$(printf 'file_%0*d.dat' "${#FILES}" $((i * 7)))
  phase "rename 1"
  mv "$FOLDER/$n" "$FOLDER/renamed_$i.dat"
  wait_for renamed "$n" "renamed_$i.dat"
  phase "case-only rename 1"
  mv "$FOLDER/renamed_$i.dat" "$FOLDER/RENAMED_$i.dat"
  wait_for renamed "renamed_$i.dat" "RENAMED_$i.dat"
  phase "remove 1"
  rm "$FOLDER/RENAMED_$i.dat"
  count=$((count - 1))
  wait_for lacks "RENAMED_$i.dat"
  phase "add 1"
  touch "$FOLDER/added_$i.dat"
  count=$((count + 1))
  wait_for has "added_$i.dat"
done
phase "rename $BULK"
mkdir -p "$WORK/aside"
# Each bulk in one process, as a program moving files does it.
(cd "$FOLDER" && ls | awk -v bulk="$BULK" '/^file_/ && n++ < bulk' | perl -ne 'chomp; rename $_, "bulk_$_" or die "$_: $!"')
wait_for prefixed_count bulk_ "$BULK"
phase "remove $BULK"
(cd "$FOLDER" && ls | awk -v bulk="$BULK" '/^bulk_/ && n++ < bulk' | xargs mv -t "$WORK/aside")
count=$((count - BULK))
wait_for count_is "$count"
phase "add $BULK"
(cd "$WORK/aside" && ls | perl -ne 'chomp; rename $_, "'"$FOLDER"'/$_" or die "$_: $!"')
count=$((count + BULK))
wait_for count_is "$count"
phase "at rest after"
sleep 3
stop_watch
[ "$(probe count "#32770" "Tessik")" = 0 ] || fail "a message box opened: no figure"

echo "box on a folder of $FILES files (load at the end: $(uptime | sed 's/.*load average: //'))"
awk -v longest="$WATCH_LONGEST" '
  { ms = $2; $1 = ""; $2 = ""; sub(/^  /, ""); if (!($0 in top) || ms > top[$0]) top[$0] = ms; if (!($0 in order)) order[$0] = ++k }
  END { for (p in order) line[order[p]] = p; for (i = 1; i <= k; i++) printf "  %-40s longest wait %5d ms\n", line[i], top[line[i]];
        printf "  %-40s longest wait %5d ms\n", "whole run", longest }' "$WATCH_DIR/waits.txt"
