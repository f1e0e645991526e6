#!/usr/bin/env bash
# Fuzzing: builds the four libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each from its seed corpus for a
# bounded time. Fails on a crash, a failed check, a sanitizer report, a
# leak, or an input that runs longer than the timeout (every run must end
# once its keys are used up). Prints the executions of each target. The
# targets run side by side where the machine has four cores or more.
#
# PARLIX_FUZZ_SECONDS sets the time per target (default 60).
set -u
cd "$(dirname "$0")/../.."
seconds=${PARLIX_FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)
build=build-fuzz

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed"
    exit 1
fi
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$jobs" >/dev/null || exit 1

work=$(mktemp -d /tmp/parlix-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

targets="dropfile settings line_editor request"

# One target for its time; its status lands in $work/TARGET.status.
fuzz() {
    local target=$1 corpus=$work/$1
    mkdir -p "$corpus"
    # The seeds are copied, so new inputs never land in the repository.
    cp tests/fuzz/corpus/$target/* "$corpus"/
    # The golden drop files are seeds too, copied from where they live.
    [ "$target" = dropfile ] && cp tests/data/dropfiles/* "$corpus"/
    local dict=()
    [ -f tests/fuzz/$target.dict ] && dict=(-dict=tests/fuzz/$target.dict)
    # The outer timeout only guards against libFuzzer itself hanging.
    timeout --kill-after=10 $((seconds + 60)) "$build/fuzz_$target" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$work/$target-" "$corpus" >"$work/$target.log" 2>&1
    echo $? > "$work/$target.status"
}

# Side by side where there is a core for each (the time is the same
# either way; the stage then takes one target's time, not four).
if [ "$jobs" -ge 4 ]; then
    for target in $targets; do fuzz "$target" & done
    wait
else
    for target in $targets; do fuzz "$target"; done
fi

passed=0
failed=0
for target in $targets; do
    log=$work/$target.log
    status=$(cat "$work/$target.status" 2>/dev/null || echo "?")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ "$status" = 0 ] && ! grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|check failed" "$log"; then
        echo "fuzz_$target: ${runs:-?} executions in ${seconds} s: ok"
        passed=$((passed + 1))
    else
        echo "fuzz_$target: FAILED (status $status) after ${runs:-?} executions"
        grep -E -A 30 "ERROR|runtime error|check failed|Test unit written" "$log" | head -60
        for artifact in "$work/$target"-*; do
            [ -e "$artifact" ] || continue
            echo "--- $(basename "$artifact") (base64):"
            base64 "$artifact" | head -40
        done
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
