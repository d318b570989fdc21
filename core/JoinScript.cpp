#include "JoinScript.h"

#include <cstdint>

#include "JoinFormats.h"
#include "Messages.h"

namespace divaro {

namespace {

// The fixed part of the script; the values of the split come before it, and
// all of it is one { } block, so a copy cut short is a syntax error that runs
// nothing; `length` is the script's own size in bytes, checked first.
//
// It checks before it writes, in the join engine's order: every piece there as
// a plain file (a test builtin, no process per piece), every size (wc on 512
// pieces at a time), then, with the first SHA-256 tool that works, the manifest
// against the digest above and every piece against the manifest in order (512
// pieces per run of the tool). It joins 512 pieces per cat into a temporary file
// beside the pieces and gives it the target's name only when its size is right.
// Piece names are the prefix and a number of at least three digits, so they are
// counted out, never globbed; every name is passed as ./NAME, so none can be
// read as an option.
constexpr const char* ScriptBody = R"SH(
unset CDPATH
q="'"
# $1 as one word for a shell, in $shell_word.
shell_word() {
    rest=$1
    shell_word=
    while :; do
        case $rest in
        *"$q"*)
            head=${rest%%"$q"*}
            rest=${rest#*"$q"}
            shell_word=$shell_word$head"'\\''"
            ;;
        *)
            shell_word="'$shell_word$rest'"
            return
            ;;
        esac
    done
}
# This script by a path that works from the folder it was started in.
if [ -f "$0" ]; then
    shell_word "$0"
    case $0 in
    -*) shell_word "./$0" ;;
    esac
    shown_script=$shell_word
    got=$(wc -c <"$0") || got=0
    if [ "$((got + 0))" -ne "$length" ]; then
        printf '%s\n' "$0 is $((got + 0)) bytes, not $length: it was cut short or changed." \
            "Nothing was written." >&2
        exit 1
    fi
else
    shell_word "./$script"
    shown_script="$shell_word (in the pieces' folder)"
