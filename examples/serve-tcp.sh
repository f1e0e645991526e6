#!/bin/sh
# Serves the door on a TCP port through a real telnet server, the way a board
# takes telnet callers: a private inetd (inetutils-inetd, in the foreground)
# listens on the port and starts the telnet server (inetutils-telnetd) for
# every connection; the telnet server negotiates with the caller's client,
# gives the caller a pseudo-terminal and runs parlix-telnet-node on it in
# place of login, which makes the node's drop file and runs the door. A
# person can then page from another terminal with `telnet localhost 2323`.
# No root is needed; nothing outside this server's own scratch folder is
# touched but the board folder given with -d.
#
# Usage: serve-tcp.sh [-p PORT] [-b ADDRESS] [-d DATA] [-s PARLIX.DAT]
#                     [-j NOTES] [-k] [-x PARLIX] [-c] [-h]
#   -p PORT        port to listen on (default 2323)
#   -b ADDRESS     address to listen on (default 127.0.0.1, this machine
#                  only; 0.0.0.0 lets anyone who can reach the port page)
#   -d DATA        the board's folder, shared by every connection: PARLIX.DAT
#                  (and PARLIX.CFG) is read there and SYSOP.LOG written
#                  there. Without -d, a scratch folder, removed when the
#                  server stops
#   -s FILE        copy FILE into the board's folder as its PARLIX.DAT before
#                  serving (without it, the door's first run creates one)
#   -j NOTES       append the note per connection (its node folder, the
#                  door's status) to this file instead of this script's
#                  standard error
#   -k             keep the node folders and the scratch board folder
#   -x PARLIX      the door (default: $PARLIX, else parlix on the PATH, else
#                  build-release/parlix, else build/parlix beside this folder)
#   -c             serve nothing: run `parlix --check` once as a connection's
#                  door would run it (the same node wrapper, drop file, board
#                  folder, PARLIX.CFG and empty environment; the line is this
#                  terminal), print its report and end with its status
#   -h             print this help
#
# The door's settings: the telnet server starts every connection with an
# empty environment, and a door takes no PARLIX_ setting from the caller.
# Every PARLIX_ variable set for this script (PARLIX_NOTIFY, PARLIX_MQTT_HOST,
# PARLIX_NOTIFY_LOG, PARLIX_PAUSE...) reaches every door through PARLIX.CFG
# in the board's folder, never through a command line (which every user
# can read with ps), so a value may hold spaces or a token. The script
# writes that file (its user's alone, mode 0600), with a first line saying
# it did, and removes it when it stops. A PARLIX.CFG of the sysop's in the
# board's folder (one without that first line) is used as it is and never
# touched; with PARLIX_ variables set as well, the script refuses to serve.
# A value may not hold a line end. Ctrl-C stops the server; doors already
# running go on to their end.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
me=$(basename "$0")

note() {
    printf '%s: %s\n' "$me" "$*" >&2
}

# The help: this file's comment from its usage on.
help() {
    sed -n '/^# Usage:/,/^[^#]/p' "$0" | sed -n 's/^# \{0,1\}//p'
}

usage() {
    help >&2
    exit 2
}

absolute() {
    case $1 in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s/%s\n' "$(pwd)" "$1" ;;
    esac
}

# The telnet server's command line for a connection goes through two rounds
# of splitting at spaces and quotes (inetd's, then the telnet server's) and
# one of % expansion: what goes into it must have none of those.
plain() {
    case $2 in
    *[[:space:]\"\'\\%]*)
        note "$1 cannot go on the telnet server's command line (it has a space, a quote, \\ or %): $2"
        exit 1
        ;;
    esac
}

find_program() {
    for candidate in "$@"; do
        if command -v "$candidate" > /dev/null 2>&1; then
            command -v "$candidate"
            return 0
        fi
        if [ -x "/usr/sbin/$candidate" ]; then
            printf '/usr/sbin/%s\n' "$candidate"
            return 0
        fi
    done
    return 1
}

port=2323
address=127.0.0.1
data=
seed=
notes=
keep=0
check=0
door=${PARLIX:-}
# getopts reports nothing itself (the leading colon): an unknown option or
# a missing value is told here, once.
while getopts :p:b:d:s:j:kx:ch option; do
    case $option in
    p) port=$OPTARG ;;
    b) address=$OPTARG ;;
    d) data=$(absolute "$OPTARG") ;;
    s) seed=$(absolute "$OPTARG") ;;
    j) notes=$(absolute "$OPTARG") ;;
    k) keep=1 ;;
    x) door=$(absolute "$OPTARG") ;;
    c) check=1 ;;
    h)
        help
        exit 0
        ;;
    :)
        note "-$OPTARG needs a value"
        usage
        ;;
    *)
        note "unknown option -$OPTARG"
        usage
        ;;
    esac
