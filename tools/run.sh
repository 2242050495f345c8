#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with build/bin as its
# program directory, adding a demo "mine.ini" there when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j"$(nproc)" --target quorvel

if [[ ! -f build/bin/mine.ini ]]; then
  # GBK text, as the program reads it: 20 machines, 2 yuan per 60 minutes, mode 1.
  printf '[基本]\r\n名称=示例网吧\r\n机器=20\r\n[费率]\r\n最小费率=2\r\n最小时间=60\r\n类型=1\r\n' |
    iconv -f UTF-8 -t GBK > build/bin/mine.ini
  echo "Wrote a demo settings file: build/bin/mine.ini"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'MSG'
There is no display to show the window on. Start a virtual one and try again:
  tools/install-deps.sh --desktop     # Xvfb, xdotool, ImageMagick
  Xvfb :99 &
  DISPLAY=:99 tools/run.sh
Then look at it with: DISPLAY=:99 import -window root shot.png
MSG
  exit 2
fi

exec build/bin/quorvel --dir "$PWD/build/bin" "$@"
