#include "JoinScript.h"

namespace divaro {

namespace {

// The fixed part of the script; the values of the split come before it.
//
// It checks before it writes: every piece there (a test builtin, no process per
// piece), every size (wc on 256 pieces at a time), then, when a checksum tool is
// there, the manifest against the digest above and every piece against the
// manifest (one run of the tool). It joins 256 pieces per cat into a temporary
// file beside the pieces and renames it into place only when its size is right.
// Piece names are the prefix and a number of at least three digits, so they are
// counted out, never globbed; every name is passed as ./NAME, so none can be
// read as an option.
constexpr const char* ScriptBody = R"SH(
unset CDPATH
script_dir=.
case $0 in
*/*) script_dir=${0%/*} ;;
esac
[ -n "$script_dir" ] || script_dir=/
case $script_dir in
-*) script_dir=./$script_dir ;;
esac
cd "$script_dir" || exit 1

force=
usage() {
    printf 'Usage: sh %s [-f]\n  -f  replace an existing file named %s\n' "$quoted_script" "$target" >&2
    exit 2
}
case $# in
0) ;;
1) [ "x$1" = x-f ] || usage; force=1 ;;
*) usage ;;
esac

tmp=
fail() {
    printf '%s\n' "$@" "Nothing was written." >&2
    [ -z "$tmp" ] || rm -f "./$tmp"
    exit 1
}
exists() {
    [ -e "./$1" ] || [ -L "./$1" ]
}
# A piece missing, short or damaged: the recovery files beside it may rebuild it,
# with par2 repair (asked on a terminal, at once with -f), and the script starts again.
damaged() {
    [ -n "$recovery" ] && [ -f "./$recovery" ] || fail "$1"
    command -v par2 >/dev/null 2>&1 ||
        fail "$1" "The recovery files beside it can rebuild it: install par2 (Debian, Ubuntu: apt install par2), then run: par2 repair $quoted_recovery"
    [ -z "$DIVARO_REPAIRED" ] || fail "$1" "par2 repair did not rebuild it."
    repair=$force
    if [ -z "$repair" ] && [ -t 2 ] && (: </dev/tty) 2>/dev/null; then
        printf '%s\n' "$1" >&2
        printf '%s' "Rebuild it from the recovery files with par2 repair? [y/N] " >&2
        read -r answer </dev/tty || answer=
        case $answer in
        [yY]*) repair=1 ;;
        esac
    fi
    [ -n "$repair" ] || fail "$1" "To rebuild it from the recovery files, run: par2 repair $quoted_recovery"
    echo "Rebuilding it from the recovery files: par2 repair $quoted_recovery"
    par2 repair -q "./$recovery" >&2 || fail "$1" "par2 repair could not rebuild it."
    DIVARO_REPAIRED=1 exec sh "./$script" ${force:+-f}
}
piece() {
    case $1 in
    ?) p=${base}00$1 ;;
    ??) p=${base}0$1 ;;
    *) p=$base$1 ;;
    esac
}
# The next pieces from $n on, at most $batch, as words for eval: quoted ./NAME.
gather() {
    list=
    k=0
    while [ "$n" -le "$count" ] && [ "$k" -lt "$batch" ]; do
        case $n in
        ?) list="$list ${quoted_base}00$n" ;;
        ??) list="$list ${quoted_base}0$n" ;;
        *) list="$list $quoted_base$n" ;;
        esac
        n=$((n + 1))
        k=$((k + 1))
    done
}
planned() {
    if [ "$1" -eq "$count" ]; then want=$last; else want=$size; fi
}
batch=256

echo 'Created with Divaro.'
echo
if exists "$target"; then
    if [ -z "$force" ]; then
        printf '%s\n' "$target already exists here; it was left as it is." \
            "To replace it, run: sh $quoted_script -f" >&2
        exit 2
    fi
    [ ! -d "./$target" ] || fail "$target is a folder."
fi

n=1
while [ "$n" -le "$count" ]; do
    piece "$n"
    [ -f "./$p" ] || damaged "Piece $p is missing."
    n=$((n + 1))
done

n=1
while [ "$n" -le "$count" ]; do
    first=$n
    gather
    eval "set -- $list"
    sizes=$(wc -c "$@") || fail "The pieces could not be read."
    k=$first
    while read -r got rest; do
        [ "$k" -lt "$n" ] || break
        planned "$k"
        if [ "$got" != "$want" ]; then
            piece "$k"
            if [ "$got" -lt "$want" ]; then
                damaged "Piece $p is short: $got bytes, not $want."
            fi
            damaged "Piece $p is too long: $got bytes, not $want."
        fi
        k=$((k + 1))
    done <<END_OF_SIZES
$sizes
END_OF_SIZES
done

if [ -n "$manifest_digest" ]; then
    if command -v sha256sum >/dev/null 2>&1; then
        digest_of() { sha256sum "$@"; }
    elif command -v shasum >/dev/null 2>&1; then
        digest_of() { shasum -a 256 "$@"; }
    else
        digest_of() { return 127; }
        echo 'No sha256sum or shasum here: the sizes are checked, the checksums are not.'
    fi
    if digest_of </dev/null >/dev/null 2>&1; then
        [ -f "./$manifest" ] || fail "The checksum file $manifest is missing: copy it here with the pieces."
        got=$(digest_of <"./$manifest") || fail "The checksum file $manifest could not be read."
        [ "${got%% *}" = "$manifest_digest" ] ||
            fail "The checksum file $manifest is not the one written with these pieces."
        result=$(digest_of -c "./$manifest" 2>/dev/null)
        verdict=$?
        while IFS= read -r line; do
            case $line in
            '' | *': OK') ;;
            *) damaged "Piece ${line%: *} is damaged: its checksum does not match $manifest." ;;
            esac
        done <<END_OF_CHECKS
$result
END_OF_CHECKS
        [ "$verdict" -eq 0 ] || fail "The pieces do not match $manifest."
    fi
fi

echo 'Reading source files...'
tmp=${base}tmp
i=0
while exists "$tmp"; do
    i=$((i + 1))
    tmp=${base}tmp$i
done
if ! (set -C && : >"./$tmp") 2>/dev/null; then
    t=$tmp
    tmp=
    fail "A file cannot be created in this folder ($t)."
fi
trap 'rm -f "./$tmp"; exit 1' HUP INT TERM
n=1
while [ "$n" -le "$count" ]; do
    gather
    eval "set -- $list"
    cat "$@" >>"./$tmp" || fail "Writing $tmp failed (is the disk full?)."
done
got=$(wc -c <"./$tmp")
got=$((got + 0))
[ "$got" -eq "$total" ] || fail "The joined file is $got bytes, not $total: a piece changed meanwhile."
if [ -z "$force" ] && exists "$target"; then
    fail "$target appeared here meanwhile; it was left as it is."
fi
mv -f "./$tmp" "./$target" || fail "$tmp could not be renamed to $target."
trap - HUP INT TERM
echo
printf '%s\n' "Finished writing $target"
)SH";

}  // namespace

std::string JoinScriptText(const JoinPlan& plan, PathRule rule)
{
    const std::string base = NamePart(plan.outputBase, rule);
    const std::string script = NamePart(JoinScriptFileName(plan.outputBase), rule);
    // As a command to paste: read literally, and never as an option of sh.
    const std::string typedScript = script.starts_with('-') ? "./" + script : script;
    const std::int64_t total = (plan.pieceCount - 1) * plan.pieceSize + plan.lastPieceSize;
    std::string text =
        "#!/bin/sh\n"
        "# Created with Divaro. Checks the pieces beside this script and joins them\n"
        "# into the file they were split from.  Run: sh THIS-SCRIPT [-f]\n"
        "# (-f replaces an existing file of that name.)\n\n";
    text += "base=" + ShellQuoted(base) + "\n";
    text += "target=" + ShellQuoted(NamePart(plan.sourcePath, rule)) + "\n";
    text += "quoted_base=" + ShellQuoted(ShellQuoted("./" + base)) + "\n";
    text += "script=" + ShellQuoted(script) + "\n";
    text += "quoted_script=" + ShellQuoted(ShellQuoted(typedScript)) + "\n";
    text += "manifest=" + ShellQuoted(NamePart(ManifestFileName(plan.outputBase), rule)) + "\n";
    text += "manifest_digest=" + ShellQuoted(plan.manifestDigest) + "\n";
    const std::string recovery = plan.recovery ? NamePart(plan.outputBase, rule) + "par2" : "";
    text += "recovery=" + ShellQuoted(recovery) + "\n";
    text += "quoted_recovery=" + ShellQuoted(ShellQuoted(recovery.starts_with('-') ? "./" + recovery : recovery)) + "\n";
    text += "count=" + std::to_string(plan.pieceCount) + "\n";
    text += "size=" + std::to_string(plan.pieceSize) + "\n";
    text += "last=" + std::to_string(plan.lastPieceSize) + "\n";
    text += "total=" + std::to_string(total) + "\n";
    text += ScriptBody;
    return text;
}

}  // namespace divaro
