"""corvane-robot on 127.0.0.1, driven as an entrant's browser and a committee member would."""
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time
import unittest

from robot_harness import Robot, example_log, make_log, multipart, sha256

SECURITY_HEADERS = {
    "x-content-type-options": "nosniff",
    "x-frame-options": "DENY",
}


class RobotCase(unittest.TestCase):
    robot_args = {}

    def setUp(self):
        self.robot = Robot(**self.robot_args).start()

    def tearDown(self):
        self.robot.cleanup()


class UploadTest(RobotCase):
    def test_receipt_carries_the_files_digest_and_the_log_is_placed(self):
        data = example_log("yo2zkt_144.edi")
        status, r = self.robot.upload(data)
        self.assertEqual(status, 200)
        self.assertEqual(r["sha256"], sha256(data))
        self.assertEqual((r["callsign"], r["band"], r["placing"]), ("YO2ZKT", "144", "placed"))
        self.assertEqual(r["qso_lines"], 10)
        placed = os.path.join(self.robot.base, "Logs144", "robot-%06d.edi" % r["receipt"])
        with open(placed, "rb") as f:
            self.assertEqual(f.read(), data)

    def test_the_last_upload_counts_and_the_earlier_goes_to_superseded(self):
        first, second = make_log("YO9AAA"), make_log("YO9AAA", qsos=5)
        _, a = self.robot.upload(first)
        _, b = self.robot.upload(second)
        self.assertEqual(b["replaces"], a["receipt"])
        self.assertEqual(self.robot.band_files(), {"Logs144/robot-%06d.edi" % b["receipt"]})
        with open(os.path.join(self.robot.base, "Logs144", "superseded",
                               "robot-%06d.edi" % a["receipt"]), "rb") as f:
            self.assertEqual(f.read(), first)
        received = self.robot.received()
        self.assertEqual([(x["callsign"], x["band"], x["qso_lines"]) for x in received],
                         [("YO9AAA", "144", 5)])
        placings = {row["receipt"]: row["placing"] for row in self.robot.journal()}
        self.assertEqual(placings, {a["receipt"]: "superseded", b["receipt"]: "placed"})

    def test_findings_are_the_checks_with_their_lines(self):
        data = make_log("YO9BBB").replace(b"230506;1400;", b"20230506;1400;")
        _, r = self.robot.upload(data)
        self.assertTrue(any(f["line"] == 10 for f in r["findings"]), r["findings"])

    def test_received_list_holds_one_row_per_station_and_band(self):
        for call, band in [("YO9CCC", "144 MHz"), ("YO9CCC", "432 MHz"), ("YO9DDD", "144 MHz")]:
            self.assertEqual(self.robot.upload(make_log(call, band))[0], 200)
        self.assertEqual(sorted((x["callsign"], x["band"]) for x in self.robot.received()),
                         [("YO9CCC", "144"), ("YO9CCC", "432"), ("YO9DDD", "144")])

    def test_a_log_without_band_is_kept_but_not_placed(self):
        status, r = self.robot.upload(make_log("YO9EEE", band=None))
        self.assertEqual(status, 200)
        self.assertEqual(r["placing"], "unplaced")
        self.assertIn("PBAND", r["note"].upper())
        self.assertEqual(self.robot.band_files(), set())

    def test_refusals_of_what_is_no_log(self):
        cases = [  # (what is sent, field name)
            (b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4, "log"),
            (b"", "log"),
            (make_log("YO9FFF"), "other"),
        ]
        for data, field in cases:
            with self.subTest(field=field, size=len(data)):
                status, _ = self.robot.upload(data, field=field)
                self.assertEqual(status, 400)
        self.assertEqual(self.robot.journal(), [])

    def test_hostile_names_and_markup_stay_text(self):
        data = make_log("YO9<b>X</b>", section="<script>alert(1)</script>",
                        name="\"><img src=x onerror=alert(1)>")
        status, body = self.robot.upload(data, json_answer=False, filename="../../../../tmp/evil\".edi")
        self.assertEqual(status, 200)
        page = body.decode()
        self.assertNotIn("<script>alert", page)
        self.assertNotIn("<b>X</b>", page)
        self.assertIn("YO9&lt;B&gt;X&lt;/B&gt;", page)
        _, _, listing = self.robot.request("GET", "/received")
        self.assertNotIn("<script>alert", listing.decode())
        self.assertFalse(os.path.exists("/tmp/evil\".edi"))
        for _, _, names in os.walk(self.robot.root):
            self.assertFalse([n for n in names if "evil" in n])

    def test_every_page_carries_the_security_headers(self):
        for method, path in [("GET", "/"), ("GET", "/received"), ("GET", "/nothing"),
                             ("GET", "/committee"), ("POST", "/upload")]:
            with self.subTest(path=path):
                _, headers, _ = self.robot.request(method, path, body=b"" if method == "POST" else None)
                for name, value in SECURITY_HEADERS.items():
                    self.assertEqual(headers.get(name), value)
                self.assertIn("frame-ancestors 'none'", headers.get("content-security-policy", ""))


