#!/usr/bin/env bash
# Runs one end-to-end case: run_case.sh PROGRAM CASE_DIR [TOOLS_DIR]
#
# Case layout (CASE_DIR):
#   args             the program's arguments, one per line, used verbatim
#                    (no file: no arguments)
#   input/           files copied into a fresh work dir (optional)
#   setup.sh         run with bash in the work dir after the copy, to make
#                    compressed or broken inputs from readable ones (optional)
#   expected_stdout  standard output, byte for byte
#   expected_stderr  standard error, byte for byte (optional: not compared
#                    when absent)
#   expected_status  exit status (optional: 0 when absent)
#   expected/        every file the run must create, under the output's own
#                    name and relative path, holding its decompressed text
#                    (.gz and .bgz through gzip -dc, .bz2 through bzip2 -dc,
#                    .bcf and .BCF as the VCF text that TOOLS_DIR/vcf_check
#                    prints); the date
#                    of a "##...Command=...; Date=" header line is compared as
#                    "DATE". A .csi file stands for the index of the file it
#                    is named after: its content is not compared, but
#                    vcf_check must find that it answers region queries.
#                    A .bgen file holds the text that TOOLS_DIR/bgen_read
#                    prints of it (the reader checks its layout on the way);
#                    a .bgi file stands for the index of the BGEN file it is
#                    named after: its content is not compared, but its
#                    Variant rows (read with sqlite3) must be the blocks
#                    that bgen_read finds, offset and size, one for one, and
#                    its Metadata must hold the file's size and first bytes.
#                    With TOOLS_DIR (where tests/tools are built) every .gz
#                    and .bgz output must also be BGZF with its end-of-file
#                    block
#
# The program runs in the work dir, so relative names in args refer to it.
# Besides the files of expected/, the run must leave the work dir as setup.sh
# left it: no other file created, none removed.
set -u

