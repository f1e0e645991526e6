"""examples/notify-mqtt against a real broker: a mosquitto of the test's own
on a free loopback port, a subscriber started before the page, and the real
door paging with PARLIX_NOTIFY set to the example."""

import json
import os
import pwd
import shutil
import socket
import subprocess
import time
import unittest

import door
from screens import FAKE_PASSWORD as FAKE, REAL_PASSWORD as REAL, settings

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
NOTIFY_MQTT = os.path.join(EXAMPLES, "notify-mqtt")
SEARCH = os.environ.get("PATH", "/usr/bin:/bin") + os.pathsep + "/usr/sbin:/sbin"
TOOLS = {name: shutil.which(name, path=SEARCH)
         for name in ("mosquitto", "mosquitto_pub", "mosquitto_sub", "mosquitto_passwd")}
OPENSSL = shutil.which("openssl")


TOPIC = "parlix/page"
SUBSCRIBER = "parlix-test-subscriber"

# Caller text from the drop file, with a quote, a backslash, C0 and C1
# characters, a raw 0x9B and UTF-8; the reason is typed, so printable only.
ALIAS = b'NIGHT "OWL" \\ \x1b[5m'
REAL_NAME = b"Nora\x9b2J Zo\xc3\xab\xc2\x85\x7f"
REASON = b'Need "help" \\ now'
SENT = {"alias": 'NIGHT "OWL" \\ \x1b[5m', "real_name": "Nora\\x9B2J Zo\u00eb\u0085\x7f",
        "reason": 'Need "help" \\ now', "node": None}


def make_certificates(folder):
    """A CA of the test's own, and a certificate from it for the broker (as
    127.0.0.1) and one for the client. Returns {name: path}."""
    def path(name):
        return os.path.join(folder, name)

    def run(*args):
        subprocess.run([OPENSSL] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *new_key, "-keyout", path("ca.key"), "-out", path("ca.crt"), "-days", "2",
        "-subj", "/CN=Parlix test CA")
    with open(path("server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    for name, subject, ext in (("server", "/CN=127.0.0.1", ["-extfile", path("server.ext")]),
                               ("client", "/CN=sysop", [])):
        run("req", *new_key, "-keyout", path(name + ".key"), "-out", path(name + ".csr"), "-subj", subject)
        run("x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.crt"), "-CAkey", path("ca.key"),
            "-CAcreateserial", "-out", path(name + ".crt"), "-days", "2", *ext)
    return {name: path(name) for name in ("ca.crt", "server.crt", "server.key", "client.crt", "client.key")}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Broker:
    """A mosquitto on 127.0.0.1 with a configuration of its own, logging
    everything to a file; `stop` ends it, whatever state it is in."""

    def __init__(self, folder, users=None, listener=()):
        self.folder = folder
        self.log_path = os.path.join(folder, "broker.log")
        lines = ["allow_anonymous %s" % ("false" if users else "true"),
                 "log_dest stderr", "log_type all", "log_timestamp false", "persistence false",
                 # Run as root, it would switch to its own user, who cannot
                 # read the test's folder.
                 "user " + pwd.getpwuid(os.getuid()).pw_name]
        if users:
            passwords = os.path.join(folder, "passwords")
            for i, (user, password) in enumerate(users.items()):
                subprocess.run([TOOLS["mosquitto_passwd"]] + (["-c"] if i == 0 else []) +
                               ["-b", passwords, user, password], check=True, stdout=subprocess.DEVNULL)
            lines.append("password_file " + passwords)
        self.proc = None
        for _ in range(5):
            self.port = free_port()
            conf = os.path.join(folder, "broker.conf")
            with open(conf, "w") as f:
                f.write("\n".join(["listener %d 127.0.0.1" % self.port] + list(listener) + lines) + "\n")
            with open(self.log_path, "wb") as log:
                self.proc = subprocess.Popen([TOOLS["mosquitto"], "-c", conf], stdin=subprocess.DEVNULL,
                                             stdout=log, stderr=log)
            if self.wait_for(lambda text: "running" in text, timeout=5):
                return
            self.stop()  # most likely the port was taken meanwhile
        raise AssertionError("the broker did not start: %s" % self.log())

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def wait_for(self, ready, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if ready(self.log()):
                return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.02)
        return False

    def publishers(self, topic=TOPIC):
        """The clients that published on `topic`, in order."""
        return [line.split()[3] for line in self.log().splitlines()
                if line.startswith("Received PUBLISH from ") and "'%s'" % topic in line]

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