class LimitsTest(RobotCase):
    robot_args = {"extra": "request_seconds = 2\n"}

    def test_too_large_is_413_and_nothing_is_kept(self):
        data = make_log("YO9GGG") + b"x" * (3 << 20)
        status, _ = self.robot.upload(data)
        self.assertEqual(status, 413)
        self.assertEqual(self.robot.journal(), [])

    def drip(self, at_once, dripped):
        """Sends `at_once`, then the rest a byte every half second; gives what came back and when."""
        s = socket.create_connection(("127.0.0.1", self.robot.port))
        s.sendall(at_once)
        started = time.monotonic()
        answer = b""
        s.settimeout(0.5)
        for byte in dripped:
            try:
                s.send(bytes([byte]))
                answer += s.recv(4096)
            except (socket.timeout, BlockingIOError):
                continue
            except (BrokenPipeError, ConnectionResetError):
                break
            if answer or time.monotonic() - started > 8:
                break
        s.close()
        return answer, time.monotonic() - started

    def test_a_client_dripping_its_request_is_cut_with_an_answer(self):
        body, ctype = multipart("log", make_log("YO9HHH"))
        head = ("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
                % (ctype, len(body))).encode()
        cases = [  # (what is dripped, what is sent at once, the rest)
            ("the body", head, body),
            ("the headers", b"", head + body),
        ]
        for what, at_once, dripped in cases:
            with self.subTest(what):
                answer, took = self.drip(at_once, dripped)
                self.assertTrue(answer.startswith(b"HTTP/1.1 408"), answer[:80])
                self.assertLess(took, 8)
        self.assertEqual(self.robot.journal(), [])

class RateTest(RobotCase):
    def start(self, limit, extra=""):
        self.robot.cleanup()
        self.robot = Robot()
        with open(self.robot.config) as f:
            text = f.read().replace("uploads_per_minute = 0", "uploads_per_minute = %d" % limit)
        with open(self.robot.config, "w") as f:
            f.write(text + extra)
        self.robot.start()

    def upload_from(self, forwarded):
        body, ctype = multipart("log", make_log("YO9III"))
        return self.robot.request("POST", "/upload", body,
                                  {"Content-Type": ctype, "X-Forwarded-For": forwarded})[0]

    def test_the_fourth_upload_in_a_minute_is_429_and_pages_do_not_count(self):
        self.start(3)
        for _ in range(5):
            self.robot.request("GET", "/")
        statuses = [self.robot.upload(make_log("YO9III"))[0] for _ in range(4)]
        self.assertEqual(statuses, [200, 200, 200, 429])

    def test_behind_the_trusted_proxy_each_client_counts_apart(self):
        self.start(1, 'trusted_proxy = "127.0.0.1"\n')
        statuses = [self.upload_from(a) for a in ["192.0.2.1", "203.0.113.9, 192.0.2.2", "192.0.2.1"]]
        self.assertEqual(statuses, [200, 200, 429])

    def test_without_a_trusted_proxy_its_header_is_not_believed(self):
        self.start(1)
        self.assertEqual([self.upload_from(a) for a in ["192.0.2.1", "192.0.2.2"]], [200, 429])


