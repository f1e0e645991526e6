#!/usr/bin/env bash
# A build with settings of its own: another keyword and other first-run
# passwords, as a board configures it, must pass the same tests. Builds in
# build-settings and runs the unit tests and the quick end-to-end tests
# (the WAV, DOSBox and picture tests stay out: the pictures are drawn with
# the default settings, and the others are slow).
set -u
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)

# The preset "settings" (CMakePresets.json) gives SWORDFISH, DECOY and mymenu.
cmake --preset settings >/dev/null &&
    cmake --build --preset settings -j "$jobs" >/dev/null || {
    echo "build settings: the build failed"
    exit 1
}

# The settings really are the build's: a first run writes SWORDFISH.
grep -q '"SWORDFISH"' build-settings/generated/build_settings.h &&
    grep -q '"MYMENU"' build-settings/generated/build_settings.h || {
    echo "build settings: build_settings.h does not carry the values given"
    exit 1
}

ctest --preset settings -j "$jobs"
