#!/usr/bin/env bash
# What the open editor costs in the running application: the standalone on a dummy JACK server of its own,
# pink noise into its input, the editor at 1600 x 900 on a virtual display of its own. Prints the share of one
# core the whole process used and how many times a second the graph really painted.
#
# Usage: benchmarks/editor-cost/run.sh [build dir | application | LV2 bundle] [seconds]
#   EDITOR_COST_HOST=jalv               measures the LV2 editor inside jalv.gtk3 instead of the standalone (the
#                                      build dir's bundle, or the bundle given); the figures are then jalv's
#                                      whole process, host and plug-in together
#   EDITOR_COST_JALV_RATE=60            how often jalv runs its editor's events a second (its -r; unset, jalv picks:
#                                      about 30 on a virtual display), which bounds the editor's frame rate
#   EDITOR_COST_SNAPSHOT=file.png  also saves a picture of the window at the end
#   EDITOR_COST_PROFILE=perf.data  also records a call-graph profile of the measured stretch (perf record -g);
#                                  the figures of such a run include perf's own cost
#   EDITOR_COST_CALL_GRAPH=dwarf   how that profile walks the stack (perf record --call-graph; default fp, which
#                                  loses the callers in code built without frame pointers)
#   EDITOR_COST_POINTER=away       rests the mouse pointer off the window (default: over the middle of the graph,
#                                  where tooltips are watched for)
#   EDITOR_COST_HPF=300            starts the standalone with its high-pass on at that cut-off (default: the
#                                  default state, both filters off)
#   EDITOR_COST_REMOVED_SPECTRUM=on  starts with "Show Removed Spectrum" on (default: off); with EDITOR_COST_HPF,
#                                  run it off and on one after the other to see what the band costs
#
# The live spectrum never holds still; to compare two builds' pictures pixel by pixel, render a fixed one with
# the PelmaraEditorSnapshot target of each (build/benchmarks/PelmaraEditorSnapshot out.png) and compare those.
#
# Frames are counted with perf uprobes on FrequencyGraph::paint and ::timerCallback, so the product needs no
# counter of its own; that needs root (or the rights to add uprobes) and tracefs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
target="${1:-$root/build}"
seconds="${2:-20}"
warmup_seconds=3

host="${EDITOR_COST_HOST:-standalone}"
case "$host" in
    standalone | jalv) ;;
    *) echo "EDITOR_COST_HOST is standalone or jalv, not $host" >&2; exit 2 ;;
esac

if [ -z "${EDITOR_COST_INNER:-}" ]; then
    if [ "$host" = jalv ]; then
        app="$target"
        [[ "$app" == *.lv2 ]] || app="$target/Pelmara_artefacts/Release/LV2/PELMARA.lv2"
        [ -f "$app/libPELMARA.so" ] || { echo "no LV2 bundle at $app (scripts/build.sh Pelmara_LV2)" >&2; exit 1; }
        command -v jalv.gtk3 > /dev/null || { echo "jalv.gtk3 is missing (apt-get install jalv)" >&2; exit 1; }
        app="$(cd "$app" && pwd)"
    else
        if [ -d "$target" ]; then
            app="$target/Pelmara_artefacts/Release/Standalone/PELMARA"
        else
            app="$target"
        fi
        [ -x "$app" ] || { echo "no application at $app (build it with scripts/build.sh Pelmara_Standalone)" >&2; exit 1; }
        app="$(cd "$(dirname "$app")" && pwd)/$(basename "$app")"
    fi
    inner=(xvfb-run -a -s "-screen 0 1920x1080x24" env EDITOR_COST_INNER=1 bash "${BASH_SOURCE[0]}" "$app" "$seconds")

    # JACK keeps its servers' registry, shared memory and sockets in /dev/shm, and a server killed without
    # SIGTERM leaves its entries there (enough of them and no server starts). Where we may, the run gets a
    # /dev/shm of its own: nothing stale blocks it and nothing of it stays behind.
    if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2> /dev/null; then
        exec unshare --mount --propagation private \
            bash -c 'mount -t tmpfs -o size=256m,mode=1777 tmpfs /dev/shm && exec "$@"' editor-cost "${inner[@]}"
    fi
    exec "${inner[@]}"
