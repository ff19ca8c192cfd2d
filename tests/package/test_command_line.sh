#!/usr/bin/env bash
# Every program of the build keeps the same command-line manners and has a
# manual page: -h and --help print the usage on standard output and exit 0
# (the console without a display, so without a window), --version prints
# "NAME VERSION" and exits 0, an unknown option or a stray argument prints
# one line and the usage hint on standard error and exits 2. Then the bash
# completion of zelmora-batch offers the options and the data folder's macros.
#   test_command_line.sh BUILD_SRC_DIR MAN_DIR VERSION COMPLETION_DIR
set -uo pipefail
programs_dir=$1 man_dir=$2 version=$3 completion_dir=$4

fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Every program an administrator may run: the privileged ICMP helper takes no
# arguments at all (it answers on its standard input only) and is not one.
mapfile -t programs < <(find "$programs_dir" -maxdepth 3 -type f -perm -u+x -name 'zelmora-*' \
    ! -name 'zelmora-icmp-helper' | sort)
[ ${#programs[@]} -ge 4 ] || bad "only ${#programs[@]} programs found under $programs_dir"

run() { # run OUT ERR ARGS...: no display of any kind, a settings folder of its own
    local out=$1 err=$2
    shift 2
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$tmp/config" \
        XDG_CONFIG_DIRS="$tmp/xdg" timeout 10 "$@" >"$out" 2>"$err" </dev/null
}

for exe in "${programs[@]}"; do
    name=$(basename "$exe")
    for help in --help -h; do
        run "$tmp/out" "$tmp/err" "$exe" "$help"
        rc=$?
        [ $rc = 0 ] || bad "$name $help: exit $rc, not 0 ($(head -c 300 "$tmp/err"))"
        head -1 "$tmp/out" | grep -q "^Usage: $name " || bad "$name $help: the usage does not start with 'Usage: $name'"
        grep -q -- '--version' "$tmp/out" || bad "$name $help: --version is not in the usage"
        [ ! -s "$tmp/err" ] || bad "$name $help: wrote to standard error: $(head -c 300 "$tmp/err")"
    done
    run "$tmp/out" "$tmp/err" "$exe" --version
    rc=$?
    [ $rc = 0 ] || bad "$name --version: exit $rc"
    [ "$(cat "$tmp/out")" = "$name $version" ] || bad "$name --version printed '$(head -c 200 "$tmp/out")'"
    for wrong in --no-such-option -Z; do
        run "$tmp/out" "$tmp/err" "$exe" "$wrong"
        rc=$?
        [ $rc = 2 ] || bad "$name $wrong: exit $rc, not 2"
        [ ! -s "$tmp/out" ] || bad "$name $wrong: wrote to standard output"
        [ "$(wc -l < "$tmp/err")" = 2 ] || bad "$name $wrong: $(wc -l < "$tmp/err") lines on standard error, not 2"
        head -1 "$tmp/err" | grep -q "^$name: .*${wrong##*-}" || bad "$name $wrong: first line '$(head -1 "$tmp/err")'"
        [ "$(sed -n 2p "$tmp/err")" = "Try '$name --help' for more information." ] ||
            bad "$name $wrong: no usage hint"
    done
    # A page of section 1 or 8, built for the package.
    ls "$man_dir/$name".[18].gz >/dev/null 2>&1 || bad "$name has no manual page in $man_dir"
done

# "--help" after "--" is an argument, not a request for help.
batch=$(printf '%s\n' "${programs[@]}" | grep '/zelmora-batch$')
if [ -n "$batch" ]; then
    run "$tmp/out" "$tmp/err" "$batch" -- --help
    [ $? = 2 ] && grep -q 'no such file' "$tmp/err" || bad "zelmora-batch -- --help: not taken as a file name"
fi

# Every page is well-formed: man reads it without a warning.
if command -v man >/dev/null; then
    for page in "$man_dir"/*.gz; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || bad "$(basename "$page"): $warnings"
    done
fi

# The completion of zelmora-batch, in bash with the completion library.
lib=/usr/share/bash-completion/bash_completion
if [ -r "$lib" ] && [ -n "$batch" ]; then
    mkdir -p "$tmp/data/MACRO" "$tmp/config/Zelmora" "$tmp/bin"
    : >"$tmp/data/MACRO/nightly.pac"
    : >"$tmp/data/MACRO/usb-off.pac"
    printf '[General]\nDirAdmin=%s\n' "$tmp/data" >"$tmp/config/Zelmora/Zelmora.conf"
    ln -s "$(readlink -f "$batch")" "$tmp/bin/zelmora-batch"
    complete_words() { # the completions of the words given, the last one being completed
        XDG_CONFIG_HOME="$tmp/config" PATH="$tmp/bin:$PATH" bash --norc -c '
            source "$1"; source "$2"; shift 2
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            _zelmora_batch zelmora-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort' bash "$lib" "$completion_dir/zelmora-batch" "$@"
    }
    got=$(complete_words zelmora-batch --macro '' | tr '\n' ' ')
    [ "$got" = "nightly usb-off " ] || bad "completion of --macro: '$got'"
    got=$(complete_words zelmora-batch --macro n | tr '\n' ' ')
    [ "$got" = "nightly " ] || bad "completion of --macro n: '$got'"
    got=$(complete_words zelmora-batch --pa | tr '\n' ' ')
    [ "$got" = "--parallel " ] || bad "completion of --pa: '$got'"
    got=$(complete_words zelmora-batch -- | tr '\n' ' ')
    for option in --macro --json --help --version; do
        [[ " $got " == *" $option "* ]] || bad "completion of --: $option missing ('$got')"
    done
else
    echo "no bash-completion library ($lib): the completion is not tried"
fi

[ $fail = 0 ] && echo "every program: --help, --version, exit 2 on a bad option, a manual page"
exit $fail
