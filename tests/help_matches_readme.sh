#!/usr/bin/env bash
# Checks that a program's --help text and its section of the README agree:
# help_matches_readme.sh PROGRAM README
#
# The section is "## NAME", NAME the program's file name. Compared are the
# synopsis (the help's "Usage:" lines against the section's first indented
# block, word by word) and the options: every option named on an option line
# of the help must have a row in the section's table and the reverse, each
# with the same default: "(default X)" in both, "(required)" in the help for
# "Required." in the table, or neither.
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 PROGRAM README" >&2
    exit 2
fi
program=$1
readme=$2
name=$(basename "$program")

help=$("$program" --help)
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: $name --help ended with status $status"; exit 1; }

section=$(awk -v head="## $name" '$0 == head { on = 1; next } on && /^## / { exit } on' "$readme")
[ -n "$section" ] || { echo "FAIL: no section \"## $name\" in $readme"; exit 1; }

# "NAME<TAB>DEFAULT" per option; DEFAULT is "required", "default X" or "-".
default_of() {
    local text=$1 required=$2
    if [[ $text =~ \(default\ ([^\)]*)\) ]]; then
        echo "default ${BASH_REMATCH[1]}"
    elif [[ $text == *"$required"* ]]; then
        echo required
    else
        echo -
    fi
}

help_options() {
    local line names desc n
    while IFS= read -r line; do
        # Option names, single spaces between words, then two or more spaces.
        [[ $line =~ ^\ \ (-[^ ]*( [^ ]+)*)\ \ +(.*)$ ]] || continue
        names=${BASH_REMATCH[1]}
        desc=${BASH_REMATCH[3]}
        for n in $(grep -oE -- '(^|[ ,])-{1,2}[a-z][a-z-]*' <<< "$names" | tr -d ' ,'); do
            printf '%s\t%s\n' "$n" "$(default_of "$desc" "(required)")"
        done
    done <<< "$help"
}

readme_options() {
    local line cell rest n
    while IFS= read -r line; do
        [[ $line =~ ^\|\ ([^|]*)\ \|(.*)$ ]] || continue
        cell=${BASH_REMATCH[1]}
        rest=${BASH_REMATCH[2]}
        for n in $(grep -oE -- '`-{1,2}[a-z][a-z-]*' <<< "$cell" | tr -d '`'); do
            printf '%s\t%s\n' "$n" "$(default_of "$rest" "Required.")"
        done
    done <<< "$section"
}

failed=0

help_synopsis=$(awk '/^Usage: / { on = 1; sub(/^Usage: /, "") } on && /^$/ { exit } on' <<< "$help" | tr -s ' \n' '\n\n' | grep -v '^$')
readme_synopsis=$(awk '/^    / { on = 1 } on && !/^    / { exit } on' <<< "$section" | tr -s ' \n' '\n\n' | grep -v '^$')
if [ -z "$help_synopsis" ] || [ "$help_synopsis" != "$readme_synopsis" ]; then
    echo "FAIL: synopsis differs (README, help):"
    diff <(echo "$readme_synopsis") <(echo "$help_synopsis")
    failed=1
fi

help_list=$(help_options | LC_ALL=C sort)
readme_list=$(readme_options | LC_ALL=C sort)
if ! grep -q '^--help' <<< "$help_list"; then
    echo "FAIL: no option lines found in the help text of $name"
    failed=1
fi
if [ "$help_list" != "$readme_list" ]; then
    echo "FAIL: options or defaults differ (README, help):"
    diff <(echo "$readme_list") <(echo "$help_list")
    failed=1
fi
exit $failed