done
if [ $# -ge "$OPTIND" ]; then
    note "no words after the options are taken"
    usage
fi
case $port in
'' | *[!0-9]*) usage ;;
esac

if [ -z "$door" ]; then
    # An installed door first, then the builds the README's commands make.
    door=$(command -v parlix || true)
    for build in build-release build; do
        [ -n "$door" ] && break
        if [ -x "$here/../$build/parlix" ]; then
            door=$(cd "$here/../$build" && pwd)/parlix
        fi
    done
fi
if [ -z "$door" ] || [ ! -x "$door" ]; then
    note "no door to run: build one with"
    note "  cmake --preset release && cmake --build --preset release --target parlix"
    note "in $(cd "$here/.." && pwd), or give its path with -x"
    exit 1
fi
if [ "$check" = 0 ]; then
    inetd=$(find_program inetutils-inetd) || {
        note "inetutils-inetd is needed (Debian package inetutils-inetd)"
        exit 1
    }
    telnetd=$(find_program telnetd) || {
        note "telnetd is needed (Debian package inetutils-telnetd)"
        exit 1
    }
    if ! "$telnetd" --help 2>&1 | grep -q -e '--exec-login'; then
        note "$telnetd cannot run a program in place of login (-E): use inetutils-telnetd"
        exit 1
    fi
fi
if [ -n "$data" ] && [ ! -d "$data" ]; then
    note "$data is not a folder"
    exit 1
fi
if [ -n "$seed" ] && [ ! -r "$seed" ]; then
    note "cannot read $seed"
    exit 1
fi

plain "this script's folder" "$here"
plain "the door" "$door"
plain "the board folder" "$data"
plain "the notes file" "$notes"

# The PARLIX_ settings given this script, by name. Each goes into PARLIX.CFG
# as one NAME=value line, so none may hold a line end (nor the Ctrl-Z that
# ends the file).
settings=$(awk 'BEGIN { for (name in ENVIRON) if (name ~ /^PARLIX_[A-Za-z0-9_]+$/) print name }' | sort)
cr=$(printf '\r')
ctrl_z=$(printf '\032')
value=
for name in $settings; do
    eval "value=\${$name}"
    case $value in
    *"$cr"* | *"$ctrl_z"* | *'
'*)
        note "$name holds a line end (or a Ctrl-Z): it cannot go into PARLIX.CFG"
        exit 1
        ;;
    esac
done

# The first line of the PARLIX.CFG this script writes, and the process id
# in such a line of FILE (nothing for a file that is no such one, or a link).
written_by="# Written by serve-tcp.sh (process $$) from its environment; removed when it stops."
writer() {
    [ -f "$1" ] && [ ! -L "$1" ] || return 0
    sed -n '1s/^# Written by serve-tcp\.sh (process \([0-9][0-9]*\)) .*/\1/p' "$1" 2> /dev/null || true
}
config=
stale=0
if [ -n "$data" ]; then
    config=$data/PARLIX.CFG
    if [ -e "$config" ] || [ -L "$config" ]; then
        other=$(writer "$config")
        if [ -z "$other" ]; then
            if [ -n "$settings" ]; then
                # shellcheck disable=SC2086,SC2116 # the names, joined by spaces
                note "$config is the sysop's own, which this script leaves alone: put these settings into it, or unset them here: $(echo $settings)"
                exit 1
            fi
            note "the doors read the settings of $config"
        elif [ "$other" != $$ ] && tr '\000' ' ' < "/proc/$other/cmdline" 2> /dev/null | grep -q serve-tcp; then
            note "$config is that of another $me (process $other) serving this board folder"
            exit 1
        else
            stale=1 # left by a server that was killed
        fi
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/parlix-serve.XXXXXX")
inetd_pid=
tail_pid=
stop() {
    trap - EXIT INT TERM
    # Each gets a second TERM a moment later, in case the first came while
    # it was only just forked and could still lose it.
    if [ -n "$inetd_pid$tail_pid" ]; then
        kill $inetd_pid $tail_pid 2> /dev/null || true
        sleep 0.1
        kill $inetd_pid $tail_pid 2> /dev/null || true
    fi
    if [ -n "$config" ] && [ "$(writer "$config")" = $$ ]; then
        rm -f "$config"
    fi
    if [ "$keep" = 1 ]; then
        note "kept $work"
    else
        rm -rf "$work"
    fi
}
trap stop EXIT
trap 'exit 0' INT TERM

