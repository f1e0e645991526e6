#!/usr/bin/env bash
# The Debian package: built with CPack in build-package, checked by lintian
# (any error, warning or informational tag fails), unpacked into a temporary
# root with dpkg -x, and checked there -- the installed door is hardened and
# stripped, pages once on the installed example drop file (a scratch copy
# whose lines 17 and 18 point at the scratch folder), the installed example
# notifier hears of it, the installed README's links lead to files, and the
# installed manual page renders without a warning.
set -u
cd "$(dirname "$0")/../.." || exit 1
jobs=$(nproc 2>/dev/null || echo 2)

fail() {
    echo "package: $*"
    exit 1
}

if ! { cmake --preset package && cmake --build --preset package -j "$jobs"; } >/dev/null; then
    fail "the build failed"
fi
rm -f build-package/parlix_*.deb
if ! log=$(cd build-package && cpack -G DEB 2>&1); then
    fail "cpack failed: $log"
fi
debs=(build-package/parlix_*.deb)
deb=${debs[0]}
[ -e "$deb" ] || fail "no .deb was made: $log"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes," \
    "installed size $(dpkg-deb -f "$deb" Installed-Size) KiB, depends: $(dpkg-deb -f "$deb" Depends)"

# lintian, with the informational tags too. Its notice about running as
# root is no finding.
command -v lintian >/dev/null 2>&1 || fail "lintian is not installed"
lintian_status=0
tags=$(lintian -I --fail-on error,warning,info "$deb" 2>&1) || lintian_status=$?
tags=$(printf '%s\n' "$tags" | grep -v '^running with root privileges')
[ "$lintian_status" -eq 0 ] && [ -z "$tags" ] || fail "lintian (status $lintian_status): $tags"
echo "package: lintian -I reports nothing"

work=$(mktemp -d "${TMPDIR:-/tmp}/parlix-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
door=$root/usr/bin/parlix
examples=$root/usr/share/doc/parlix/examples
doc=$root/usr/share/doc/parlix
page=$root/usr/share/man/man1/parlix.1.gz
for f in "$door" "$page" "$examples/chain.txt" "$examples/notify-file" "$examples/notify-wall" \
    "$examples/serve-tcp.sh" "$doc/README.md" "$doc/copyright" "$doc/changelog.Debian.gz"; do
    [ -e "$f" ] || fail "${f#"$root"} is not in the package"
done

# Every relative link of the installed README leads to an installed file.
links=$(grep -o '](\([^)#][^)]*\))' "$doc/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:')
[ -n "$links" ] || fail "found no links in the installed README"
for link in $links; do
    [ -f "$doc/$link" ] || fail "the installed README links to $link, which is not in the package"
done

# The door as shipped: no symbols, bound at start-up, position-independent.
file -b "$door" | grep -q ', stripped' || fail "the installed door is not stripped: $(file -b "$door")"
readelf -d "$door" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "the installed door is not PIE with -z now"
readelf -lW "$door" | grep -q GNU_RELRO || fail "the installed door has no RELRO segment"
nm -D "$door" | grep -q '__stack_chk_fail' || fail "the installed door has no stack protector"

# One page on a scratch copy of the example drop file. The first run's window
# asks for the password of the build's defaults.
scratch=$work/node
mkdir "$scratch"
awk -v dir="$scratch/" 'BEGIN { ORS = "\r\n" }
    { sub(/\r$/, "") }
    NR == 17 || NR == 18 { print dir; next }
    { print }' "$examples/chain.txt" > "$scratch/chain.txt"
status=0
out=$(cd "$scratch" && printf 'From the package\rBRIM\ry\rx' |
    PARLIX_SPEAKER=none PARLIX_NOTIFY="$examples/notify-file" PARLIX_PAGE_FILE="$scratch/pages.log" \
        timeout 60 "$door" chain.txt | tr -d '\033') || status=$?
[ "$status" -eq 0 ] || fail "the installed door ended with status $status"
case $out in
*"User Paging:"*"Reason for chat:"*"From the package"*"<==>"*) ;;
*) fail "no paging screen: $out" ;;
esac
grep -q "RE: From the package" "$scratch/SYSOP.LOG" || fail "no line in the sysop log"
[ -s "$scratch/PARLIX.DAT" ] || fail "the first run wrote no PARLIX.DAT"
# The notifier runs on its own; give it a moment.
for _ in $(seq 50); do
    [ -s "$scratch/pages.log" ] && break
    sleep 0.1
done
grep -q "page from NIGHT OWL (Nora Example): From the package" "$scratch/pages.log" 2>/dev/null ||
    fail "the example notifier did not hear of the page"

# The manual page, as installed, with every groff warning on.
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "PARLIX_NOTIFY" || fail "the manual page does not render"

echo "package: the installed door paged, the notifier heard it, the manual renders cleanly"