class SharedProgramFolderTest(RobotCase):
    def test_an_upload_waits_while_another_program_places_logs(self):
        import fcntl
        folder = os.open(self.robot.base, os.O_RDONLY)
        try:
            fcntl.flock(folder, fcntl.LOCK_EX)
            status, r = self.robot.upload(make_log("YO9OOO"))
            self.assertEqual((status, r["placing"]), (200, "pending"))
            self.assertEqual(self.robot.band_files(), set())
        finally:
            os.close(folder)
        deadline = time.monotonic() + 20
        while self.robot.journal()[0]["placing"] == "pending" and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.robot.band_files(), {"Logs144/robot-%06d.edi" % r["receipt"]})
        self.assertEqual([row["placing"] for row in self.robot.journal()], ["placed"])


class DeadlineTest(unittest.TestCase):
    def test_after_the_deadline(self):
        for late, status, placing in [("refuse", 403, None), ("accept", 200, "late")]:
            with self.subTest(late=late):
                robot = Robot(deadline="2020-01-01T00:00:00Z", late=late).start()
                try:
                    got, answer = robot.upload(make_log("YO9JJJ"))
                    self.assertEqual(got, status)
                    self.assertEqual([row["placing"] for row in robot.journal()],
                                     [placing] if placing else [])
                    self.assertEqual(robot.band_files(), set())
                    self.assertEqual(robot.received(), [])
                finally:
                    robot.cleanup()


class CommitteeTest(RobotCase):
    PASSWORD = "correct horse battery"

    def setUp(self):
        self.robot = Robot()
        self.robot.set_password(self.PASSWORD)
        self.robot.start()

    def login_form(self):
        status, headers, body = self.robot.request("GET", "/committee")
        self.assertEqual(status, 200)
        token = re.search(r'name="csrf" value="([0-9a-f]+)"', body.decode()).group(1)
        cookie = headers["set-cookie"].split(";")[0]
        return token, cookie

    def login(self, password=PASSWORD):
        token, cookie = self.login_form()
        body = "csrf=%s&password=%s" % (token, password.replace(" ", "+"))
        return self.robot.request("POST", "/committee/login", body,
                                  {"Content-Type": "application/x-www-form-urlencoded",
                                   "Cookie": cookie})

    def test_the_committee_logs_in_and_finds_every_submission(self):
        data = make_log("YO9KKK")
        _, r = self.robot.upload(data)
        status, headers, _ = self.login()
        self.assertEqual(status, 303)
        cookie = headers["set-cookie"]
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        session = {"Cookie": cookie.split(";")[0]}
        status, _, body = self.robot.request("GET", "/committee", headers=session)
        self.assertIn("YO9KKK", body.decode())
        status, _, body = self.robot.request("GET", "/committee/submission?r=%d" % r["receipt"],
                                             headers=session)
        self.assertEqual(status, 200)
        self.assertIn(r["sha256"], body.decode())
        status, headers, body = self.robot.request("GET", "/committee/file?r=%d" % r["receipt"],
                                                   headers=session)
        self.assertEqual((status, body), (200, data))
        self.assertIn("attachment", headers["content-disposition"])

    def test_wrong_password_is_refused(self):
        status, headers, body = self.login("not the password")
        self.assertEqual(status, 401)
        self.assertNotIn("corvane_session=", headers.get("set-cookie", ""))

    def test_forms_without_their_token_are_refused(self):
        token, cookie = self.login_form()
        cases = [  # (form token, cookie)
            ("", cookie),
            (token, ""),
            ("0" * len(token), cookie),
        ]
        for form_token, form_cookie in cases:
            with self.subTest(token=form_token[:4], cookie=form_cookie[:20]):
                status, headers, _ = self.robot.request(
                    "POST", "/committee/login", "csrf=%s&password=%s" % (form_token, self.PASSWORD),
                    {"Content-Type": "application/x-www-form-urlencoded", "Cookie": form_cookie})
                self.assertEqual(status, 403)
        _, headers, _ = self.login()
        session = headers["set-cookie"].split(";")[0]
        status, _, _ = self.robot.request("POST", "/committee/logout", "csrf=" + "0" * 64,
                                          {"Content-Type": "application/x-www-form-urlencoded",
                                           "Cookie": session})
        self.assertEqual(status, 403)

    def test_a_session_cookie_without_a_login_is_refused(self):
        _, r = self.robot.upload(make_log("YO9LLL"))
        forged = {"Cookie": "corvane_session=" + "ab" * 32}
        status, _, body = self.robot.request("GET", "/committee/submission?r=%d" % r["receipt"],
                                             headers=forged)
        self.assertEqual(status, 401)
        self.assertNotIn(r["sha256"], body.decode())
        status, _, body = self.robot.request("GET", "/committee/file?r=%d" % r["receipt"],
                                             headers=forged)
        self.assertEqual(status, 401)
        _, _, body = self.robot.request("GET", "/committee", headers=forged)
        self.assertNotIn("YO9LLL", body.decode())


