#!/usr/bin/env bash
# Checks what the built binaries link:
#   - the VST3 and the LV2 name no FLAC, Vorbis or Ogg library (only the application and the renderer read and
#     write compressed audio, and a plug-in that needs them loads only where those exact versions exist);
#   - pelmara-render holds none of the editor's classes (every class declared under source/ui);
#   - the signal-processing library refers to nothing of JUCE's GUI, events or processor modules.
#
#   linked-code-test.sh READELF NM UI_SOURCE_DIR VST3_SO LV2_SO RENDERER DSP_ARCHIVE
set -uo pipefail

readelf="$1" nm="$2" ui_dir="$3" vst3="$4" lv2="$5" renderer="$6" dsp="$7"
failed=0

fail() {
    echo "FAIL: $*"
    failed=1
}

for plugin in "$vst3" "$lv2"; do
    codecs="$("$readelf" -d "$plugin" | grep NEEDED | grep -iE 'flac|vorbis|ogg')"
    [ -z "$codecs" ] || fail "$(basename "$plugin") links an audio codec:"$'\n'"$codecs"
done

# The editor's classes, found from their definitions (not forward declarations) so that a new one is checked too.
mapfile -t classes < <(grep -rhE '^\s*(class|struct) +[A-Z][A-Za-z0-9_]*( +final)? *(:.*|\{.*)?$' --include='*.h' "$ui_dir" \
                       | awk '{ print $2 }' | sort -u)
[ "${#classes[@]}" -gt 5 ] || fail "found only ${#classes[@]} class declarations under $ui_dir"
pattern="(^|[^A-Za-z0-9_:~]|Tolvane::)($(IFS='|'; echo "${classes[*]}"))(::|[^A-Za-z0-9_]|$)"
editor_symbols="$("$nm" -C "$renderer" | grep -E "$pattern" | head -n 5)"
[ -z "$editor_symbols" ] || fail "pelmara-render holds editor code, for example:"$'\n'"$editor_symbols"

gui_references="$("$nm" -C --undefined-only "$dsp" \
                  | grep -E 'juce::(Component|Graphics|Image|MessageManager|AudioProcessor)\b' | head -n 5)"
[ -z "$gui_references" ] || fail "the dsp library uses JUCE's GUI or processor modules:"$'\n'"$gui_references"

[ "$failed" -eq 0 ] && echo "The plug-ins link no codec, the renderer no editor, the dsp library no GUI."
exit "$failed"
