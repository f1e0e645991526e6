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
#                     [-j NOTES] [-k] [-x PARLIX]
#   -p PORT        port to listen on (default 2323)
#   -b ADDRESS     address to listen on (default 127.0.0.1, this machine
#                  only; 0.0.0.0 lets anyone who can reach the port page)
#   -d DATA        the board's folder, shared by every connection: PARLIX.DAT
#                  is read there and SYSOP.LOG written there. Without -d, a
#                  scratch folder, removed when the server stops
#   -s FILE        copy FILE into the board's folder as its PARLIX.DAT before
#                  serving (without it, the door's first run creates one)
#   -j NOTES       append the note per connection (its node folder, the
#                  door's status) to this file instead of this script's
#                  standard error
#   -k             keep the node folders and the scratch board folder
#   -x PARLIX      the door (default: $PARLIX, else parlix on the PATH, else
#                  build-release/parlix, else build/parlix beside this folder)
#
# The telnet server starts every connection with an empty environment; this
# script hands PARLIX_SPEAKER, PARLIX_IDLE_SECONDS, PARLIX_NOTIFY,
# PARLIX_PAUSE and PARLIX_CHAT_LOG, when they are set here, to every door. Ctrl-C stops the server; doors already
# running go on to their end.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
me=$(basename "$0")

note() {
    printf '%s: %s\n' "$me" "$*" >&2
}

usage() {
    sed -n '12,27p' "$0" | sed 's/^# \{0,1\}//' >&2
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
door=${PARLIX:-}
while getopts p:b:d:s:j:kx: option; do
    case $option in
    p) port=$OPTARG ;;
    b) address=$OPTARG ;;
    d) data=$(absolute "$OPTARG") ;;
    s) seed=$(absolute "$OPTARG") ;;
    j) notes=$(absolute "$OPTARG") ;;
    k) keep=1 ;;
    x) door=$(absolute "$OPTARG") ;;
    *) usage ;;
    esac
done
[ $# -ge "$OPTIND" ] && usage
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
show_notes=0
if [ -z "$notes" ]; then
    notes=$work/notes
    : > "$notes"
    show_notes=1
fi

plain "the scratch folder" "$work"
node="$here/parlix-telnet-node -d $data -n $work/nodes -j $notes -x $door"
if [ "$keep" = 1 ]; then node="$node -k"; fi
value=
for name in PARLIX_SPEAKER PARLIX_IDLE_SECONDS PARLIX_NOTIFY PARLIX_PAUSE PARLIX_CHAT_LOG; do
    eval "given=\${$name+1} value=\${$name-}"
    if [ -n "$given" ]; then
        plain "$name" "$value"
        node="$node $name=$value"
    fi
done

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
