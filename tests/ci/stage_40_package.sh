#!/usr/bin/env bash
# The Debian package: built with CPack in build-package, checked by lintian
# (any error, warning or informational tag fails), unpacked into a temporary
# root with dpkg -x, and checked there -- the installed door is hardened and
# stripped, pages once on the installed example drop file (a scratch copy
# whose lines 17 and 18 point at the scratch folder), the installed example
# notifier hears of it, the service and the manual name the installed
# programs, the links of the installed README and guides lead to files, and
# the installed manual page renders without a warning. Then both installs
# are tried and taken away again: the package with apt (as root, where no
# parlix package is installed already), and `cmake --install` into a scratch
# prefix with the uninstall target; each pages once, and leaves no file.
set -u
cd "$(dirname "$0")/../.." || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
. tests/ci/test_data.sh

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
# The first run's password of the build packaged.
real=$(build_setting build-package PARLIX_REAL_PASSWORD) || fail "the build's settings are missing"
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
programs=$root/usr/lib/parlix
for f in "$door" "$page" "$examples/chain.txt" "$programs/notify-file" "$programs/notify-wall" \
    "$programs/serve-tcp.sh" "$doc/README.md" "$doc/copyright" "$doc/changelog.Debian.gz" \
    "$root/usr/share/lintian/overrides/parlix"; do
    [ -e "$f" ] || fail "${f#"$root"} is not in the package"
done

# Every relative link of the installed README and guides leads to an
# installed file (the #anchor aside).
check_links() {
    local doc=$1 file links link
    for file in "$doc/README.md" "$doc"/docs/*.md; do
        links=$(grep -o '](\([^)#][^)]*\))' "$file" | sed 's/^](//; s/)$//; s/#.*//' | grep -v '^[a-z]*:')
        [ "$file" != "$doc/README.md" ] || [ -n "$links" ] || fail "found no links in the installed README"
        for link in $links; do
            [ -f "$(dirname "$file")/$link" ] ||
                fail "the installed ${file#"$doc/"} links to $link, which is not installed"
        done
    done
}
check_links "$doc"

# The service and the manual name the installed programs, never share/doc
# (minimal systems remove it).
check_paths() {
    local prefix=$1 root=$2 service command
    service=$root$prefix/share/doc/parlix/examples/parlix-telnet@.service
    command=$(grep '^ExecStart=' "$service") || fail "no ExecStart in the installed service"
    case $command in
    *share/doc*) fail "the installed service runs something from share/doc: $command" ;;
    *"\"$prefix/lib/parlix/parlix-telnet-node -d /var/lib/parlix -x $prefix/bin/parlix\"") ;;
    *) fail "the installed service does not name $prefix: $command" ;;
    esac
    [ -x "$root$prefix/lib/parlix/parlix-telnet-node" ] || fail "$prefix/lib/parlix/parlix-telnet-node is not installed"
    zcat "$root$prefix/share/man/man1/parlix.1.gz" | grep -q "$prefix/lib/parlix/notify" ||
        fail "the installed manual does not name $prefix/lib/parlix"
    if [ "$prefix" != /usr/local ] && zcat "$root$prefix/share/man/man1/parlix.1.gz" | grep -q /usr/local/; then
        fail "the manual installed under $prefix names /usr/local"
    fi
}
check_paths /usr "$root"

# The door as shipped: no symbols, bound at start-up, position-independent.
file -b "$door" | grep -q ', stripped' || fail "the installed door is not stripped: $(file -b "$door")"
readelf -d "$door" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "the installed door is not PIE with -z now"
readelf -lW "$door" | grep -q GNU_RELRO || fail "the installed door has no RELRO segment"
nm -D "$door" | grep -q '__stack_chk_fail' || fail "the installed door has no stack protector"

# One page on a scratch copy of the example drop file, with the example
# notifier. The first run's window asks for the password of the build's
# defaults.
page_once() {
    local door=$1 programs=$2 scratch=$3 status=0 out
    local sample=$programs/../../share/parlix/chain.template
    mkdir "$scratch" || fail "cannot make $scratch"
    chain_txt "$sample" "$scratch" > "$scratch/chain.txt"
    out=$(cd "$scratch" && printf 'From the package\r%s\ry\rx' "$real" |
        PARLIX_SPEAKER=none PARLIX_NOTIFY="$programs/notify-file" PARLIX_PAGE_FILE="$scratch/pages.log" \
            timeout 60 "$door" chain.txt | tr -d '\033') || status=$?
    [ "$status" -eq 0 ] || fail "$door ended with status $status"
    case $out in
    *"User Paging:"*"Reason for chat:"*"From the package"*"<==>"*) ;;
    *) fail "no paging screen from $door: $out" ;;
    esac
    grep -q "RE: From the package" "$scratch/SYSOP.LOG" || fail "no line in the sysop log"
    [ -s "$scratch/PARLIX.DAT" ] || fail "the first run wrote no PARLIX.DAT"
    # The notifier runs on its own; give it a moment.
    for _ in $(seq 50); do
        [ -s "$scratch/pages.log" ] && break
        sleep 0.1
    done
    grep -q "page from NIGHT OWL (Nora Example): From the package" "$scratch/pages.log" 2>/dev/null ||
        fail "the example notifier in $programs did not hear of the page"
}
# One telnet caller's node through the installed wrapper, on pipes: it makes
# the node's drop file from the installed sample and runs the door.
node_once() {
    local door=$1 programs=$2 board=$3 status=0
    mkdir "$board" || fail "cannot make $board"
    printf 'From the node\r%s\rn\r' "$real" |
        timeout 60 "$programs/parlix-telnet-node" -d "$board" -n "$board" -j "$board/notes" -x "$door" \
            PARLIX_SPEAKER=none > /dev/null 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "$programs/parlix-telnet-node ended with status $status: $(cat "$board/notes" 2>&1)"
    grep -q "RE: From the node" "$board/SYSOP.LOG" 2>/dev/null ||
        fail "no page through $programs/parlix-telnet-node: $(cat "$board/notes" 2>&1)"
}

