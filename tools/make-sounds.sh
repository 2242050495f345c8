#!/usr/bin/env bash
# Makes the program's sounds in resources/wav with espeak-ng (Mandarin) and sox:
#   "欢迎再来.wav"            played when a session is checked out,
#   "01号.wav" … "99号.wav"   the alarm of a machine whose time limit is reached,
#   "提醒.wav"                 the warning a few minutes before a limit: a two-note chime.
# Every file is 16 kHz, mono, 16-bit PCM, with the silence at both ends cut off.
# The generated files are committed, so building the program never needs these tools:
# run this script again only to change a sound (apt-get install -y espeak-ng sox).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out="$here/../resources/wav"
mkdir -p "$out"

for tool in espeak-ng sox; do
    command -v "$tool" >/dev/null || { echo "make-sounds: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The "latin as pinyin" Mandarin voice: the plain cmn voice reads the pinyin of some
# characters with English letters.
voice=cmn-latn-pinyin

# speak SPEED TEXT FILE
speak() {
    espeak-ng -v "$voice" -s "$1" -w "$work/raw.wav" "$2"
    # -R: repeatable output, so that an unchanged text gives an unchanged file.
    sox -R "$work/raw.wav" -r 16000 -c 1 -b 16 -e signed-integer "$3" \
        gain -n -1 \
        silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse
}

speak 160 "欢迎再来" "$out/欢迎再来.wav"

# The alarms are the bulk of the folder: short words and a brisk pace keep all 99 of
# them near 8 MB. The number is spoken as a number ("二十三号"), not digit by digit.
for n in $(seq 1 99); do
    label=$(printf '%02d号' "$n")
    speak 205 "${n}号，时间到了，请结帐" "$out/$label.wav"
done

# The warning is no words but a soft chime, a high note and a lower one, each dying away:
# it is told from the alarms at once, and does not talk over the operator and a customer.
# note HERTZ SECONDS FILE
note() {
    sox -R -n -r 16000 -c 1 -b 16 -e signed-integer "$3" synth "$2" sine "$1" fade q 0.005 "$2" "$2"
}
note 1318.5 0.16 "$work/high.wav"
note 1046.5 0.42 "$work/low.wav"
sox -R "$work/high.wav" "$work/low.wav" "$out/提醒.wav" gain -n -3

du -ch "$out"/*.wav | tail -n 1
