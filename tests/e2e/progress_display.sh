#!/usr/bin/env bash
# The progress display: shown on standard error while it is a terminal (a
# pseudo-terminal made by util-linux's script), erased before the summary
# line, and nothing of it in a pipe; standard output the same either way.
# Runs the chunks_of_one_study case of each program.
# Usage: progress_display.sh DASTREL QUORVEL
set -u
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
command -v script > /dev/null || { echo "script (util-linux) is missing"; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/progress.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

check() {  # check PROGRAM NAME DISPLAY_TEXT...
    local program=$1 name=$2
    shift 2
    local case_dir=$here/$name/chunks_of_one_study
    local work=$tmp/$name
    local args=() quoted=""
    mapfile -t args < "$case_dir/args"
    for a in "${args[@]}"; do quoted+=" $(printf '%q' "$a")"; done
    local run="$(printf '%q' "$program")$quoted"

    # Standard error on a terminal, standard output to a file.
    rm -rf "$work" && mkdir "$work" && cp -R "$case_dir/input/." "$work/"
    (cd "$work" && script -q -e -c "$run > stdout.txt" "$tmp/terminal" < /dev/null > /dev/null 2>&1) ||
        fail "$name under a terminal: exit status $?"
    cmp -s "$work/stdout.txt" "$case_dir/expected_stdout" || fail "$name: standard output differs under a terminal"
    for text in "$@"; do
        grep -qaF "$text" "$tmp/terminal" || fail "$name: no \"$text\" on the terminal"
    done
    # The summary starts a clean line: after the last carriage return that
    # erased the display, it stands alone.
    local summary
    summary=$(cat "$case_dir/expected_stderr")
    grep -a "Joined" "$tmp/terminal" | tr -d '\n' | sed 's/\r$//; s/.*\r//' | grep -qxF "$summary" ||
        fail "$name: the display is not erased before the summary line"

    # Both on one terminal: standard output's lines are all there.
    rm -rf "$work" && mkdir "$work" && cp -R "$case_dir/input/." "$work/"
    (cd "$work" && script -q -e -c "$run" "$tmp/shared" < /dev/null > /dev/null 2>&1) ||
        fail "$name on one terminal: exit status $?"
    while IFS= read -r line; do
        grep -qaF "$line" "$tmp/shared" || { fail "$name on one terminal: standard output line \"$line\" is missing"; break; }
    done < "$case_dir/expected_stdout"
    grep -qaF "$1" "$tmp/shared" || fail "$name on one terminal: no \"$1\""

    # Through a pipe: standard error is the summary alone.
    rm -rf "$work" && mkdir "$work" && cp -R "$case_dir/input/." "$work/"
    (cd "$work" && "$program" "${args[@]}" 2>&1 > stdout.txt < /dev/null | cat > "$tmp/piped")
    cmp -s "$tmp/piped" "$case_dir/expected_stderr" || {
        fail "$name: standard error through a pipe differs (expected, actual):"
        diff "$case_dir/expected_stderr" "$tmp/piped"
    }
    cmp -s "$work/stdout.txt" "$case_dir/expected_stdout" || fail "$name: standard output differs through a pipe"
}

check "$dastrel" dastrel "Reading chunks: 0 of 3" "Writing [out.hap]: 0 of 40 sites"
check "$quorvel" quorvel "Reading chunks: 0 of 3" "Writing [out.hap.gz]: 0 of 40 sites" "Writing [out.gen.gz]: 0 of 40 sites"
exit $failed