@unittest.skipUnless(all(TOOLS.values()), "mosquitto and mosquitto-clients are not installed")
class MqttNotifier(unittest.TestCase):
    def setUp(self):
        self.s = door.Scratch.for_test(self, settings=settings(real=REAL, fake=FAKE))
        self.s.write("chain.txt", door.drop_file(self.s.dir).encode()
                     .replace(b"NIGHT OWL", ALIAS, 1).replace(b"Nora Example", REAL_NAME, 1))
        # The sysop's home, without an options file of the client's unless
        # a test writes one.
        self.home = self.s.path("home")
        os.mkdir(self.home)

    def start_broker(self, **kwargs):
        broker = Broker(self.s.dir, **kwargs)
        self.addCleanup(broker.stop)
        return broker

    def subscribe(self, broker, count=1, wait=10, login=(), topic=TOPIC):
        """mosquitto_sub, subscribed before this returns."""
        sub = subprocess.Popen([TOOLS["mosquitto_sub"], "-h", "127.0.0.1", "-p", str(broker.port), "-t", topic,
                                "-i", SUBSCRIBER, "-C", str(count), "-W", str(wait)] + list(login),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        def stop():
            if sub.poll() is None:
                sub.kill()
            sub.communicate()
        self.addCleanup(stop)
        self.assertTrue(broker.wait_for(lambda text: "Sending SUBACK to " + SUBSCRIBER in text),
                        broker.log())
        return sub

    def page(self, broker, keys, **extra):
        env = door.door_env({"PARLIX_NOTIFY": NOTIFY_MQTT, "HOME": self.home,
                             "PARLIX_MQTT_HOST": "127.0.0.1", "PARLIX_MQTT_PORT": str(broker.port)})
        # This drop file names no node, whatever the test's own environment says.
        env.pop("PARLIX_NODE", None)
        env.pop("XDG_CONFIG_HOME", None)
        env.update(extra)
        proc = subprocess.run([door.DOOR], input=keys, cwd=self.s.dir, stdout=subprocess.PIPE, env=env,
                              timeout=30)
        self.assertEqual(proc.returncode, 0)
        self.assertIn(b"User Paging", proc.stdout)

    def received(self, sub, broker):
        """The one message the subscriber got, checked to be the only one."""
        out, _ = sub.communicate(timeout=20)
        self.assertEqual(sub.returncode, 0, "no message arrived: %s" % broker.log())
        # Once the notifier's client is gone, nothing else may follow.
        publisher = broker.publishers()[0]
        self.assertTrue(broker.wait_for(lambda text: "Client %s disconnected." % publisher in text))
        self.assertTrue(door.holds(lambda: len(broker.publishers()) == 1, 0.5), broker.log())
        message = self.message(out[:-1] if out.endswith(b"\n") else out)
        # The page's own id (no node here: "c" and the door's process id),
        # and the topic that answers it.
        self.assertRegex(message.pop("id"), r"^c[0-9]+$")
        self.assertRegex(message.pop("answer_topic"), r"^parlix/answer/c[0-9]+$")
        return message

    def message(self, payload):
        """The JSON in `payload`: valid UTF-8, with no control character and
        no C1 character raw."""
        text = payload.decode("utf-8")
        self.assertFalse([c for c in text if ord(c) < 0x20 or 0x7f <= ord(c) <= 0x9f], text)
        return json.loads(text)

    def test_one_message_per_page_with_its_fields(self):
        broker = self.start_broker()
        sub = self.subscribe(broker)
        self.page(broker, REASON + b"\r" + REAL + b"\ry\rx")
        self.assertEqual(self.received(sub, broker), SENT)

    def test_no_message_for_a_silent_page(self):
        broker = self.start_broker()
        sub = self.subscribe(broker, wait=3)
        self.page(broker, REASON + b"\r" + FAKE + b"\ry\rx")
        out, _ = sub.communicate(timeout=20)
        self.assertEqual(out, b"")
        self.assertNotEqual(sub.returncode, 0)
        self.assertEqual(broker.publishers(), [])

    def test_a_user_and_a_password_file(self):
        password = ' two  words, "quoted" \\ and # '
        broker = self.start_broker(users={"sysop": password, "watcher": "w"})
        with open(self.s.path("mqtt-password"), "w") as f:
            f.write(password + "\r\n")
        os.chmod(self.s.path("mqtt-password"), 0o600)
        # The sysop's own client options are kept: here, the client's name.
        os.makedirs(os.path.join(self.home, ".config"))
        with open(os.path.join(self.home, ".config", "mosquitto_pub"), "w") as f:
            f.write("# mine\n-i parlix-node-1")
        # A stand-in for the client on PATH writes down its command line
        # before handing over to the real one.
        bin_dir = self.s.path("bin")
        os.mkdir(bin_dir)
        with open(os.path.join(bin_dir, "mosquitto_pub"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\nexec "%s" "$@"\n'
                    % (self.s.path("command-line"), TOOLS["mosquitto_pub"]))
        os.chmod(os.path.join(bin_dir, "mosquitto_pub"), 0o755)
        path = bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        tmp = self.s.path("tmp")
        os.mkdir(tmp)

        sub = self.subscribe(broker, login=("-u", "watcher", "-P", "w"))
        self.page(broker, REASON + b"\r" + REAL + b"\ry\rx", PARLIX_MQTT_USER="sysop",
                  PARLIX_MQTT_PASSWORD_FILE=self.s.path("mqtt-password"), PATH=path, TMPDIR=tmp)
        self.assertEqual(self.received(sub, broker), SENT)
        self.assertEqual(broker.publishers(), ["parlix-node-1"])
        command_line = self.s.read("command-line").decode()
        self.assertIn("sysop", command_line)
        self.assertNotIn("two  words", command_line)
        # The private options file is gone with the notifier.
        self.assertEqual(os.listdir(tmp), [])

        # A wrong password: the broker turns the client away.
        with open(self.s.path("mqtt-password"), "w") as f:
            f.write("not it\n")
        sub = self.subscribe(broker, wait=3, login=("-u", "watcher", "-P", "w"))
        self.page(broker, REASON + b"\r" + REAL + b"\ry\rx", PARLIX_MQTT_USER="sysop",
                  PARLIX_MQTT_PASSWORD_FILE=self.s.path("mqtt-password"), PATH=path, TMPDIR=tmp)
        out, _ = sub.communicate(timeout=20)
        self.assertEqual(out, b"")
        self.assertEqual(broker.publishers(), ["parlix-node-1"])

        # A password file that is missing or empty: the notifier stops
        # before it starts the client, and leaves nothing behind.
        with open(self.s.path("empty-password"), "w") as f:
            f.write("\n")
        os.remove(self.s.path("command-line"))
        for password_file in (self.s.path("no-such-file"), self.s.path("empty-password")):
            with self.subTest(password_file):
                env = dict(os.environ, HOME=self.home, PATH=path, TMPDIR=tmp, PARLIX_MQTT_HOST="127.0.0.1",
                           PARLIX_MQTT_PORT=str(broker.port), PARLIX_MQTT_USER="sysop",
                           PARLIX_MQTT_PASSWORD_FILE=password_file)
                run = subprocess.run([NOTIFY_MQTT, "A", "B", "C"], env=env, timeout=20, stdin=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
                self.assertEqual(run.returncode, 1)
                self.assertIn(os.path.basename(password_file).encode(), run.stderr)
                self.assertFalse(self.s.exists("command-line"))
                self.assertEqual(os.listdir(tmp), [])

    @unittest.skipUnless(OPENSSL, "openssl is not installed")
    def test_tls_with_a_ca_file_and_a_client_certificate(self):
        certs = make_certificates(self.s.dir)
        broker = self.start_broker(listener=["cafile " + certs["ca.crt"], "certfile " + certs["server.crt"],
                                             "keyfile " + certs["server.key"], "require_certificate true"])
        tls = {"PARLIX_MQTT_CAFILE": certs["ca.crt"], "PARLIX_MQTT_CERT": certs["client.crt"],
               "PARLIX_MQTT_KEY": certs["client.key"]}
        sub = self.subscribe(broker, login=("--cafile", certs["ca.crt"], "--cert", certs["client.crt"],
                                            "--key", certs["client.key"]))
        self.page(broker, REASON + b"\r" + REAL + b"\ry\rx", **tls)
        self.assertEqual(self.received(sub, broker), SENT)

    def test_node_topic_and_text_run_directly(self):
        # The notifier run by hand, as a sysop tries it: each case's message
        # in turn on the sysop's topic.
        broker = self.start_broker()
        topic = "bbs/night owl/page"
        cases = [
            ({"PARLIX_NODE": "3"}, ["A", "B", "C"], {"alias": "A", "real_name": "B", "reason": "C", "node": 3}),
            ({"PARLIX_NODE": "3", "PARLIX_PAGE_ID": "3", "PARLIX_MQTT_ANSWER_TOPIC": "bbs/answer"}, ["A", "B", "C"],
             {"alias": "A", "real_name": "B", "reason": "C", "node": 3, "id": "3", "answer_topic": "bbs/answer/3"}),
            ({"PARLIX_PAGE_ID": "c42"}, ["A", "B", "C"], {"alias": "A", "real_name": "B", "reason": "C", "node": None,
                                                          "id": "c42", "answer_topic": "parlix/answer/c42"}),
            ({"PARLIX_NODE": "007"}, ["", "", ""], {"alias": "", "real_name": "", "reason": "", "node": 7}),
            ({"PARLIX_NODE": "0"}, ["a\nb", "\t", "\x01"], {"alias": "a\nb", "real_name": "\t",
                                                            "reason": "\x01", "node": 0}),
            ({"PARLIX_NODE": ""}, ["\U0001f600", "\u00a0", "x"], {"alias": "\U0001f600", "real_name": "\u00a0",
                                                                  "reason": "x", "node": None}),
            ({"PARLIX_NODE": "2\x1b"}, [b"\xff\xc0\xaf", b"\xed\xa0\x80", "\u009b"],
             {"alias": "\\xFF\\xC0\\xAF", "real_name": "\\xED\\xA0\\x80", "reason": "\u009b", "node": "2\x1b"}),
        ]
        sub = self.subscribe(broker, count=len(cases), topic=topic)
        for extra, args, _ in cases:
            env = dict(os.environ, HOME=self.home, PARLIX_MQTT_HOST="127.0.0.1",
                       PARLIX_MQTT_PORT=str(broker.port), PARLIX_MQTT_TOPIC=topic)
            for name in ("XDG_CONFIG_HOME", "PARLIX_NODE", "PARLIX_PAGE_ID", "PARLIX_MQTT_ANSWER_TOPIC"):
                env.pop(name, None)
            env.update(extra)
            subprocess.run([NOTIFY_MQTT] + args, env=env, check=True, timeout=20, stdin=subprocess.DEVNULL)
        out, _ = sub.communicate(timeout=20)
        self.assertEqual(sub.returncode, 0, broker.log())
        messages = [self.message(line) for line in out.split(b"\n")[:-1]]
        self.assertEqual(messages, [dict({"id": None, "answer_topic": None}, **wanted) for _, _, wanted in cases])


if __name__ == "__main__":
    unittest.main()