if [ $# -ne 2 ] && [ $# -ne 3 ]; then
    echo "usage: $0 PROGRAM CASE_DIR [TOOLS_DIR]" >&2
    exit 2
fi
program=$1
case_dir=${2%/}
tools=${3:-}
bgzf_check=${tools:+$tools/bgzf_check}
vcf_check=${tools:+$tools/vcf_check}
bgen_read=${tools:+$tools/bgen_read}
[ -x "$program" ] || { echo "not an executable: $program" >&2; exit 2; }
[ -d "$case_dir" ] || { echo "no case dir: $case_dir" >&2; exit 2; }
[ -f "$case_dir/expected_stdout" ] || { echo "case without expected_stdout: $case_dir" >&2; exit 2; }
case "$program" in /*) ;; *) program=$PWD/$program ;; esac
case "$case_dir" in /*) ;; *) case_dir=$PWD/$case_dir ;; esac

tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX") || exit 2
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
work=$tmp/work
mkdir "$work"

if [ -d "$case_dir/input" ]; then
    cp -R "$case_dir/input/." "$work/" || exit 2
fi
if [ -f "$case_dir/setup.sh" ]; then
    (cd "$work" && bash "$case_dir/setup.sh") || { echo "setup.sh failed" >&2; exit 2; }
fi

args=()
if [ -f "$case_dir/args" ]; then
    mapfile -t args < "$case_dir/args"
fi

# Everything in the work dir before the run, files and directories alike.
listing() { (cd "$work" && find . -mindepth 1 | LC_ALL=C sort); }
listing > "$tmp/before"

(cd "$work" && exec "$program" "${args[@]}" > "$tmp/stdout" 2> "$tmp/stderr" < /dev/null)
status=$?

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

want_status=0
if [ -f "$case_dir/expected_status" ]; then
    read -r want_status < "$case_dir/expected_status"
fi
[ "$status" = "$want_status" ] || fail "exit status $status, expected $want_status"

# In a sanitized build a report fails the case whatever the exit status.
if grep -qaE 'ERROR: [A-Za-z]+Sanitizer|SUMMARY: [A-Za-z]+Sanitizer|: runtime error: ' "$tmp/stderr"; then
    fail "sanitizer report on standard error"
fi

if ! cmp -s "$case_dir/expected_stdout" "$tmp/stdout"; then
    fail "standard output differs (expected, actual):"
    diff "$case_dir/expected_stdout" "$tmp/stdout"
fi
if [ -f "$case_dir/expected_stderr" ] && ! cmp -s "$case_dir/expected_stderr" "$tmp/stderr"; then
    fail "standard error differs (expected, actual):"
    diff "$case_dir/expected_stderr" "$tmp/stderr"
fi

# Outputs, compared after decompression by their own extension.
expected_files=()
if [ -d "$case_dir/expected" ]; then
    while IFS= read -r -d '' f; do
        expected_files+=("${f#./}")
    done < <(cd "$case_dir/expected" && find . -type f -print0 | LC_ALL=C sort -z)
fi
for f in "${expected_files[@]}"; do
    out=$work/$f
    if [ ! -f "$out" ]; then
        fail "output $f was not created"
        continue
    fi
    case "$f" in
        *.gz|*.bgz) gzip -dc < "$out" > "$tmp/plain" 2> "$tmp/decode" || fail "output $f is not valid gzip: $(cat "$tmp/decode")"
              if [ -n "$bgzf_check" ] && ! "$bgzf_check" "$out" 2> "$tmp/decode"; then
                  fail "output $(cat "$tmp/decode")"
              fi ;;
        *.bz2) bzip2 -dc < "$out" > "$tmp/plain" 2> "$tmp/decode" || fail "output $f is not valid bzip2: $(cat "$tmp/decode")" ;;
        *.bcf|*.BCF) [ -n "$vcf_check" ] || { fail "no vcf_check to read $f"; continue; }
               "$vcf_check" "$out" > "$tmp/plain" 2> "$tmp/decode" || fail "output $f is not valid BCF: $(cat "$tmp/decode")" ;;
        *.csi) [ -n "$vcf_check" ] || { fail "no vcf_check to check $f"; continue; }
               "$vcf_check" --index "${out%.csi}" 2> "$tmp/decode" || fail "index $f: $(cat "$tmp/decode")"
               continue ;;
        *.bgen) [ -n "$bgen_read" ] || { fail "no bgen_read to read $f"; continue; }
                "$bgen_read" "$out" > "$tmp/plain" 2> "$tmp/decode" || fail "output $f is not valid BGEN: $(cat "$tmp/decode")" ;;
        *.bgi) [ -n "$bgen_read" ] || { fail "no bgen_read to check $f"; continue; }
               data=${out%.bgi}
               "$bgen_read" --blocks "$data" > "$tmp/blocks" 2> "$tmp/decode" || fail "index $f: $(cat "$tmp/decode")"
               sqlite3 -separator $'\t' "$out" "SELECT file_start_position, size_in_bytes, chromosome, position, rsid,
                   allele1, allele2 FROM Variant ORDER BY file_start_position" > "$tmp/rows" 2> "$tmp/decode" ||
                   fail "index $f: $(cat "$tmp/decode")"
               cmp -s "$tmp/blocks" "$tmp/rows" || { fail "index $f: rows differ from the blocks"; diff "$tmp/blocks" "$tmp/rows"; }
               [ "$(sqlite3 "$out" "SELECT file_size || ' ' || hex(first_1000_bytes) FROM Metadata")" = \
                 "$(stat -c %s "$data") $(head -c 1000 "$data" | od -An -tx1 | tr -d ' \n' | tr a-f A-F)" ] ||
                   fail "index $f: Metadata does not describe ${f%.bgi}"
               continue ;;
        *) cp "$out" "$tmp/plain" ;;
    esac
    sed -i 's/^\(##[A-Za-z_]*Command=.*; Date=\).*$/\1DATE/' "$tmp/plain"
    if ! cmp -s "$case_dir/expected/$f" "$tmp/plain"; then
        fail "output $f differs (expected, actual):"
        diff "$case_dir/expected/$f" "$tmp/plain"
    fi
done

# Nothing but the expected outputs may appear, and nothing may go.
{
    cat "$tmp/before"
    for f in "${expected_files[@]}"; do
        echo "./$f"
        d=$(dirname "$f")
        while [ "$d" != "." ]; do
            echo "./$d"
            d=$(dirname "$d")
        done
    done
} | LC_ALL=C sort -u > "$tmp/allowed"
listing > "$tmp/after"
if ! cmp -s "$tmp/allowed" "$tmp/after"; then
    fail "work dir content differs (expected, actual):"
    diff "$tmp/allowed" "$tmp/after"
fi

if [ "$failed" -ne 0 ]; then
    echo "--- standard output of the run:"
    cat "$tmp/stdout"
    echo "--- standard error of the run:"
    cat "$tmp/stderr"
    exit 1
fi
exit 0