mkdir "$work/nodes"
if [ -z "$data" ]; then
    data=$work/board
    mkdir "$data"
fi
if [ -n "$seed" ]; then
    cp "$seed" "$data/PARLIX.DAT"
fi
if [ -n "$settings" ]; then
    # Whole or not at all, and its user's alone from the start.
    [ -n "$config" ] || config=$data/PARLIX.CFG
    new=$(mktemp "$data/.PARLIX.CFG.XXXXXX") || {
        note "cannot write in $data"
        exit 1
    }
    # shellcheck disable=SC2086 # the names are words
    if ! { printf '%s\n' "$written_by" &&
        awk 'BEGIN { for (i = 1; i < ARGC; i++) print ARGV[i] "=" ENVIRON[ARGV[i]] }' $settings; } > "$new" ||
        ! chmod 600 "$new" || ! mv -f "$new" "$config"; then
        rm -f "$new"
        note "cannot write $config"
        exit 1
    fi
elif [ "$stale" = 1 ]; then
    rm -f "$config"
fi
show_notes=0
if [ "$check" = 1 ]; then
    notes=$work/notes # a check is no connection to note
elif [ -z "$notes" ]; then
    notes=$work/notes
    : > "$notes"
    show_notes=1
fi

plain "the scratch folder" "$work"
node="$here/parlix-telnet-node -d $data -n $work/nodes -j $notes -x $door"
if [ "$keep" = 1 ]; then node="$node -k"; fi

if [ "$check" = 1 ]; then
    # The telnet server's command line, split into the same words, in the
    # environment a connection starts with: none, but for the terminal type
    # (and what else the caller's client sends, which the wrapper keeps from
    # the door's settings).
    status=0
    set -f
    # shellcheck disable=SC2086 # split as the telnet server splits it
    env -i ${TERM:+"TERM=$TERM"} $node -c || status=$?
    set +f
    exit "$status"
fi

# The line for inetd: where to listen, and what to run for each connection
# (as this user). -h: no host name before the door's banner.
printf '%s:%s stream tcp nowait %s %s telnetd -h -E "%s"\n' \
    "$address" "$port" "$(id -un)" "$telnetd" "$node" > "$work/inetd.conf"

if [ "$show_notes" = 1 ]; then
    # Ends by itself once this script has, if nothing else stops it.
    tail -n 0 -f --pid=$$ "$notes" >&2 &
    tail_pid=$!
fi
# -d keeps inetd in the foreground (and makes it note every connection in
# its log); -p keeps its pid file out of /run.
"$inetd" -d -p "$work/inetd.pid" "$work/inetd.conf" > "$work/inetd.log" 2>&1 &
inetd_pid=$!
tries=0
until grep -q -e '^registered' -e 'failed' "$work/inetd.log"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$inetd_pid" 2> /dev/null; then
        break
    fi
    sleep 0.05
done
if ! grep -q '^registered' "$work/inetd.log"; then
    note "inetd could not listen on $address port $port:"
    grep -v '^inetd: .*pid' "$work/inetd.log" >&2 || true
    exit 1
fi
note "serving $door on $address port $port, board folder $data (Ctrl-C stops)"
status=0
wait "$inetd_pid" || status=$?
inetd_pid=
note "inetd ended with status $status"
exit 1
