#!/usr/bin/env bash
# Layout: every C++ file in the repository (*.cpp, *.h) must be as
# clang-format lays it out with the repository's .clang-format. Lists each
# file that differs, with the number of lines that would change, and fails
# if there is any. The DOS build's stand-ins for <cstddef> and <cstdint> are
# no code of ours to lay out. To lay the files out:
#
#   git ls-files -z '*.cpp' '*.h' ':(exclude,glob)**/dos/include/**' | xargs -0 clang-format -i
#
# Different clang-format releases lay out some lines differently; CI uses
# Debian's (clang-format 14 on bookworm).
set -u
cd "$(dirname "$0")/../.." || exit 1

if ! command -v clang-format >/dev/null 2>&1; then
    echo "format: clang-format is not installed"
    exit 1
fi
if ! files=$(git ls-files -- '*.cpp' '*.h' ':(exclude,glob)**/dos/include/**' 2>/dev/null); then
    echo "format: not a git checkout: the files to check come from git ls-files"
    exit 1
fi
[ -n "$files" ] || {
    echo "format: git ls-files found no C++ files"
    exit 1
}

checked=0
differ=0
while IFS= read -r file; do
    checked=$((checked + 1))
    report=$(clang-format --dry-run --Werror "$file" 2>&1) && continue
    differ=$((differ + 1))
    if ! printf '%s\n' "$report" | grep -q 'clang-format-violations'; then
        echo "format: clang-format failed on $file: $report"
        continue
    fi
    lines=$(clang-format "$file" | diff "$file" - | grep -c '^[<>]')
    echo "format: $file differs ($lines line$([ "$lines" = 1 ] || echo s))"
done <<<"$files"

echo "format: $checked files checked, $differ differ ($(clang-format --version | sed 's/^[^0-9]*//; s/ .*//'))"
[ "$differ" -eq 0 ]
