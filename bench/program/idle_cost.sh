#!/usr/bin/env bash
# The real program's CPU time on a display, stopped and playing the demo: the whole process
# and its main thread, in percent of one core, over a span of seconds. Folders of its own;
# pinned to two cores.
#   bench/program/idle_cost.sh build/bin/Orvel_server [output 0|1] [seconds] [cores]
set -euo pipefail
program="$(realpath "$1")"
output="${2:-0}"
seconds="${3:-10}"
cores="${4:-2,3}"
tree="$(cd "$(dirname "$0")/../.." && pwd)"
root="$(mktemp -d)"
[[ -n "${KEEP_ROOT:-}" ]] || trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin/Configuration" "$root/home" "$root/run" "$root/tmp" "$root/show"
chmod 700 "$root/run"
ln "$program" "$root/bin/Orvel_server" 2>/dev/null || cp "$program" "$root/bin/Orvel_server"
printf '[LumaGRID_Manager]\r\nEnabled=%s\r\n' "$output" > "$root/bin/Configuration/Orvel_server.INI"
for f in "$tree"/demo/*; do [[ "$f" == *.cpp ]] || cp "$f" "$root/show/"; done
show="$root/show/Demo_Show.MOX_Project_ORVEL"
# The demo's own 3D switch follows the run's.
python3 - "$show" "$output" <<'PY'
import sys
path, on = sys.argv[1], sys.argv[2]
text = open(path, newline="").read()
if "[LumaGRID_Manager]\r\n" in text:
    head, tail = text.split("[LumaGRID_Manager]\r\n", 1)
    lines = tail.split("\r\n")
    lines = [l for l in lines if not l.startswith("Enabled=")]
    text = head + "[LumaGRID_Manager]\r\nEnabled=" + on + "\r\n" + "\r\n".join(lines)
else:
    text += "[LumaGRID_Manager]\r\nEnabled=" + on + "\r\n"
open(path, "w", newline="").write(text)
PY
log="$root/program.log"
cd "$root"
HOME="$root/home" XDG_CONFIG_HOME="$root/home" XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp" \
  ORVEL_NO_REALTIME=1 QT_QPA_PLATFORM=xcb LP_NUM_THREADS=2 \
  xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c "$cores" "$root/bin/Orvel_server" "$show" > "$log" 2>&1 &
runner=$!
for _ in $(seq 1 300); do grep -q "Project opened: " "$log" && break; sleep 0.1; done
grep -q "Project opened: " "$log" || { echo "the demo did not open"; tail -20 "$log"; kill "$runner"; exit 1; }
pid=$(pgrep -f -n "$root/bin/Orvel_server")
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/task/$1/stat"; }
total() { local s=0; for t in /proc/$pid/task/*; do s=$((s + $(awk '{print $14 + $15}' "$t/stat"))); done; echo $s; }
# Each thread's name (the program names its own) and CPU ticks so far.
threads() { for t in /proc/$pid/task/*; do printf '%s\t%s\n' "$(tr ' ' _ <"$t/comm")" "$(awk '{print $14 + $15}' "$t/stat")"; done; }
measure() {
  local what="$1" t0 m0 p0 t1 m1 p1 before
  before=$(threads | sort)
  t0=$(date +%s%N); m0=$(cpu "$pid"); p0=$(total)
  sleep "$seconds"
  t1=$(date +%s%N); m1=$(cpu "$pid"); p1=$(total)
  local span=$(( (t1 - t0) / 1000000 ))
  awk -v w="$what" -v p=$((p1 - p0)) -v m=$((m1 - m0)) -v t="$ticks" -v s="$span" \
    'BEGIN{printf "%s: process %.1f %%, main thread %.1f %% of a core (%d ms)\n", w, p*100000/t/s, m*100000/t/s, s}'
  # By thread name, in hundredths of a percent of a core, the busiest first (the main
  # thread under the program's name; a thread that started meanwhile counts whole).
  join -t $'\t' <(echo "$before" | awk -F'\t' '{n[$1]+=$2} END{for(k in n) print k "\t" n[k]}' | sort) \
    <(threads | awk -F'\t' '{n[$1]+=$2} END{for(k in n) print k "\t" n[k]}' | sort) |
    awk -F'\t' -v t="$ticks" -v s="$span" '{d=$3-$2; if (d>0) printf "  %6.2f %%  %s\n", d*100000/t/s, $1}' | sort -rn
}
sleep 3
measure "stopped, output $output"
# Play through the program's own command port? The demo plays on a ".START" from the
# command line handed to the running instance.
HOME="$root/home" XDG_CONFIG_HOME="$root/home" XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp" QT_QPA_PLATFORM=offscreen \
  "$root/bin/Orvel_server" .START > /dev/null 2>&1 || true
sleep 2
measure "playing the demo, output $output"
kill -INT "$pid"
wait "$runner" || true
