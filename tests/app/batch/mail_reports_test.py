#!/usr/bin/python3
"""corvane-batch mail-reports against a real SMTP server (aiosmtpd) that the test runs on
127.0.0.1: every message arrives once, as written in the outbox, with the report's bytes intact;
a refused recipient is named and stops no other; a run whose connection is cut resumes without
sending anything twice.

Usage: mail_reports_test.py CORVANE_BATCH EXAMPLE_CONTEST LETTERHEAD
"""

import asyncio
import email
import logging
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
from email import policy

from aiosmtpd.smtp import SMTP, AuthResult

BATCH, EXAMPLE, LETTERHEAD = sys.argv[1:4]
logging.getLogger("mail.log").setLevel(logging.CRITICAL)  # the failures the tests cause on purpose
RUN_ID = "20230508T100000Z-test"
FROM = "comisie@example.ro"
REFUSED = "Nobody@Example.HU"

# The addresses the logs of the example contest are given, as entrants write them.
ADDRESSES = {
    "Logs144/ha8zkw_144.edi": "RHBBS=<%s>" % REFUSED,
    "Logs144/yo3zka_144.edi": "RHBBS=yo3zka@example.ro",
    "Logs432/yo3zka_432.edi": "RHBBS=yo3zka.second@example.ro",
    "Logs144/yo5zop_144.edi": "RHBBS=yo5zop@example.org",
    "Logs144/yo2zkt_144.edi": "RHBBS=nil",
    "Logs144/yo4ztb_144.edi": "RHBBS=min _cri@yahoo.com",
}


USER, PASSWORD = "comisie", "parola secretă"


class Sink:
    """An SMTP server on its own thread. Refuses the recipients named; with drop_after, takes that
    many messages, then stops listening and closes the connection of the last before answering.
    With tls (an ssl.SSLContext), it offers STARTTLS and takes mail only after it and a login."""

    def __init__(self, drop_after=None, tls=None, reject_data=()):
        self.received = []  # (recipients, bytes as received)
        self.reject_data = reject_data  # recipients whose message is refused once it is whole
        self.logins = []  # (user, password) as the client gave them
        self.drop_after = drop_after
        self.tls = tls
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        ready.wait()
        self.url = "smtp://127.0.0.1:%d" % self.port

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        self.server = self.loop.run_until_complete(
            self.loop.create_server(self._protocol, "127.0.0.1", 0))
        self.port = self.server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    def _protocol(self):
        if not self.tls:
            return SMTP(self)
        return SMTP(self, tls_context=self.tls, require_starttls=True, auth_required=True,
                    authenticator=self._login)

    def _login(self, server, session, envelope, mechanism, data):
        user, password = data.login.decode(), data.password.decode()
        self.logins.append((user, password))
        # Not handled: the server itself answers a failed login (535).
        return AuthResult(success=(user, password) == (USER, PASSWORD), handled=False)

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address == REFUSED:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if envelope.rcpt_tos[0] in self.reject_data:
            return "554 5.7.1 Message rejected as spam"
        self.received.append((list(envelope.rcpt_tos), envelope.original_content))
        if self.drop_after is not None and len(self.received) >= self.drop_after:
            self.server.close()
            server.transport.close()
        return "250 2.0.0 Ok: queued as %d" % len(self.received)

    def stop(self):
        def end():
            self.server.close()
            self.loop.stop()
        self.loop.call_soon_threadsafe(end)
        self.thread.join()
        self.loop.close()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(*args, env=None):
    env = dict(os.environ if env is None else env, CORVANE_RUN_ID=RUN_ID)
    return subprocess.run([BATCH, *args], capture_output=True, text=True, env=env, timeout=60)


