#!/usr/bin/env bash
# The README's two set-up commands on a machine that has nothing yet: a
# minimal Debian root made with debootstrap, from the mirror this machine's
# apt already uses. The first command (build and run the door on the sample)
# runs there as root, where there is no sudo, and as a user who may use sudo;
# the second (install the test tools, build, run the main suite) as that user,
# after which nothing in the user's checkout may belong to root, and the
# user's own `cmake --build` and `ctest` must still work, and the telnet
# example, started as the network guide says, serves the door the first
# command built. Needs root (to make
# the root and mount into it); elsewhere it says so and passes.
set -u
cd "$(dirname "$0")/../.." || exit 1

say() { echo "fresh root: $*"; }
fail() {
    say "$*"
    exit 1
}

if [ "$(id -u)" -ne 0 ]; then
    say "skipped: making a Debian root needs root"
    exit 0
fi
command -v debootstrap > /dev/null || fail "debootstrap is not installed"

# The mirror and release this machine installs from, so the new root is the
# same Debian.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\).*/\2/p' /etc/apt/sources.list 2>/dev/null | grep -v security | head -n 1)
[ -n "$mirror" ] || fail "no Debian mirror in this machine's apt sources"
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "no release name in /etc/os-release"

root=$(mktemp -d /var/tmp/parlix-fresh.XXXXXX) || fail "no scratch folder"
chmod 755 "$root"  # it is the new root's /, which every user goes through
mounted=()
cleanup() {
    local m
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        m=${mounted[i]}
        umount -R "$m" 2> /dev/null || umount -R -l "$m" 2> /dev/null
    done
    # Never remove a folder something is still mounted in: that would reach
    # the machine's own /dev.
    if grep -q " $root/" /proc/mounts; then
        say "left $root in place: something is still mounted in it"
    else
        rm -rf "$root"
    fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

started=$(date +%s)
if ! debootstrap --variant=minbase "$release" "$root" "$mirror" > "$root.log" 2>&1; then
    tail -n 20 "$root.log"
    rm -f "$root.log"
    fail "debootstrap $release from the machine's mirror failed"
fi
rm -f "$root.log"
say "a minimal $release root in $(($(date +%s) - started)) s"

bind() {
    mount "$@" && mounted+=("${!#}")
}
bind -t proc proc "$root/proc" || fail "cannot mount /proc"
bind --rbind /dev "$root/dev" || fail "cannot mount /dev"
mount --make-rslave "$root/dev"
bind -t sysfs sysfs "$root/sys" || fail "cannot mount /sys"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2> /dev/null

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb LANG=C.UTF-8 "$@"
}

# The README's first command as written, without its comment.
first=$(sed -n '/^```sh$/,/^```$/p' README.md | sed -n 2p | sed 's/  *# .*$//')
second=$(sed -n '/^```sh$/,/^```$/p' README.md | sed -n 3p | sed 's/  *# .*$//')
case $first in *try.sh*) ;; *) fail "the README's first command is not where it was: $first" ;; esac
case $second in *.ci/run*) ;; *) fail "the README's second command is not where it was: $second" ;; esac

# A caller types a reason and gives the first run's password (the default
# build's, as the development build in build/ has it), then the input ends
# (a hang-up) during the alarm.
. tests/ci/test_data.sh
real=$(build_setting build PARLIX_REAL_PASSWORD) || fail "the development build's settings are missing"
keys="Need help\\r$real\\ry\\r"
check_first_run() {
    local who=$1 output=$2
    case $output in
    *"Parlix Request Version"*"User Paging:"*"The door ended with status 0."*) say "the first command paged, as $who" ;;
    *) printf '%s\n' "$output" | tail -n 30
       fail "the first command did not page as $who" ;;
    esac
}

git clone -q . "$root/root/parlix" || fail "cannot copy the checkout"
output=$(in_root /bin/sh -c "cd /root/parlix && export DEBIAN_FRONTEND=noninteractive && printf '$keys' | { $first; }" 2>&1)
check_first_run root "$output"

# The README's install and uninstall lines, as written, as root on a machine
# with no sudo yet: they must lay the door down under /usr/local and take
# all of it away again, folders the install made included.
build_line=$(grep -m 1 '^cmake --preset release && cmake --build --preset release$' README.md)
install_line=$(grep -m 1 'cmake --install build-release' README.md | sed 's/  *# .*$//')
uninstall_line=$(grep -m 1 'build-release --target uninstall' README.md | sed 's/  *# .*$//')
[ -n "$build_line" ] && [ -n "$install_line" ] && [ -n "$uninstall_line" ] ||
    fail "the README's install lines are not where they were"