fi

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
    printf 'Usage: sh %s [-f]\n  -f  replace an existing file named %s, or join by size alone\n      where no SHA-256 tool is found\n' \
        "$shown_script" "$target" >&2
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
refuse() {
    printf '%s\n' "$1" "Nothing was written." >&2
    exit 2
}
exists() {
    [ -e "./$1" ] || [ -L "./$1" ]
}
plain_file() {
    [ -f "./$1" ] && [ ! -L "./$1" ]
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
batch=512

echo 'Created with Divaro.'
echo
if exists "$target"; then
    if [ -z "$force" ]; then
        printf '%s\n' "$target already exists here; it was left as it is." \
            "To replace it, run: sh $shown_script -f" >&2
        exit 2
    fi
    plain_file "$target" || refuse "$target is not a plain file; it was left as it is."
fi

n=1
while [ "$n" -le "$count" ]; do
    piece "$n"
    if [ -L "./$p" ]; then
        refuse "Piece $p is a symbolic link; pieces are read only as plain files."
    elif [ ! -f "./$p" ]; then
        exists "$p" && refuse "Piece $p is not a plain file."
        damaged "Piece $p is missing."
    fi
    n=$((n + 1))
done

# Without a manifest, a numbered file beside the set that is no piece of it
# (beyond the count, or numbered oddly) is named: the set may not be this one.
if [ -z "$manifest_digest" ]; then
    for f in ./"$base"[0-9][0-9][0-9]*; do
        exists "${f#./}" || continue
        f=${f#./}
        digits=${f#"$base"}
        case $digits in
        *[!0-9]*) continue ;;
        esac
        n=${digits#"${digits%%[!0]*}"}
        if [ "${#n}" -le "${#count}" ] && [ "${n:-0}" -ge 1 ] && [ "$n" -le "$count" ]; then
            piece "$n"
            [ "$p" != "$f" ] || continue
        fi
        fail "$f is not a piece of this set ($script records $count pieces); move it away and join again."
    done
fi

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

# A SHA-256 tool is one that gives the digest of nothing.
empty=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855
sums_right() {
    got=$("$@" </dev/null 2>/dev/null) && [ "${got%% *}" = "$empty" ]
}
by_size=
if [ -z "$manifest_digest" ]; then
    by_size='(no checksum file)'
elif sums_right sha256sum; then
    digest_of() { sha256sum "$@"; }
elif sums_right shasum -a 256; then
    digest_of() { shasum -a 256 "$@"; }
elif sums_right busybox sha256sum; then
    digest_of() { busybox sha256sum "$@"; }
elif sums_right openssl dgst -sha256 -r; then
    digest_of() { openssl dgst -sha256 -r "$@"; }
else
    echo 'No SHA-256 tool here (sha256sum, shasum, busybox or openssl): the pieces can be checked by size only.' >&2
    if [ -z "$force" ]; then
        if [ -t 0 ] && [ -t 2 ]; then
            printf 'Join them checked by size only? [y/n] ' >&2
            read -r answer || answer=
            case $answer in
            [yY]*) ;;
            *) refuse "The pieces were not joined." ;;
            esac
        else
            refuse "To join them checked by size only, run: sh $shown_script -f"
        fi
    fi
    by_size='(no SHA-256 tool)'
fi
if [ -z "$by_size" ]; then
    plain_file "$manifest" || fail "The checksum file $manifest is missing: copy it here with the pieces."
    got=$(digest_of <"./$manifest") || fail "The checksum file $manifest could not be read."
    [ "${got%% *}" = "$manifest_digest" ] ||
        fail "The checksum file $manifest is not the one written with these pieces."
    # Every piece's digest in order, 512 pieces per run of the tool, against the
    # manifest's lines after the first; a line at a time only to name a piece.
    want_all=$(sed 1d "./$manifest" | cut -c1-64) ||
        fail "The checksum file $manifest could not be read."
    got_all=
    n=1
    while [ "$n" -le "$count" ]; do
        gather
        eval "set -- $list"
        sums=$(digest_of "$@") || fail "The pieces could not be read."
        got_all="$got_all$sums
"
    done
    got_all=$(printf '%s' "$got_all" | cut -c1-64)
    if [ "$got_all" != "$want_all" ]; then
        k=1
        while IFS= read -r want <&3; do
            IFS= read -r got || got=
            [ "$got" = "$want" ] || break
            k=$((k + 1))
        done 3<<END_OF_WANT <<END_OF_GOT
$want_all
END_OF_WANT
$got_all
END_OF_GOT
        [ "$k" -le "$count" ] && [ -n "$got" ] || fail "The pieces could not be read."
        piece "$k"
        damaged "Piece $p is damaged: its checksum does not match $manifest."
    fi
fi

echo 'Reading source files...'
# The joined file's temporary name: never the target's nor a piece's (those are
# BASE and digits); made by mktemp, else proven free by creating it exclusively.
while :; do
    if t=$(mktemp "./${base}tmp.XXXXXX" 2>/dev/null); then
        t=${t#./}
        mask=$(umask)
        chmod "$(printf %o $((0666 & ~0$mask)))" "./$t" 2>/dev/null
    else
        t=
        i=0
        while [ -z "$t" ]; do
            t=${base}tmp.$i
            i=$((i + 1))
            if [ "$t" = "$target" ]; then
                t=
            elif ! (set -C && : >"./$t") 2>/dev/null; then
                exists "$t" || fail "A file cannot be created in this folder."
                t=
            fi
        done
    fi
    [ "$t" != "$target" ] && break
    rm -f "./$t"
done
tmp=$t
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

# The joined file takes the target's name without following what is there: a
# hard link or a rename that never replaces an entry; with -f a rename over a
# plain file alone (mv -T, so a folder is never entered).
if exists "$target"; then
    [ -n "$force" ] || fail "$target appeared here meanwhile; it was left as it is."
    plain_file "$target" || fail "$target is not a plain file now; it was left as it is."
    if ! mv -f -T "./$tmp" "./$target" 2>/dev/null; then
        plain_file "$target" && exists "$tmp" || fail "$tmp could not be renamed to $target."
        mv -f "./$tmp" "./$target" || fail "$tmp could not be renamed to $target."
    fi
elif ln -T "./$tmp" "./$target" 2>/dev/null; then
    rm -f "./$tmp"
elif exists "$target"; then
    fail "$target appeared here meanwhile; it was left as it is."
else
    mv -n -T "./$tmp" "./$target" 2>/dev/null ||
        { [ -d "./$target" ] || mv -n "./$tmp" "./$target"; } 2>/dev/null
    if exists "$tmp"; then
        exists "$target" && fail "$target appeared here meanwhile; it was left as it is."
        fail "$tmp could not be renamed to $target."
    fi
fi
tmp=
trap - HUP INT TERM
echo
printf '%s\n' "Finished writing $target"
if [ -n "$by_size" ]; then
    echo "Checked by size only $by_size."
    exit 3
fi
exit 0
}
)SH";

}  // namespace

