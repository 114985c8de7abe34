#!/usr/bin/env bash
# The real program opening a project of many cues on a display with the output window on:
# the time from the open's start to "Project opened" in its log, then the time a SIGINT
# takes to end it. Folders of its own; pinned to two cores.
#   bench/program/open_large_project.sh build/bin/Orvel_server [cues] [cores]
set -euo pipefail
program="$(realpath "$1")"
cues="${2:-20000}"
cores="${3:-2,3}"
root="$(mktemp -d)"
[[ -n "${KEEP_ROOT:-}" ]] || trap 'rm -rf "$root"' EXIT
echo "folder: $root"
mkdir -p "$root/bin/Configuration" "$root/home/.config" "$root/run" "$root/tmp" "$root/show"
chmod 700 "$root/run"
ln "$program" "$root/bin/Orvel_server" 2>/dev/null || cp "$program" "$root/bin/Orvel_server"
printf '[LumaGRID_Manager]\r\nEnabled=1\r\n' > "$root/bin/Configuration/Orvel_server.INI"
show="$root/show/Large.MOX_Project_ORVEL"
python3 - "$show" "$cues" <<'PY'
import sys
path, cues = sys.argv[1], int(sys.argv[2])
out = ["[MOX Meridon 2 Multitrack Project]", "Filetype=ORVEL server-Project ", "Version=4.97",
       "[ControlSettings]", "Enabled=1", "[LumaGRID_Manager]", "Enabled=1", "[Global_Settings]",
       "Length=%d" % ((cues + 10) * 10000000), "TrackCount=1", "TrackHeaderPanelWidth=160",
       "[TrackInfos_0]", "Type=TControlSpurControl", "Address=0", "Height=110",
       "[Project_Globals]", "CommandCount=%d" % cues]
# Each cue as the program saves it: every key of its row, the freeze-screen ones included.
for n in range(cues):
    out += ["[Command_%d]" % n, "Type=9", "CommandGUID=%d" % (n + 1), "Address=0",
            "StartTime=%d" % (n * 10000000), "Duration=0", "Action=0", "ID=%d" % (n + 1), "GotoID=",
            "OnJumpHereExecuteCommand=", "OnContinue_SyncToVideoEnd=1", "OnGotoFrom_SyncToVideoEnd=0",
            "FreezeScreenEnabledMode=1", "FreezeScreenTimeOutMS=-1", "FreezeScreenFadeDurationMS=-1",
            "FreezeScreenMode=0", "CommentLineCount=1", "CommentLine0=Cue %d" % (n + 1)]
open(path, "w", newline="").write("\r\n".join(out) + "\r\n")
PY
log="$root/program.log"
cd "$root"
HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp" \
  ORVEL_NO_REALTIME=1 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c "$cores" "$root/bin/Orvel_server" "$show" > "$log" 2>&1 &
runner=$!
ms() { date +%s%3N; }
started=$(ms)
until grep -q "Project opened: \|Project not opened: " "$log"; do
  sleep 0.05
  if ! kill -0 "$runner" 2>/dev/null; then echo "the program ended before the project opened"; cat "$log"; exit 1; fi
  if (( $(ms) - started > 120000 )); then echo "no open within 120 s"; kill "$runner"; exit 1; fi
done
# The open's own span, from the log's time stamps (HH:MM:SS.mmm): the first reading step of
# the file to the line that reports it open.
stamp() { grep -m1 "$1" "$log" | awk '{split($1,t,":"); printf "%d\n", ((t[1]*60+t[2])*60+t[3])*1000}'; }
first=$(stamp "Large.MOX_Project_ORVEL")
opened=$(stamp "Project opened: ")
boxes=$(grep -c "MessageBox\|Dialog:" "$log" || true)
echo "cues: $cues, cores: $cores"
echo "open: $(( opened - first )) ms (first log line naming the file to \"Project opened\")"
echo "log lines about boxes: $boxes"
sleep 2
pid=$(pgrep -f -n "$root/bin/Orvel_server" || true)
if [[ -n "$pid" ]]; then
  before=$(ms)
  kill -INT "$pid"
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
    if (( $(ms) - before > 30000 )); then echo "no end within 30 s of SIGINT"; kill -9 "$pid"; break; fi
  done
  echo "end after SIGINT: $(( $(ms) - before )) ms"
fi
wait "$runner" || true