before=$(in_root find /usr/local | sort)
in_root /bin/sh -c "cd /root/parlix && $build_line && $install_line" > "$root/install.log" 2>&1 ||
    fail "the README's install lines failed as root: $build_line; $install_line: $(tail -n 5 "$root/install.log")"
in_root test -x /usr/local/bin/parlix || fail "the README's install line laid down no /usr/local/bin/parlix"
in_root /bin/sh -c "cd /root/parlix && $uninstall_line" > "$root/uninstall.log" 2>&1 ||
    fail "the README's uninstall line failed as root: $uninstall_line: $(tail -n 5 "$root/uninstall.log")"
after=$(in_root find /usr/local | sort)
[ "$before" = "$after" ] || fail "the README's uninstall line left: $(printf '%s\n' "$after" | grep -vxF "$before")"
say "the README's install and uninstall lines worked as root without sudo, leaving nothing"

in_root /bin/sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y sudo git > /dev/null 2>&1' ||
    fail "cannot install sudo in the root"
in_root useradd -m -s /bin/bash sysop || fail "cannot add a user"
echo 'sysop ALL=(ALL) NOPASSWD:ALL' > "$root/etc/sudoers.d/sysop"
chmod 440 "$root/etc/sudoers.d/sysop"
git clone -q . "$root/home/sysop/parlix" || fail "cannot copy the checkout"
in_root chown -R sysop: /home/sysop/parlix
as_sysop() {
    in_root /usr/sbin/runuser -l sysop -c "cd parlix && $1"
}
output=$(as_sysop "printf '$keys' | { $first; }" 2>&1)
check_first_run "a user with sudo" "$output"

started=$(date +%s)
# Its installs run as written; of the stages after them only the main suite
# runs there (PARLIX_STAGES=main): the others are this machine's, and a new
# root could not change what they find.
if ! as_sysop "PARLIX_STAGES=main $second < /dev/null" > "$root/second.log" 2>&1; then
    grep -E "^(=== stage|stages:|failed stages)|FAIL|Failed" "$root/second.log" | tail -n 40
    fail "the second command failed as a user with sudo"
fi
tail -n 1 "$root/second.log" | sed 's/^/fresh root: /'
say "the second command passed as a user with sudo in $(($(date +%s) - started)) s"

# The telnet example as the network guide starts it, with no door named:
# it must find the one the first command built, and a caller must reach it.
cat > "$root/home/sysop/reach.py" << 'EOF_REACH'
# A telnet caller that refuses every option the server offers or asks for,
# which is all a server needs to go on to the door.
import os, signal, socket, subprocess, sys, time
IAC, DONT, DO, WONT, WILL = 255, 254, 253, 252, 251
with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
server = subprocess.Popen(["examples/serve-tcp.sh", "-p", str(port)], start_new_session=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
seen = b""
try:
    deadline = time.monotonic() + 30
    while b"Parlix Request Version" not in seen and time.monotonic() < deadline:
        try:
            c = socket.create_connection(("127.0.0.1", port), timeout=2)
        except OSError:
            time.sleep(0.2)
            continue
        with c:
            c.settimeout(1)
            pending = b""
            while b"Parlix Request Version" not in seen and time.monotonic() < deadline:
                try:
                    got = c.recv(4096)
                except socket.timeout:
                    continue
                if not got:
                    break
                pending += got
                while pending:
                    if pending[0] != IAC:
                        seen += pending[:1]
                        pending = pending[1:]
                    elif len(pending) < 3 and len(pending) >= 2 and pending[1] in (DO, DONT, WILL, WONT):
                        break  # the option byte is still to come
                    elif len(pending) >= 3 and pending[1] in (DO, DONT, WILL, WONT):
                        answer = WONT if pending[1] in (DO, DONT) else DONT
                        c.sendall(bytes([IAC, answer, pending[2]]))
                        pending = pending[3:]
                    elif len(pending) >= 2:
                        pending = pending[2:]
                    else:
                        break
finally:
    os.killpg(server.pid, signal.SIGTERM)
    server.wait(timeout=10)
sys.exit(0 if b"Parlix Request Version" in seen else 1)
EOF_REACH
in_root chown sysop: /home/sysop/reach.py
as_sysop "python3 ../reach.py" || fail "examples/serve-tcp.sh did not serve the door the README's first command built"
say "examples/serve-tcp.sh served the release build to a telnet caller"

owned=$(in_root find /home/sysop/parlix ! -user sysop -print -quit)
[ -z "$owned" ] || fail "the second command left files of another user in the checkout: $owned"
as_sysop "cmake --build --preset dev > /dev/null && ctest --preset dev -R '^core_includes$' > /dev/null" ||
    fail "the user cannot build and test in their checkout after the second command"
say "the checkout is the user's own, and builds and tests as theirs"