fi

app="$target"
work="$(mktemp -d /tmp/pelmara-editor-cost.XXXXXX)"
server="pelmara-cost-$$"
probe_group="pelmara_editor_cost" # named here: perf makes its own group name from the file name's first word
paint_event="pelmara_paint_$$"
tick_event="pelmara_tick_$$"
jack_pid="" app_pid="" noise_pid="" probes_added=0 registry_existed=0
[ -e /dev/shm/jack-shm-registry ] && registry_existed=1

stop_process() # pid, seconds to wait before SIGKILL
{
    local pid="$1" patience="$2"
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 $((patience * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
}

cleanup()
{
    if [ "$probes_added" -eq 1 ]; then
        perf probe -q -d "$probe_group:$paint_event" -d "$probe_group:$tick_event" 2>/dev/null || true
    fi
    stop_process "$noise_pid" 5
    stop_process "$app_pid" 10
    stop_process "$jack_pid" 10 # SIGTERM lets the server remove its shared memory
    # JACK keeps a registry of all its servers in /dev/shm; it goes only if this run made it and no server is left.
    if [ "$registry_existed" -eq 0 ] && [ -e /dev/shm/jack-shm-registry ] && ! pgrep -x jackd > /dev/null; then
        rm -f /dev/shm/jack-shm-registry
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The helpers: a pink-noise JACK client and a window sizer.
cc -O2 -o "$work/PinkNoise" "$here/PinkNoise.c" $(pkg-config --cflags --libs jack)
cc -O2 -o "$work/WindowSize" "$here/WindowSize.c" -lX11
cc -O2 -o "$work/PointerTo" "$here/PointerTo.c" -lX11

# A scratch home whose settings open JACK with the input live (the wrapper mutes it by default).
export HOME="$work/home"
mkdir -p "$HOME/.config"
cat > "$HOME/.config/PELMARA.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

if [ -n "${EDITOR_COST_HPF:-}" ]; then
    # The state as the application keeps it: the processor's XML in the framework's binary block, in the
    # framework's own base-64 (its length, a dot, then six bits a character from the lowest up).
    state="$(python3 - "$EDITOR_COST_HPF" <<'PY'
import struct, sys
xml = ('<Parameters><PARAM id="hpf_enabled" value="1"/><PARAM id="hpf_freq" value="%s"/></Parameters>'
       % float(sys.argv[1])).encode() + b"\0"
block = struct.pack("<II", 0x21324356, len(xml)) + xml
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(block, "little")
print("%d.%s" % (len(block), "".join(table[(bits >> (6 * i)) & 63] for i in range(len(block) * 8 // 6 + 1))))
PY
)"
    sed -i "s|</PROPERTIES>|  <VALUE name=\"filterState\" val=\"$state\"/>\n</PROPERTIES>|" "$HOME/.config/PELMARA.settings"
fi

# The user settings beside the presets, in the scratch home.
unset XDG_DATA_HOME
if [ "${EDITOR_COST_REMOVED_SPECTRUM:-off}" = on ]; then
    mkdir -p "$HOME/.local/share/PELMARA"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="showRemovedSpectrum" val="1"/>\n</PROPERTIES>\n' \
        > "$HOME/.local/share/PELMARA/Settings.xml"
fi

export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
jackd --no-realtime -n "$server" -d dummy -r 48000 > "$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 1 100); do
    jack_lsp > /dev/null 2>&1 && break
    sleep 0.1
done
jack_lsp > /dev/null 2>&1 || { echo "jackd did not start:" >&2; cat "$work/jackd.log" >&2; exit 1; }

if [ "$host" = jalv ]; then
    # The bundle alone on the host's search path, under the JACK name the standalone has.
    mkdir -p "$work/lv2"
    ln -s "$app" "$work/lv2/PELMARA.lv2"
    probed="$app/libPELMARA.so"
    LV2_PATH="$work/lv2" jalv.gtk3 -x --jack-name PELMARA ${EDITOR_COST_JALV_RATE:+-r "$EDITOR_COST_JALV_RATE"} "https://tolvane-studio.example/plugins/pelmara" \
        > "$work/app.log" 2>&1 &
    input_ports=(audio_in_1 audio_in_2)
else
    probed="$app"
    "$app" > "$work/app.log" 2>&1 &
    input_ports=(in_1 in_2)
fi
app_pid=$!

window=""
for _ in $(seq 1 200); do
    window="$("$work/WindowSize" PELMARA 2>/dev/null || true)"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "the application ended:" >&2; cat "$work/app.log" >&2; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window named PELMARA" >&2; exit 1; }

# The editor opens at 800 x 450; whatever the window adds around it stays when it grows to 1600 x 900.
read -r window_id width height <<< "$window"
extra_w=$((width - 800)) extra_h=$((height - 450))
read -r window_id width height <<< "$("$work/WindowSize" PELMARA $((1600 + extra_w)) $((900 + extra_h)))"
echo "window $window_id: ${width} x ${height} (editor 1600 x 900 plus ${extra_w} x ${extra_h} around it)"

# The window sits at the screen's top left; the screen is 1920 x 1080.
if [ "${EDITOR_COST_POINTER:-over}" = away ]; then
    "$work/PointerTo" 1915 1075
    echo "mouse pointer: off the window"
else
    "$work/PointerTo" $((width / 2)) $((height / 3))
    echo "mouse pointer: over the graph"
fi

"$work/PinkNoise" PELMARA "${input_ports[@]}" > "$work/noise.log" 2>&1 &
noise_pid=$!
for _ in $(seq 1 100); do
    grep -q playing "$work/noise.log" && break
    sleep 0.1
done
grep -q playing "$work/noise.log" || { echo "pink noise never reached PELMARA:" >&2; cat "$work/noise.log" >&2; exit 1; }

if [ ! -e /sys/kernel/tracing/uprobe_events ] && [ ! -e /sys/kernel/debug/tracing/uprobe_events ]; then
    mount -t tracefs nodev /sys/kernel/tracing 2>/dev/null || true
fi
if perf probe -q --no-demangle -x "$probed" -a "$probe_group:$paint_event=_ZN7Tolvane14FrequencyGraph5paintERN4juce8GraphicsE" \
    && perf probe -q --no-demangle -x "$probed" -a "$probe_group:$tick_event=_ZN7Tolvane14FrequencyGraph13timerCallbackEv"; then
    probes_added=1
else
    echo "could not add uprobes (root and tracefs needed): frames will not be counted" >&2
fi

sleep "$warmup_seconds"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
# One line per thread: id, CPU ticks, times it went to sleep (its wake-ups), name.
thread_ticks()
{
    local task fields sleeps
    for task in /proc/"$app_pid"/task/*; do
        fields="$(sed 's/.*) //' "$task/stat" 2> /dev/null)" || continue # past the name, state is field 1
        sleeps="$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2> /dev/null)"
        echo "${task##*/} $(awk '{ print $12 + $13 }' <<< "$fields") ${sleeps:-0} $(cat "$task/comm" 2> /dev/null)"
    done
}
clock_ticks="$(getconf CLK_TCK)"
# The host's steal: time this virtual machine's processors were ready but the host ran something else. A busy
# host also slows what does run (shared caches and cores), so the figures below are comparable only between
# runs with about the same steal.
steal_and_total() { awk '/^cpu / { t = 0; for (i = 2; i <= NF; ++i) t += $i; print $9, t }' /proc/stat; }
# The processor's clock, from a moment of busy work just before and after the stretch: the host moves it (3.1
# to 3.7 GHz have been seen here) and the shares move with it. (Counting cycles in the application itself
# would make every switch of its threads save the counters, which on a virtual machine costs more than the
# work measured.)
processor_clock() { perf stat -x, -e cycles -e task-clock -- awk 'BEGIN { for (i = 0; i < 2e7; ++i) s += i }' \
    2>&1 > /dev/null | awk -F, '$3 == "cycles" && $7 == "GHz" { print $6 }'; }
clock_before="$(processor_clock || true)"
read -r start_steal start_total <<< "$(steal_and_total)"
thread_ticks > "$work/threads.start"
start_ticks="$(cpu_ticks)"
start_ns="$(date +%s%N)"

if [ "$probes_added" -eq 1 ]; then
    perf stat -o "$work/counts" -e "$probe_group:$paint_event" -e "$probe_group:$tick_event" \
        -p "$app_pid" -- sleep "$seconds" 2> /dev/null &
    counter_pid=$!
else
    sleep "$seconds" &
    counter_pid=$!
fi

if [ -n "${EDITOR_COST_PROFILE:-}" ]; then
    perf record -q --call-graph "${EDITOR_COST_CALL_GRAPH:-fp}" -o "$EDITOR_COST_PROFILE" -p "$app_pid" -- sleep "$seconds" 2> /dev/null &
    profile_pid=$!
    wait "$profile_pid" || true
fi
wait "$counter_pid" || true

end_ticks="$(cpu_ticks)"
thread_ticks > "$work/threads.end"
read -r end_steal end_total <<< "$(steal_and_total)"
end_ns="$(date +%s%N)"
clock_after="$(processor_clock || true)"
elapsed_s="$(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')"

# perf's own counting time: attaching the probes takes a moment of the stretch measured above.
count_of() { awk -v e="$1" 'index($0, e) { gsub(",", "", $1); print $1 }' "$work/counts" 2> /dev/null | head -n 1; }
counted_s="$(awk '/seconds time elapsed/ { print $1 }' "$work/counts" 2> /dev/null)"

echo "measured ${elapsed_s} s after ${warmup_seconds} s of warm-up, pink noise into the input, editor at 1600 x 900"
awk -v t=$((end_ticks - start_ticks)) -v hz="$clock_ticks" -v s="$elapsed_s" \
    'BEGIN { printf "CPU of the whole process:    %6.2f %% of one core\n", 100 * t / hz / s }'

# Each thread's share, busiest first (a thread that started inside the stretch counts from zero), and how
# often it woke: on a virtual machine every wake-up costs the thread tens of microseconds.
awk -v hz="$clock_ticks" -v s="$elapsed_s" '
    NR == FNR { start[$1] = $2; slept[$1] = $3; next }
    { name = $4; for (i = 5; i <= NF; ++i) name = name " " $i
      used = $2 - start[$1]; if (used > 0) printf "%.2f %.0f %s\n", 100 * used / hz / s, ($3 - slept[$1]) / s, name }' \
    "$work/threads.start" "$work/threads.end" | sort -rn \
    | awk '{ share = $1; wakes = $2; $1 = $2 = ""; sub (/^ +/, " ");
             printf "  thread%-22s %6.2f %% of one core, %4d wake-ups a second\n", $0, share, wakes }'

awk -v before="$clock_before" -v after="$clock_after" \
    'BEGIN { if (before != "" && after != "") printf "processor clock before, after: %s, %s GHz\n", before, after }'
awk -v s=$((end_steal - start_steal)) -v t=$((end_total - start_total)) \
    'BEGIN { printf "host steal during the run:   %6.2f %% of this machine'"'"'s processor time\n", (t > 0 ? 100 * s / t : 0) }'

if [ "$probes_added" -eq 1 ]; then
    awk -v p="$(count_of "$paint_event")" -v k="$(count_of "$tick_event")" -v s="${counted_s:-$elapsed_s}" \
        'BEGIN { printf "graph paints per second:     %6.2f\ngraph timer ticks per second: %5.2f\n", p / s, k / s }'
fi

if [ -n "${EDITOR_COST_SNAPSHOT:-}" ]; then
    import -window "$window_id" "$EDITOR_COST_SNAPSHOT"
    echo "snapshot: $EDITOR_COST_SNAPSHOT"
fi
