# Sourced by a case's setup.sh: old_outputs NAME... makes an earlier
# complete set of outputs, each holding "old NAME" (BGZF for a .gz name),
# which a failed run must leave as it was.
old_outputs() {
    local name
    for name in "$@"; do
        case "$name" in
            *.gz) printf 'old %s\n' "$name" | bgzip -c > "$name" ;;
            *) printf 'old %s\n' "$name" > "$name" ;;
        esac
    done
}
