"""Receipts by mail: corvane-robot against a real SMTP server (aiosmtpd) on 127.0.0.1. Each
receipt reaches the address its log gives, the address of a replaced log hears of it, and no
address gets more than the hour's limit."""
import asyncio
import base64
import logging
import threading
import time
import unittest
from email import message_from_bytes, policy

from aiosmtpd.smtp import SMTP

from robot_harness import Robot, make_log, sha256

logging.getLogger("mail.log").setLevel(logging.CRITICAL)


class Sink:
    """An SMTP server on a thread of its own that keeps every message it takes."""

    def __init__(self):
        self.received = []  # (recipient, message)
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        ready.wait()

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        self.server = self.loop.run_until_complete(
            self.loop.create_server(lambda: SMTP(self), "127.0.0.1", 0))
        self.port = self.server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    async def handle_DATA(self, server, session, envelope):
        for to in envelope.rcpt_tos:
            self.received.append((to, message_from_bytes(envelope.original_content,
                                                         policy=policy.default)))
        return "250 2.0.0 Ok"

    def wait_for(self, count, seconds=10):
        end = time.time() + seconds
        while len(self.received) < count and time.time() < end:
            time.sleep(0.05)
        return self.received

    def stop(self):
        def end():
            self.server.close()
            self.loop.stop()
        self.loop.call_soon_threadsafe(end)
        self.thread.join()


def with_address(log, address):
    return log.replace(b"PSect=", b"RHBBS=" + address.encode() + b"\r\nPSect=", 1)


class ReceiptMailTest(unittest.TestCase):
    def setUp(self):
        self.sink = Sink()
        self.robot = Robot(extra='[smtp]\nurl = "smtp://127.0.0.1:%d"\nfrom = "robot@example.ro"\n'
                                 'receipts_per_hour = 2\n' % self.sink.port).start()

    def tearDown(self):
        self.robot.cleanup()
        self.sink.stop()

    def test_the_receipt_reaches_the_logs_address(self):
        data = with_address(make_log("YO9MAA"), "ana@example.org")
        status, r = self.robot.upload(data)
        self.assertEqual(status, 200)
        [(to, message)] = self.sink.wait_for(1)
        self.assertEqual(to, "ana@example.org")
        self.assertEqual(message["From"], "robot@example.ro")
        self.assertIn(str(r["receipt"]), message["Subject"])
        text = message.get_content()
        self.assertIn("Receipt %d" % r["receipt"], text)
        self.assertIn(sha256(data), text)

    def test_a_replaced_logs_address_hears_of_it(self):
        _, first = self.robot.upload(with_address(make_log("YO9MBB"), "first@example.org"))
        self.sink.wait_for(1)
        _, second = self.robot.upload(with_address(make_log("YO9MBB", qsos=5), "other@example.net"))
        received = self.sink.wait_for(3)
        self.assertEqual(sorted(to for to, _ in received),
                         ["first@example.org", "first@example.org", "other@example.net"])
        notice = [m for to, m in received[1:] if to == "first@example.org"]
        self.assertEqual(len(notice), 1)
        self.assertIn("replaced", notice[0]["Subject"])
        self.assertIn("receipt %d was replaced" % first["receipt"], notice[0].get_content())
        self.assertEqual(second["replaces"], first["receipt"])

    def test_no_address_no_mail_and_at_most_the_hours_limit_to_one_address(self):
        self.robot.upload(make_log("YO9MCC"))
        for call in ("YO9MDD", "YO9MEE", "YO9MFF"):
            self.robot.upload(with_address(make_log(call), "many@example.org"))
        time.sleep(1)
        self.assertEqual([to for to, _ in self.sink.wait_for(2)],
                         ["many@example.org", "many@example.org"])


if __name__ == "__main__":
    unittest.main()