# Nothing that runs needs share/doc, which minimal systems remove.
rm -rf "$root/usr/share/doc"
page_once "$door" "$root/usr/lib/parlix" "$work/node"
node_once "$door" "$root/usr/lib/parlix" "$work/board"

# The manual page, as installed, with every groff warning on.
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "PARLIX_NOTIFY" || fail "the manual page does not render"

echo "package: the installed door paged, the notifier heard it, the manual renders cleanly"

# ---- Installed for real, then removed ---------------------------------------

# Every file a list names is gone (directories aside: they are checked by
# name where they are the door's own).
none_left() {
    local where=$1 list=$2 f
    while IFS= read -r f; do
        [ -n "$f" ] || continue
        if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is left after $where"; fi
    done <<< "$list"
}

# The package, installed with apt, paging, and removed.
if [ "$(id -u)" -ne 0 ]; then
    echo "package: not root, so the package is not installed with apt"
elif dpkg-query -W -f='${Status}' parlix 2>/dev/null | grep -q 'ok installed'; then
    echo "package: a parlix package is installed here already: left alone, not installed with apt"
else
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
    apt_log=$work/apt.log
    apt-get install -y -o DPkg::Lock::Timeout=120 "$(realpath "$deb")" > "$apt_log" 2>&1 ||
        fail "apt-get install failed: $(tail -5 "$apt_log")"
    removed=0
    # However the checks end, the package does not stay on the machine.
    trap '[ "$removed" = 1 ] || apt-get remove -y -o DPkg::Lock::Timeout=120 parlix > /dev/null 2>&1; rm -rf "$work"' EXIT
    [ "$(command -v parlix)" = /usr/bin/parlix ] || fail "the installed package has no /usr/bin/parlix on the PATH"
    check_paths /usr ""
    page_once /usr/bin/parlix /usr/lib/parlix "$work/apt-node"
    node_once /usr/bin/parlix /usr/lib/parlix "$work/apt-board"
    apt-get remove -y -o DPkg::Lock::Timeout=120 parlix >> "$apt_log" 2>&1 ||
        fail "apt-get remove failed: $(tail -5 "$apt_log")"
    removed=1
    none_left "apt-get remove" "$files"
    for d in /usr/lib/parlix /usr/share/doc/parlix; do
        [ ! -e "$d" ] || fail "$d is left after apt-get remove"
    done
    echo "package: installed with apt, paged, removed: no file left"
fi

# cmake --install into a scratch prefix, paging, and the uninstall target.
prefix=$work/prefix
cmake --install build-package --prefix "$prefix" > "$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -5 "$work/install.log")"
[ ! -e "$prefix/share/lintian" ] || fail "a plain install laid down lintian's notes, which are the package's"
check_paths "$prefix" ""
page_once "$prefix/bin/parlix" "$prefix/lib/parlix" "$work/prefix-node"
node_once "$prefix/bin/parlix" "$prefix/lib/parlix" "$work/prefix-board"
cmake --build build-package --target uninstall > "$work/uninstall.log" 2>&1 ||
    fail "the uninstall target failed: $(tail -5 "$work/uninstall.log")"
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "left after the uninstall target: $left"
left=$(find "$prefix" -mindepth 1 -type d)
[ -z "$left" ] || fail "folders left empty after the uninstall target: $left"
# A folder below the prefix that holds something else stays.
cmake --install build-package --prefix "$prefix" > "$work/install.log" 2>&1 ||
    fail "cmake --install failed again: $(tail -5 "$work/install.log")"
: > "$prefix/bin/other-program"
cmake --build build-package --target uninstall > "$work/uninstall.log" 2>&1 ||
    fail "the second uninstall failed: $(tail -5 "$work/uninstall.log")"
left=$(find "$prefix" -mindepth 1 | sort)
[ "$left" = "$prefix/bin
$prefix/bin/other-program" ] || fail "the uninstall target touched a folder in use, or left others: $left"
echo "package: cmake --install into a scratch prefix, paged, uninstalled: no file left"
