"""examples/answer-mqtt (and the chat-mqtt it starts) against a real
broker: a mosquitto of the test's own on a loopback port, real doors
paging, and messages published the way a sysop's phone would."""

import json
import os
import select
import signal
import subprocess
import time
import unittest

import door
from screens import OPEN_GATE
from test_notify_mqtt import EXAMPLES, TOOLS, Broker
from test_pages import Pager, node_drop, page_lines

ANSWER_MQTT = os.path.join(EXAMPLES, "answer-mqtt")


@unittest.skipUnless(os.path.exists(door.DOOR), "the door is not built")
@unittest.skipUnless(all(TOOLS.values()), "mosquitto and mosquitto-clients are not installed")
class AnswerMqtt(unittest.TestCase):
    def setUp(self):
        self.board = door.Scratch.for_test(self, settings=OPEN_GATE)
        self.broker = Broker(self.board.dir)
        self.addCleanup(self.broker.stop)

    def publish(self, topic, retain=False, message="answer"):
        body = ["-n"] if message is None else ["-m", message]
        subprocess.run([TOOLS["mosquitto_pub"], "-h", "127.0.0.1", "-p", str(self.broker.port), "-t", topic,
                        "-q", "1"] + body + (["-r"] if retain else []), check=True, timeout=20)

    def start_answerer(self, stderr=subprocess.DEVNULL):
        env = dict(os.environ, PARLIX=door.DOOR, PARLIX_ANSWER_DATA=self.board.dir, PARLIX_MQTT_HOST="127.0.0.1",
                   PARLIX_MQTT_PORT=str(self.broker.port), HOME=self.board.dir)
        env.pop("XDG_CONFIG_HOME", None)
        proc = subprocess.Popen([ANSWER_MQTT], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=stderr, start_new_session=True)

        def stop():
            if proc.poll() is None:
                os.killpg(proc.pid, 15)
            proc.wait()
        self.addCleanup(stop)
        self.assertTrue(self.broker.wait_for(lambda text: "Sending SUBACK to " in text), self.broker.log())
        return proc

    def test_a_message_answers_that_page_alone(self):
        three = Pager(node_drop(self.board, 3), self.board.dir)
        self.addCleanup(three.close)
        four = Pager(node_drop(self.board, 4), self.board.dir)
        self.addCleanup(four.close)
        # An old answer the broker kept is not one.
        self.publish("parlix/answer/3", retain=True)
        self.start_answerer()
        for topic in ("parlix/answer/03", "parlix/answer/3x", "parlix/answer/-3", "parlix/answer/c",
                      "parlix/answer/..", "parlix/answer/3/4", "parlix/answer/$(touch x)", "parlix/other/3"):
            self.publish(topic)
        # The malformed ones have gone by once a later message has been
        # delivered; none answered anything.
        self.publish("parlix/answer/99")
        self.assertTrue(self.broker.wait_for(lambda text: text.count("Sending PUBLISH to ") >= 8), self.broker.log())
        self.assertTrue(door.holds(lambda: three.proc.poll() is None and four.proc.poll() is None, 1.0))
        self.assertFalse(self.board.exists("x"))

        self.publish("parlix/answer/3")
        self.assertEqual(three.wait(timeout=20), 0)
        self.assertRegex(three.after_screen(), rb"^(<==>)+\x1b\[1;37m$")
        self.assertIsNone(four.proc.poll())
        self.assertEqual([line[0] for line in page_lines(self.board.dir)], ["4"])

    def test_it_says_when_it_listens_and_publishes_what_each_answer_did(self):
        three = Pager(node_drop(self.board, 3), self.board.dir)
        self.addCleanup(three.close)
        four = Pager(node_drop(self.board, 4), self.board.dir)
        self.addCleanup(four.close)
        results = subprocess.Popen([TOOLS["mosquitto_sub"], "-h", "127.0.0.1", "-p", str(self.broker.port), "-t",
                                    "parlix/answer/+/result", "-q", "1", "-C", "3", "-F", "%t %p"],
                                   stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: results.poll() is None and results.kill())
        self.assertTrue(self.broker.wait_for(lambda text: "Sending SUBACK to " in text), self.broker.log())
        answerer = self.start_answerer(stderr=subprocess.PIPE)
        said = b""
        deadline = time.monotonic() + 60
        while b"\n" not in said and time.monotonic() < deadline:
            if select.select([answerer.stderr], [], [], 1)[0]:
                said += os.read(answerer.stderr.fileno(), 4096)
        self.assertEqual(said, b"answer-mqtt: listening on parlix/answer/ID (ID a page's id); results on "
                               b"parlix/answer/ID/result\n")
        # An empty message answers, as any other does.
        self.publish("parlix/answer/3", message=None)
        self.assertEqual(three.wait(timeout=20), 0)
        self.publish("parlix/answer/7")
        # A door that does not take the answer in time (stopped here).
        os.kill(four.proc.pid, signal.SIGSTOP)
        try:
            self.publish("parlix/answer/4")
            out, _ = results.communicate(timeout=60)
        finally:
            os.kill(four.proc.pid, signal.SIGCONT)
        got = [line.split(" ", 1) for line in out.decode().splitlines()]
        self.assertEqual([topic for topic, _ in got],
                         ["parlix/answer/3/result", "parlix/answer/7/result", "parlix/answer/4/result"])
        answers = [json.loads(body) for _, body in got]
        self.assertEqual([(a["id"], a["result"]) for a in answers],
                         [("3", "answered"), ("7", "no such page"), ("4", "did not acknowledge")])
        self.assertEqual(answers[0]["message"], "answered page 3")
        self.assertIn("did not acknowledge the answer within 5 seconds", answers[2]["message"])

    def test_a_chat_message_starts_a_chat_with_that_caller_alone(self):
        three = Pager(node_drop(self.board, 3), self.board.dir)
        self.addCleanup(three.close)
        four = Pager(node_drop(self.board, 4), self.board.dir)
        self.addCleanup(four.close)
        self.start_answerer()
        # The sysop's phone listens to the caller's lines of page 3.
        phone = subprocess.Popen([TOOLS["mosquitto_sub"], "-h", "127.0.0.1", "-p", str(self.broker.port), "-t",
                                  "parlix/chat/3/from-caller", "-q", "1", "-C", "1"], stdout=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: phone.poll() is None and phone.kill())
        self.assertTrue(self.broker.wait_for(lambda text: text.count("Sending SUBACK to ") >= 2), self.broker.log())
        self.publish("parlix/answer/3", message="chat")
        three.read_until(b"ESC ends the chat.")
        # The bridge listens once its own client has subscribed.
        self.assertTrue(self.broker.wait_for(lambda text: text.count("Sending SUBACK to ") >= 3), self.broker.log())
        self.publish("parlix/chat/3/to-caller", message="Hello from the phone \U0001f600")
        three.read_until(b"Hello from the phone ")
        self.assertEqual([line[4] for line in page_lines(self.board.dir)], ["chatting", "sounding"])
        three.send(b"thanks!\r")
        out, _ = phone.communicate(timeout=20)
        self.assertEqual(out, b"thanks!\n")
        self.assertNotIn(b"Hello", four.output)
        three.send(b"\x1b")
        self.assertEqual(three.wait(timeout=20), 0)
        self.assertIsNone(four.proc.poll())


if __name__ == "__main__":
    unittest.main()
