#!/usr/bin/env bash
# Builds the door and runs every test: the unit and end-to-end suite through
# CTest, then each extra stage under tests/ci/stage_*.sh (sanitizers,
# fuzzing, packaging...). Ends with each stage's time and one summary line.
#
# On a machine of PARLIX_SIDE_BY_SIDE cores or more (default 8) the stages
# that share nothing run side by side, each in its own build folder: the
# main suite, the build settings, the sanitizers, fuzzing, the layout and
# the fresh root (whose debootstrap so starts at once). The package stage
# installs the door system-wide for a moment, where the telnet examples
# would find it, so it runs after them, alone. Each stage's output goes to
# a file of its own and is printed whole when the stage ends. On fewer
# cores the stages run one after another in name order, the main suite
# first, as they print.
#
# PARLIX_STAGES=main runs the main suite alone (the fresh-root stage's run
# of the README's second command, whose other stages could not differ).
set -u
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
passed=0
failed=0
failures=""
times=""
started_all=$SECONDS

main_suite() {
    cmake --build --preset dev -j "$jobs" &&
        ctest --preset dev -j "$jobs"
}

# The stages, in name order: "main" and each tests/ci/stage_*.sh but those
# that come last (run alone after the others).
names=(main)
commands=(main_suite)
last_names=()
last_commands=()
if [ "${PARLIX_STAGES:-all}" != main ]; then
    for script in tests/ci/stage_*.sh; do
        [ -e "$script" ] || continue
        name=$(basename "$script" .sh)
        name=${name#stage_}
        case $name in
        *_package) last_names+=("$name") last_commands+=("bash $script") ;;
        *) names+=("$name") commands+=("bash $script") ;;
        esac
    done
fi

record() {  # NAME STATUS SECONDS
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures="$failures $1"
    fi
    times="$times$(printf '%-18s %5d s' "$1" "$3")\n"
}

# One stage in the foreground, its output as it comes.
stage() {
    local name=$1 command=$2
    echo "=== stage: $name"
    local started=$SECONDS
    $command
    record "$name" $? $((SECONDS - started))
}

# The main suite's configuration comes first: the fresh-root stage reads the
# development build's settings from it.
if ! cmake --preset dev; then
    record main 1 0
    names=()
    commands=()
fi

side_by_side=${PARLIX_SIDE_BY_SIDE:-8}
if [ "${#names[@]}" -gt 1 ] && [ "$jobs" -ge "$side_by_side" ]; then
    logs=$(mktemp -d /tmp/parlix-stages.XXXXXX)
    declare -A stage_of started_at
    for i in "${!names[@]}"; do
        ${commands[i]} > "$logs/${names[i]}.log" 2>&1 < /dev/null &
        stage_of[$!]=${names[i]}
        started_at[$!]=$SECONDS
    done
    echo "=== stages side by side: ${names[*]}"
    while [ "${#stage_of[@]}" -gt 0 ]; do
        wait -n -p pid
        status=$?
        [ -n "${pid:-}" ] && [ -n "${stage_of[$pid]:-}" ] || continue
        name=${stage_of[$pid]}
        took=$((SECONDS - started_at[$pid]))
        unset "stage_of[$pid]"
        echo "=== stage: $name ($took s, $([ "$status" -eq 0 ] && echo passed || echo FAILED))"
        cat "$logs/$name.log"
        record "$name" "$status" "$took"
    done
    rm -rf "$logs"
else
    for i in "${!names[@]}"; do stage "${names[i]}" "${commands[i]}"; done
fi
for i in "${!last_names[@]}"; do stage "${last_names[i]}" "${last_commands[i]}"; done

echo "=== stage times"
printf '%b' "$times"
printf '%-18s %5d s\n' total $((SECONDS - started_all))
[ -n "$failures" ] && echo "failed stages:$failures"
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