std::string JoinScriptText(const JoinPlan& plan, PathRule rule)
{
    const std::string base = NamePart(plan.outputBase, rule);
    const std::string script = NamePart(JoinScriptFileName(plan.outputBase), rule);
    const std::int64_t total = (plan.pieceCount - 1) * plan.pieceSize + plan.lastPieceSize;
    std::string values;
    values += "base=" + ShellQuoted(base) + "\n";
    values += "target=" + ShellQuoted(NamePart(plan.sourcePath, rule)) + "\n";
    values += "quoted_base=" + ShellQuoted(ShellQuoted("./" + base)) + "\n";
    values += "script=" + ShellQuoted(script) + "\n";
    values += "manifest=" + ShellQuoted(NamePart(ManifestFileName(plan.outputBase), rule)) + "\n";
    values += "manifest_digest=" + ShellQuoted(plan.manifestDigest) + "\n";
    const std::string recovery = plan.recovery ? NamePart(JoinFileName(plan.outputBase, JoinRole::Recovery), rule) : "";
    values += "recovery=" + ShellQuoted(recovery) + "\n";
    values += "quoted_recovery=" +
              ShellQuoted(ShellQuoted(recovery.starts_with('-') ? "./" + recovery : recovery)) + "\n";
    values += "count=" + std::to_string(plan.pieceCount) + "\n";
    values += "size=" + std::to_string(plan.pieceSize) + "\n";
    values += "last=" + std::to_string(plan.lastPieceSize) + "\n";
    values += "total=" + std::to_string(total) + "\n";
    const std::string head =
        "#!/bin/sh\n"
        "{\n"
        "# Created with Divaro. Checks the pieces beside this script and joins them\n"
        "# into the file they were split from.  Run: sh THIS-SCRIPT [-f]\n"
        "# (-f replaces an existing file of that name, or joins by size alone where\n"
        "# no SHA-256 tool is found.)\n\n";
    // The length line counts its own digits: grow them until the sum holds.
    const std::size_t rest = head.size() + values.size() + std::string_view(ScriptBody).size() +
                             std::string_view("length=\n").size();
    std::size_t length = rest + 1;
    while (rest + std::to_string(length).size() != length)
        length = rest + std::to_string(length).size();
    return head + values + "length=" + std::to_string(length) + "\n" + ScriptBody;
}

std::optional<std::string> ScriptValue(const std::string& script, const std::string& name)
{
    const std::string start = "\n" + name + "=";
    const auto at = script.find(start);
    if (at == std::string::npos)
        return std::nullopt;
    std::string value;
    std::size_t i = at + start.size();
    // Quoted parts ('...'), an escaped quote (\') between them, or bare characters.
    while (i < script.size() && script[i] != '\n') {
        if (script[i] == '\'') {
            const auto close = script.find('\'', i + 1);
            if (close == std::string::npos)
                return std::nullopt;
            value += script.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (script[i] == '\\' && i + 1 < script.size()) {
            value += script[i + 1];
            i += 2;
        } else {
            value += script[i++];
        }
    }
    return value;
}

namespace {

std::optional<std::int64_t> Number(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 18 ||
        text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(*text);
}

}  // namespace

std::optional<ScriptRecord> ReadJoinScript(const std::string& text, std::string& fault)
{
    const auto length = Number(ScriptValue(text, "length"));
    if (!text.starts_with("#!/bin/sh\n{\n") || !length) {
        fault = Tr("JoinScript", "was not written by a split");
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(*length) != text.size() || !text.ends_with("\n}\n")) {
        fault = Arg(Tr("JoinScript", "is %1 bytes, not %2: it was cut short or changed"),
                    {std::to_string(text.size()), std::to_string(*length)});
        return std::nullopt;
    }
    ScriptRecord record;
    const auto count = Number(ScriptValue(text, "count"));
    const auto size = Number(ScriptValue(text, "size"));
    const auto last = Number(ScriptValue(text, "last"));
    const auto total = Number(ScriptValue(text, "total"));
    const auto target = ScriptValue(text, "target");
    const auto digest = ScriptValue(text, "manifest_digest");
    // The plan must add up: count - 1 whole pieces and a last one no longer.
    if (!count || !size || !last || !total || !target || !digest || *count < 1 || *size < 1 || *last < 1 ||
        *last > *size || *count - 1 > (INT64_MAX - *last) / *size ||
        (*count - 1) * *size + *last != *total) {
        fault = Tr("JoinScript", "records no plan of pieces that adds up");
        return std::nullopt;
    }
    record.target = *target;
    record.manifestDigest = *digest;
    record.pieceCount = *count;
    record.pieceSize = *size;
    record.lastPieceSize = *last;
    return record;
}

}  // namespace divaro
