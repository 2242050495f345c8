#!/usr/bin/env bash
# Builds the Debian package and checks it as a café meets it, on this machine (as root,
# as CI runs): installs it with apt-get, asks the installed program its version, starts it
# offscreen with a fresh HOME and checks the data directory its first start makes, then
# removes the package and checks that nothing of it is left outside that HOME.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

fail() {
  echo "check-package: $*" >&2
  exit 1
}

tools/package.sh
debs=(build-package/quorvel_*_amd64.deb)
deb=${debs[0]}
version=$(dpkg-deb --field "$deb" Version)

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "./$deb"

[[ $(quorvel --version) == "Quorvel $version" ]] || fail "quorvel --version says \"$(quorvel --version)\""
for file in /usr/share/quorvel/Skins/mxskin21.skn /usr/share/quorvel/help/index.htm \
  /usr/share/applications/quorvel.desktop /usr/share/icons/hicolor/scalable/apps/quorvel.svg; do
  [[ -f $file ]] || fail "the package installed no $file"
done
# The help page opens through xdg-open, which the package brings.
dpkg-deb --field "$deb" Depends | grep -qw xdg-utils || fail "the package does not depend on xdg-utils"
command -v xdg-open >/dev/null || fail "the installed package left no xdg-open to open its help"
# QtKeychain reaches the desktop's secret store through libsecret, which it loads by name.
dpkg-deb --field "$deb" Depends | grep -qw libsecret-1-0 ||
  fail "the package does not depend on libsecret-1-0"

# The first start, in a HOME of its own; the program waits at its login window, and
# says where its data lies, until it is ended.
home=$(mktemp -d)
program=""
cleanup() {
  [[ -n $program ]] && kill "$program" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
data="$home/.local/share/Quorvel"
# Its runtime folder in that HOME too, so that the program leaves nothing outside it.
mkdir -m 700 "$home/runtime"
(cd "$home" && exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen quorvel) &
program=$!
# The files come within seconds; the operator file once its key is derived.
for _ in $(seq 600); do
  [[ -f $data/mine.ini && -f $data/system.dat ]] && break
  kill -0 "$program" 2>/dev/null || fail "the installed program ended at its first start"
  sleep 0.1
done
[[ -d $data ]] || fail "no data directory $data"
for file in mine.ini system.dat quorvel.lock; do
  [[ -f $data/$file ]] || fail "the first start made no $data/$file"
  [[ $(stat -c %a "$data/$file") == 600 ]] || fail "$data/$file can be read by others"
done
[[ $(stat -c %a "$data") == 700 ]] || fail "others can enter $data"
# No keyring answers here: the folder's own pass phrase is in a key file of the owner alone.
keys=("$home"/.config/Quorvel/keys/*)
[[ -f ${keys[0]} && $(stat -c %a "${keys[0]}") == 600 ]] ||
  fail "the first start kept no pass phrase of its own in $home/.config/Quorvel/keys"
[[ $(head -c 2 "${keys[0]}") == "x'" ]] || fail "the kept pass phrase is not a key of its own"
demo=$(printf '[基本]\r\n名称=示例网吧\r\n机器=20\r\n[费率]\r\n最小费率=2\r\n最小时间=60\r\n类型=1\r\n' |
  iconv -f UTF-8 -t GBK | base64)
[[ $(base64 <"$data/mine.ini") == "$demo" ]] || fail "mine.ini does not hold the demo settings"
kill "$program"
wait "$program" 2>/dev/null || true
program=""

# Removed, the package leaves no file behind, and no folder of its own.
dpkg-query -L quorvel >"$home/installed.txt"
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove --purge -y -qq quorvel
while read -r path; do
  [[ -z $path || $path == "/." ]] && continue
  if [[ -d $path && ! -L $path ]]; then
    # A folder others share (/usr/share/icons/hicolor/48x48/apps) may stay.
    dpkg-query -S "$path" >/dev/null 2>&1 || fail "the removed package left its folder $path"
  elif [[ -e $path || -L $path ]]; then
    fail "the removed package left $path"
  fi
done <"$home/installed.txt"
! command -v quorvel >/dev/null || fail "quorvel is still on the PATH"

echo "check-package: $deb installed, started, removed cleanly in $((SECONDS - started)) s"
