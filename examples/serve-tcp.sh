#!/bin/sh
# Serves the door on a TCP port the way a host hands a caller's line to a
# door: each connection gets a pseudo-terminal of its own (socat does the
# listening and the terminal), a drop file, and one run of parlix on it. A
# person can then page from another terminal with `telnet localhost 2323`.
#
# Usage: serve-tcp.sh [-p PORT] [-b ADDRESS] [-d DROPFILE] [-s PARLIX.DAT]
#                     [-k] [-r] [-x PARLIX]
#   -p PORT        port to listen on (default 2323)
#   -b ADDRESS     address to listen on (default 127.0.0.1, this machine
#                  only; 0.0.0.0 lets anyone who can reach the port page)
#   -d DROPFILE    run every connection on this drop file, as it is: its
#                  lines 17 and 18 say where the log and PARLIX.DAT are, and
#                  the door runs in the file's folder. Without -d, each
#                  connection gets a scratch folder with a copy of the sample
#                  drop file (chain.txt next to this script) whose lines 17
#                  and 18 point into it.
#   -s FILE        copy FILE into each scratch folder as its PARLIX.DAT
#                  (without it, the door's first run creates one)
#   -k             keep the scratch folders (their SYSOP.LOG and PARLIX.DAT);
#                  by default each is removed when its door ends
#   -r             a raw line: no telnet negotiation, for clients such as
#                  `socat -,rawer TCP:localhost:2323`
#   -x PARLIX      the door (default: $PARLIX, else build/parlix beside this
#                  folder, else parlix on the PATH)
#
# The door inherits this script's environment, so PARLIX_SPEAKER,
# PARLIX_IDLE_SECONDS and PARLIX_NOTIFY set here apply to every connection.
# A note per connection (its folder, the door's status) goes to standard
# error, never to the caller.
#
# Telnet: unless -r is given, the server asks the client to let it echo and
# to send keys one by one (IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD), as a
# host does, and throws away the client's answer before the door starts.
# Enter then arrives as CR NUL or CR LF; the door takes either as one Enter.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
me=$(basename "$0")

note() {
    printf '%s: %s\n' "$me" "$*" >&2
}

# ---- One connection: socat runs this on the connection's terminal ----------
serve_connection() {
    door=$PARLIX_SERVE_DOOR
    drop=$PARLIX_SERVE_DROP
    seed=$PARLIX_SERVE_SEED
    keep=$PARLIX_SERVE_KEEP
    telnet=$PARLIX_SERVE_TELNET
    unset PARLIX_SERVE_DOOR PARLIX_SERVE_DROP PARLIX_SERVE_SEED PARLIX_SERVE_KEEP PARLIX_SERVE_TELNET
    peer="${SOCAT_PEERADDR:-?}:${SOCAT_PEERPORT:-?}"

    # When the line drops, socat hangs up the terminal and sends this shell
    # SIGTERM. The door sees the hang-up and ends by itself; this shell waits
    # for it, to report and tidy up. (Caught, not ignored: the door and the
    # other programs run from here get the usual dispositions.)
    trap ':' HUP TERM

    if [ "$telnet" = 1 ]; then
        printf '\377\373\001\377\373\003'
        timeout --foreground 0.5 cat > /dev/null || true
    fi

    if [ -n "$drop" ]; then
        folder=$(dirname "$drop")
        note "connection from $peer on $drop"
        status=0
        (cd "$folder" && exec "$door" "$drop") || status=$?
        note "connection from $peer: the door ended with status $status"
        return 0
    fi

    folder=$(mktemp -d "${TMPDIR:-/tmp}/parlix-tcp.XXXXXX")
    if [ "$keep" != 1 ]; then
        trap 'rm -rf "$folder"' EXIT
    fi
    # Lines 17 and 18 (the log's folder and the data folder) point into the
    # scratch folder, with their trailing /; the rest is the sample's.
    awk -v dir="$folder/" 'BEGIN { ORS = "\r\n" }
        { sub(/\r$/, "") }
        NR == 17 || NR == 18 { print dir; next }
        { print }' "$here/chain.txt" > "$folder/chain.txt"
    if [ -n "$seed" ]; then
        cp "$seed" "$folder/PARLIX.DAT"
    fi
    note "connection from $peer in $folder"
    status=0
    (cd "$folder" && exec "$door" chain.txt) || status=$?
    note "connection from $peer: the door ended with status $status"
}

if [ "${1-}" = "--connection" ]; then
    serve_connection
    exit 0
fi

# ---- The server -------------------------------------------------------------
usage() {
    sed -n '7,25p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

absolute() {
    case $1 in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s/%s\n' "$(pwd)" "$1" ;;
    esac
}

port=2323
address=127.0.0.1
drop=
seed=
keep=0
telnet=1
door=${PARLIX:-}
while getopts p:b:d:s:krx: option; do
    case $option in
    p) port=$OPTARG ;;
    b) address=$OPTARG ;;
    d) drop=$(absolute "$OPTARG") ;;
    s) seed=$(absolute "$OPTARG") ;;
    k) keep=1 ;;
    r) telnet=0 ;;
    x) door=$(absolute "$OPTARG") ;;
    *) usage ;;
    esac
done
[ $# -ge "$OPTIND" ] && usage

if [ -z "$door" ]; then
    if [ -x "$here/../build/parlix" ]; then
        door=$(cd "$here/../build" && pwd)/parlix
    else
        door=$(command -v parlix || true)
    fi
fi
if [ -z "$door" ] || [ ! -x "$door" ]; then
    note "no door to run: build it, or give its path with -x"
    exit 1
fi
if ! command -v socat > /dev/null 2>&1; then
    note "socat is needed (Debian package socat)"
    exit 1
fi
if [ -n "$drop" ] && [ ! -r "$drop" ]; then
    note "cannot read the drop file $drop"
    exit 1
fi
if [ -z "$drop" ] && [ ! -r "$here/chain.txt" ]; then
    note "the sample drop file $here/chain.txt is missing"
    exit 1
fi
case $port in
'' | *[!0-9]*) usage ;;
esac

export PARLIX_SERVE_DOOR="$door" PARLIX_SERVE_DROP="$drop" PARLIX_SERVE_SEED="$seed"
export PARLIX_SERVE_KEEP="$keep" PARLIX_SERVE_TELNET="$telnet"
note "serving $door on $address port $port (Ctrl-C stops)"
# socat splits its EXEC command at spaces, so it is given this script by a
# name without any: socat runs in the script's folder.
cd "$here"
exec socat -t 0.2 "TCP-LISTEN:$port,bind=$address,reuseaddr,fork" \
    "EXEC:./$me --connection,pty,setsid,ctty,rawer"
