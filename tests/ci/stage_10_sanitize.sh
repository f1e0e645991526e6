#!/usr/bin/env bash
# Sanitizers: the whole unit and end-to-end suite built with AddressSanitizer
# and UndefinedBehaviorSanitizer (g++, or $CXX) in build-asan and run through
# CTest, failing on any report; then valgrind's memcheck on a few runs of the
# plain door, failing on any error.
set -u
cd "$(dirname "$0")/../.."
root=$PWD
. tests/ci/test_data.sh
jobs=$(nproc 2>/dev/null || echo 2)
failed=0

# ---- AddressSanitizer and UndefinedBehaviorSanitizer -----------------------

# PARLIX.COM is 16-bit code that no sanitizer can run: the preset leaves it
# out, and the tests that run it in the emulator stay out below.
cmake --preset sanitize >/dev/null &&
    cmake --build --preset sanitize -j "$jobs" >/dev/null || {
    echo "sanitize: the build failed"
    exit 1
}

reports=$(mktemp -d /tmp/parlix-sanitize.XXXXXX)
trap 'rm -rf "$reports"' EXIT
# Tests run the door as an unprivileged user too: it must be able to report.
chmod 1777 "$reports"
# Every process writes its report to a file of its own, so one whose
# standard error a test throws away is still seen. libfaketime, which the tests
# preload, comes ahead of the sanitizer runtime, which is harmless here.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
# The alarm's pacing through a WAV file or a sound card is only about timing,
# which the sanitizers slow down; valgrind below still runs the WAV recorder.
(cd build-asan && ctest --output-on-failure -j "$jobs" -E '^e2e_test_dos_|^e2e_test_alarm_(wav|alsa|pace)') || failed=1
if compgen -G "$reports/*" >/dev/null; then
    echo "sanitize: reports:"
    for f in "$reports"/*; do
        echo "--- $f"
        head -60 "$f"
    done
    failed=1
fi
unset ASAN_OPTIONS UBSAN_OPTIONS

# ---- valgrind memcheck on the plain door -----------------------------------

if ! command -v valgrind >/dev/null 2>&1; then
    echo "sanitize: valgrind is not installed"
    exit 1
fi
cmake --preset memcheck >/dev/null &&
    cmake --build --preset memcheck -j "$jobs" >/dev/null || {
    echo "sanitize: the memcheck build failed"
    exit 1
}

memcheck_passed=0
memcheck_failed=0
# memcheck NAME STATUS LEVEL SETTINGS KEYS [ENV...]: one run through a pipe,
# on a fresh scratch board; SETTINGS "-" means none (a first run).
memcheck() {
    local name=$1 want=$2 level=$3 settings=$4 keys=$5
    shift 5
    local board
    board=$(mktemp -d /tmp/parlix-memcheck.XXXXXX)
    chain_txt "" "$board" "$level" >"$board/chain.txt"
    [ "$settings" = "-" ] || printf '%b' "$settings" >"$board/PARLIX.DAT"
    local status
    (cd "$board" && printf '%b' "$keys" |
        env PARLIX_SPEAKER=none "$@" timeout --kill-after=5 120 \
            valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
            --suppressions="$root/tests/ci/valgrind.supp" \
            --log-file="$board/memcheck.log" "$root/build-memcheck/parlix" >"$board/out.bin")
    status=$?
    if [ "$status" -eq "$want" ] && [ ! -s "$board/memcheck.log" ]; then
        echo "memcheck $name: ok"
        memcheck_passed=$((memcheck_passed + 1))
    else
        echo "memcheck $name: FAILED (status $status, expected $want)"
        cat "$board/memcheck.log"
        memcheck_failed=$((memcheck_failed + 1))
    fi
    rm -rf "$board"
}

# The passwords and the keyword of the build, typed in lower case.
real=$(build_setting build-memcheck PARLIX_REAL_PASSWORD) &&
    fake=$(build_setting build-memcheck PARLIX_FAKE_PASSWORD) &&
    keyword=$(build_setting build-memcheck PARLIX_EDITOR_KEYWORD) || exit 1
open="0\r\n2359\r\n0\r\n0\r\n\r\n$fake\r\nNobody home\r\n"
window="800\r\n2200\r\n10\r\n0\r\n$real\r\n$fake\r\nNobody home\r\n"
# After the window, on libfaketime's clock.
late_clock=(sh "$root/tests/faked_clock.sh" '@2024-01-01 23:30:00')
memcheck "page answered by a key" 0 20 "$open" 'Need help\ry\rx'
memcheck "first run, real password, hang-up in the alarm" 0 20 - "late\r${real,,}\ry\r"
memcheck "wrong password" 0 20 "$window" 'late\rnope\r' "${late_clock[@]}"
memcheck "refused by level" 1 5 "$window" 'late\r' "${late_clock[@]}"
memcheck "sysop editor saves" 0 255 "$window" "${keyword,,}"'\ra830\rb2200\rc10\rdy\rehello\rgBack soon\rq'
memcheck "alarm heard through a WAV file, ESC, then a key" 0 20 "$open" 'why\ry\r\033' \
    PARLIX_SPEAKER=wav:alarm.wav
echo "memcheck: $memcheck_passed passed, $memcheck_failed failed"
[ "$memcheck_failed" -eq 0 ] || failed=1

exit "$failed"