def self_signed(folder):
    """A certificate for 127.0.0.1 and its key, made by openssl, and a server context of them."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return cert, context


class MailReportsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        cls.base = os.path.join(cls.tmp, "base")
        shutil.copytree(EXAMPLE, cls.base, symlinks=True)
        os.remove(os.path.join(cls.base, "_Res"))
        os.makedirs(os.path.join(cls.base, "_Res"))
        shutil.copy(LETTERHEAD, os.path.join(cls.base, "_Res"))
        for name, line in ADDRESSES.items():
            path = os.path.join(cls.base, name)
            text = read(path).replace(b"\n[QSORecords", ("\n%s\n[QSORecords" % line).encode())
            write(path, text)
        # A mail program's note above the header.
        lz = os.path.join(cls.base, "Logs144/lz1zkd_144.edi")
        write(lz, b"# EMAIL : <lz1zkd@example.bg>\n" + read(lz))
        cls.out = os.path.join(cls.tmp, "out")
        r = run("--date", "2023-05-06", "--band", "all", "--base", cls.base, "--out", cls.out,
                "--station-reports", "--quiet")
        assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def mail(self, outbox, *more, env=None):
        return run("mail-reports", "--out", self.out, "--outbox", outbox, "--base", self.base,
                   "--from", FROM, *more, env=env)

    def report(self, call):
        return read(os.path.join(self.out, "stations", call + ".pdf"))

    def test_each_message_arrives_once_as_written(self):
        outbox = os.path.join(self.tmp, "outbox-once")
        r = self.mail(outbox, "--dry-run")
        self.assertEqual(r.returncode, 0, r.stderr)
        emls = sorted(f for f in os.listdir(outbox) if f.endswith(".eml"))
        self.assertEqual(len(emls), 5)
        for call in ("OE3ZAB", "YO2ZKT", "YO4ZTB"):
            self.assertIn("no address: %s" % call, r.stderr)

        sink = Sink()
        try:
            r = self.mail(outbox, "--smtp", sink.url)
            self.assertEqual(r.returncode, 1, r.stderr)  # one refused
            self.assertIn("refused HA8ZKW.", r.stdout)  # the first: the others still go
            self.assertIn("User unknown", r.stdout)
            again = self.mail(outbox, "--smtp", sink.url)
            self.assertIn("4 sent before", again.stderr)
        finally:
            sink.stop()

        # Four messages, once each, one recipient each, byte for byte the files of the outbox.
        by_recipient = {rcpts[0]: data for rcpts, data in sink.received}
        self.assertEqual(len(sink.received), 4)
        self.assertTrue(all(len(rcpts) == 1 for rcpts, _ in sink.received))
        self.assertEqual(sorted(by_recipient), sorted(
            ["lz1zkd@example.bg", "yo3zka.second@example.ro", "yo3zka@example.ro",
             "yo5zop@example.org"]))
        files = {read(os.path.join(outbox, name)) for name in emls}
        for data in by_recipient.values():
            self.assertIn(data, files)

        # YO3ZKA's one report over its four bands, intact; its text in Romanian, LZ1ZKD's in
        # English.
        yo3 = email.message_from_bytes(by_recipient["yo3zka@example.ro"], policy=policy.default)
        parts = {p.get_filename(): p.get_content() for p in yo3.iter_attachments()}
        self.assertEqual(sorted(parts), ["YO3ZKA.pdf"])
        self.assertEqual(parts["YO3ZKA.pdf"], self.report("YO3ZKA"))
        self.assertIn("Bună ziua", yo3.get_body(("plain",)).get_content())
        lz = email.message_from_bytes(by_recipient["lz1zkd@example.bg"], policy=policy.default)
        self.assertIn("Attached is the adjudication report of LZ1ZKD",
                      lz.get_body(("plain",)).get_content())

        # The published folder holds no address.
        for folder, _, names in os.walk(self.out):
            for name in names:
                data = read(os.path.join(folder, name))
                for address in by_recipient:
                    self.assertNotIn(address.encode(), data, name)

    def test_cut_run_resumes_and_never_resends_an_unknown_one(self):
        outbox = os.path.join(self.tmp, "outbox-cut")
        first = Sink(drop_after=2)
        try:
            r = self.mail(outbox, "--smtp", first.url)
        finally:
            first.stop()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(len(first.received), 2)
        self.assertIn("unknown YO3ZKA.E8273659", r.stdout)  # taken, but its answer lost
        self.assertIn("failed YO3ZKA.C590AC7B", r.stdout)   # the server gone
        self.assertIn("not sent", r.stderr)

        second = Sink()
        try:
            r = self.mail(outbox, "--smtp", second.url)
            rcpts = [rc[0] for rc, _ in second.received]
            self.assertEqual(sorted(rcpts), ["yo3zka.second@example.ro", "yo5zop@example.org"])
            self.assertIn("unknown YO3ZKA.E8273659", r.stdout)
            self.assertIn("--resend-unknown", r.stdout)
            r = self.mail(outbox, "--smtp", second.url, "--resend-unknown")
            self.assertEqual([rc[0] for rc, _ in second.received][2:], ["yo3zka@example.ro"])
        finally:
            second.stop()

    def test_a_message_refused_once_whole_is_tried_again_the_others_not(self):
        outbox = os.path.join(self.tmp, "outbox-spam")
        sink = Sink(reject_data={"lz1zkd@example.bg"})
        try:
            first = self.mail(outbox, "--smtp", sink.url)
            second = self.mail(outbox, "--smtp", sink.url)
        finally:
            sink.stop()
        self.assertIn("refused LZ1ZKD.", first.stdout)
        self.assertIn("554 5.7.1 Message rejected as spam", first.stdout)
        self.assertIn("refused LZ1ZKD.", second.stdout)
        self.assertIn("0 messages sent, 3 sent before, 2 refused", second.stderr)
        self.assertEqual(len(sink.received), 3)

    def test_login_only_after_starttls_from_a_file_or_the_environment(self):
        cert, context = self_signed(self.tmp)
        login_file = os.path.join(self.tmp, "login")
        write(login_file, ("%s\n%s\n" % (USER, PASSWORD)).encode())
        env = {k: v for k, v in os.environ.items() if not k.startswith("CORVANE_SMTP_")}
        tls = Sink(tls=context)
        try:
            by_file = self.mail(os.path.join(self.tmp, "outbox-file"), "--smtp", tls.url,
                                "--smtp-ca", cert, "--smtp-login", login_file, env=env)
            self.assertIn("4 messages sent", by_file.stderr)
            by_env = self.mail(os.path.join(self.tmp, "outbox-env"), "--smtp", tls.url,
                               "--smtp-ca", cert,
                               env=dict(env, CORVANE_SMTP_USER=USER, CORVANE_SMTP_PASSWORD=PASSWORD))
            self.assertIn("4 messages sent", by_env.stderr)
            wrong = self.mail(os.path.join(self.tmp, "outbox-wrong"), "--smtp", tls.url,
                              "--smtp-ca", cert,
                              env=dict(env, CORVANE_SMTP_USER=USER, CORVANE_SMTP_PASSWORD="x"))
            self.assertEqual(wrong.returncode, 1)
            self.assertIn("failed HA8ZKW.", wrong.stdout)  # the first: the run stops there
            self.assertIn("535", wrong.stdout)
            self.assertNotIn("failed LZ1ZKD.", wrong.stdout)
            # A certificate nobody vouches for: no login is tried.
            untrusted = self.mail(os.path.join(self.tmp, "outbox-untrusted"), "--smtp", tls.url,
                                  "--smtp-login", login_file, env=env)
            self.assertEqual(untrusted.returncode, 1)
            self.assertIn("certificate", untrusted.stdout)
        finally:
            tls.stop()
        self.assertEqual(len(tls.received), 8)
        # Every login over TLS, with what the file or the environment gave; none without.
        self.assertEqual(set(tls.logins), {(USER, PASSWORD), (USER, "x")})
        self.assertNotIn(PASSWORD, by_file.stdout + by_file.stderr + by_env.stdout + by_env.stderr)

        # A server that offers no TLS never sees the password.
        plain = Sink()
        try:
            r = self.mail(os.path.join(self.tmp, "outbox-plain"), "--smtp", plain.url,
                          "--smtp-login", login_file, env=env)
        finally:
            plain.stop()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(plain.received, [])
        self.assertIn("failed HA8ZKW.", r.stdout)

    def test_outbox_inside_the_output_folder_is_refused(self):
        link = os.path.join(self.tmp, "link-to-out")
        os.symlink(self.out, link)
        for outbox in (os.path.join(self.out, "mail"), os.path.join(link, "mail"),
                       os.path.join(self.out, "new", "..", "mail")):
            r = self.mail(outbox, "--dry-run")
            self.assertEqual(r.returncode, 2, outbox)
            self.assertFalse(os.path.exists(os.path.join(self.out, "mail")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
