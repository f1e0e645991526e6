#!/usr/bin/env sh
# Runs the door on a copy of the sample drop file in a scratch folder, so a
# person at a terminal can page as a caller would. The copy's log and data
# lines (17 and 18) point at the scratch folder; nothing is written into
# the repository, and the scratch folder is removed however the run ends.
# Usage: examples/try.sh [path-to-parlix]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ge 1 ]; then
    door=$1
    # The door runs inside the scratch folder: a relative path must still find it.
    case $door in
    /*) ;;
    */*) door=$PWD/$door ;;
    esac
else
    # The release build, which needs no test tools (CMakePresets.json).
    root=$(dirname "$here")
    (cd "$root" && cmake --preset release > /dev/null && cmake --build --preset release --target parlix -j 4 > /dev/null)
    door="$root/build-release/parlix"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/parlix-try.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# A signal ends the script through its exit, so the folder goes then too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
awk -v dir="$scratch/" 'BEGIN { ORS = "\r\n" }
    { sub(/\r$/, "") }
    NR == 17 || NR == 18 { print dir; next }
    { print }' "$here/chain.txt" > "$scratch/chain.txt"
echo "Scratch folder: $scratch (PARLIX.DAT and SYSOP.LOG land here, and go when the door ends)"
status=0
(cd "$scratch" && "$door") || status=$?
# The door leaves a caller's terminal in bright white, as a host expects;
# here the terminal is the sysop's own, so its normal colours come back.
[ -t 1 ] && printf '\033[0m'
echo
echo "The door ended with status $status."
