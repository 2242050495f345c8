#!/usr/bin/env bash
# Takes the screenshots of the help page (resources/help/*.png) and of the README
# (docs/settings-dialog.png, docs/print-preview.png, docs/history-window.png) from the
# real program, on a virtual display: it starts the built program on a demo program
# directory, logs in, starts a few sessions, opens the check-out dialog, the ledger, the
# print dialog and its preview, the three pages of the settings dialog and the history
# window (over a month of demo takings), and photographs each window.
# The pictures are committed; run this again after a change to a window
# (tools/install-deps.sh --desktop, then cmake --build build --target quorvel).
#   tools/make-help-shots.sh            on display :97
#   tools/make-help-shots.sh :103       on another display
set -euo pipefail
cd "$(dirname "$0")/.."

display="${1:-:97}"
for tool in Xvfb xdotool import iconv; do
  command -v "$tool" >/dev/null || { echo "make-help-shots: $tool is missing" >&2; exit 1; }
done
[[ -x build/bin/quorvel && -x build/tools/quorvel_demo_history ]] ||
  { echo "make-help-shots: build the program first" >&2; exit 1; }

work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  [[ -n $program ]] && kill "$program" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY="$display"
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
fi

# A demo café: 20 machines, 2 yuan per 60 minutes, mode 1, the default skin.
dir="$work/程序"
mkdir -p "$dir"
cp -r build/bin/quorvel build/bin/Skins build/bin/wav "$dir/"
printf '[基本]\r\n名称=星光网吧\r\n机器=20\r\n[费率]\r\n最小费率=2\r\n最小时间=60\r\n类型=1\r\n' |
  iconv -f UTF-8 -t GBK > "$dir/mine.ini"
# A month of takings collected into the history, today's records and a few sessions
# running for hours.
build/tools/quorvel_demo_history "$dir"

# Waits for a window whose title is exactly $1 and prints its id.
window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1) || true
    [[ -n $id ]] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "make-help-shots: no window \"$1\"" >&2
  exit 1
}
# Photographs the window $1 into $2.
shoot() {
  sleep 0.6 # let it paint
  import -window "$1" "$2"
  echo "  $2"
}
key() { xdotool key --delay 80 "$@"; sleep 0.4; }
# Clicks at x, y inside the window $1.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

(cd "$dir" && exec ./quorvel --dir "$dir") &
program=$!

login=$(window "Quorvel网吧计时")
shoot "$login" resources/help/login.png
xdotool type --delay 60 admin
key Return
# The databases are there already; should the program ask anything, OK to it.
main=""
for _ in $(seq 20); do
  main=$(xdotool search --onlyvisible --name "^Quorvel网吧计时 V[0-9.]*  星光网吧\$" 2>/dev/null |
         tail -n 1) || true
  [[ -n $main ]] && break
  sleep 0.8
  key Return
done
[[ -n $main ]] || { echo "make-help-shots: the main window did not open" >&2; exit 1; }
xdotool windowsize "$main" 800 600
sleep 0.5

# Rows of the machine list: the list starts 70 pixels below the menu bar, below its header.
list_top=$((24 + 70 + 24))
row() { echo $((list_top + 22 * $1 + 11)); }
start_button_y=$((24 + 41 + 14))
# A timed session on machines 01, 03 and 08.
for r in 0 2 7; do
  click "$main" 60 "$(row "$r")"
  click "$main" 500 "$start_button_y"
done
# A time-limited one on machine 05: 2 hours, 10 yuan.
click "$main" 60 "$(row 4)"
click "$main" 312 $((24 + 20))
click "$main" 730 $((24 + 16)); xdotool key ctrl+a; xdotool type 2; key Escape
click "$main" 600 $((24 + 16)); xdotool key ctrl+a; xdotool type 10; key Escape
click "$main" 500 "$start_button_y"
click "$main" 265 $((24 + 20)) # back to 计时
sleep 3.5 # one tick of the timing
shoot "$main" resources/help/main-window.png

# The check-out of machine 04, running for an hour and a half. Without a window manager the
# keyboard goes where it is sent.
xdotool windowfocus --sync "$main"
click "$main" 60 "$(row 3)"
key ctrl+a
sleep 0.5
key Return # 确认下机？
checkout=$(window 下机)
xdotool type 5
shoot "$checkout" resources/help/checkout.png
key Return # 确认下机: the ledger gets its record

# The ledger with today's records, and the print dialog.
xdotool windowfocus --sync "$main"
key alt+o
key g
ledger=$(window 账本)
xdotool windowsize "$ledger" 800 600
shoot "$ledger" resources/help/ledger.png
key Escape
xdotool windowfocus --sync "$main"
key alt+f
key p
print=$(window 打印记录)
shoot "$print" resources/help/print.png
key Return # 预览打印
preview=$(window 打印预览)
shoot "$preview" docs/print-preview.png
key Escape

# The settings dialog, page by page.
xdotool windowfocus --sync "$main"
key alt+o
key o
settings=$(window 设置)
shoot "$settings" resources/help/settings-basic.png
xdotool windowfocus --sync "$settings"
key ctrl+Tab
shoot "$settings" resources/help/settings-rates.png
cp resources/help/settings-rates.png docs/settings-dialog.png
key ctrl+Tab
shoot "$settings" resources/help/settings-skin.png
key Escape

# The history: a month of takings by day, on the tab "营业统计".
xdotool windowfocus --sync "$main"
key alt+o
key l
history=$(window 历史帐目)
click "$history" 122 51 # the tab 营业统计
shoot "$history" resources/help/history.png
cp resources/help/history.png docs/history-window.png
key Escape

xdotool windowfocus --sync "$main"
key alt+h
key a
about=$(window 关于)
shoot "$about" resources/help/about.png
key Return
echo "Screenshots made."