class ClosedCommitteeTest(RobotCase):
    def test_without_a_password_the_committee_pages_are_closed(self):
        for path in ["/committee", "/committee/submission?r=1"]:
            with self.subTest(path=path):
                self.assertEqual(self.robot.request("GET", path)[0], 403)


class CrashTest(unittest.TestCase):
    def test_killed_during_twenty_uploads_then_started_again(self):
        robot = Robot(extra="connections_per_address = 0\n").start()
        try:
            # Some stations send twice, so that replacements are cut short too.
            logs = [make_log("YO9%s" % chr(ord("A") + i % 14) * 2, qsos=2 + i) for i in range(20)]
            receipts, lock = [], threading.Lock()

            def send(data):
                try:
                    status, r = robot.upload(data)
                except (OSError, http.client.HTTPException, ValueError):
                    return
                if status == 200:
                    with lock:
                        receipts.append((r["receipt"], r["sha256"]))

            threads = [threading.Thread(target=send, args=(d,)) for d in logs]
            for t in threads:
                t.start()
            deadline = time.monotonic() + 20
            while len(receipts) < 6 and time.monotonic() < deadline:
                time.sleep(0.001)
            robot.kill()
            for t in threads:
                t.join()
            robot.start()
            robot.stop()
            if os.environ.get("ROBOT_DEBUG"):
                print(len(receipts), robot.startup_lines, file=sys.stderr)
            rows = {row["receipt"]: row for row in robot.journal()}
            for receipt, digest in receipts:
                self.assertIn(receipt, rows)
                self.assertEqual(rows[receipt]["sha256"], digest)
            for row in rows.values():
                with open(os.path.join(robot.data, "store", row["store_name"]), "rb") as f:
                    self.assertEqual(sha256(f.read()), row["sha256"])
            self.assertEqual(sorted(os.listdir(os.path.join(robot.data, "store"))),
                             sorted(row["store_name"] for row in rows.values()))
            placed = {row["band_file"] for row in rows.values() if row["placing"] == "placed"}
            self.assertEqual(robot.band_files(), placed)
            self.assertFalse([r for r in rows.values() if r["placing"] == "pending"])
            self.assertEqual(os.listdir(os.path.join(robot.data, "staging")), [])
        finally:
            robot.cleanup()


def full_disk_inside(root):
    """Run inside a private mount namespace with a small tmpfs at `root`."""
    robot = Robot(root=root).start()
    try:
        status, _ = robot.upload(make_log("YO9MMM"))
        assert status == 200, status
        before = robot.journal()
        stored = sorted(os.listdir(os.path.join(robot.data, "store")))
        # Fill the disk, leaving less than the log needs.
        with open(os.path.join(root, "filler"), "wb") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError:
                pass
        status, body = robot.upload(make_log("YO9NNN", qsos=2000), json_answer=False)
        assert status == 507, status
        assert b"disk" in body, body
        assert robot.journal() == before
        assert sorted(os.listdir(os.path.join(robot.data, "store"))) == stored
    finally:
        robot.stop()
    return 0


@unittest.skipUnless(os.geteuid() == 0 and subprocess.run(["unshare", "-m", "true"]).returncode == 0,
                     "needs root and mount namespaces")
class FullDiskTest(unittest.TestCase):
    def test_a_full_disk_gives_a_clear_page_and_changes_nothing(self):
        import tempfile
        root = tempfile.mkdtemp(prefix="corvane-robot-disk-")
        try:
            script = ("mount -t tmpfs -o size=3m tmpfs \"$1\" && exec \"$2\" \"$3\" --full-disk-inside \"$1\"")
            done = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh",
                                   root, sys.executable, os.path.abspath(__file__)],
                                  capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr.decode()[-2000:])
        finally:
            os.rmdir(root)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--full-disk-inside":
        sys.exit(full_disk_inside(sys.argv[2]))
    unittest.main()
