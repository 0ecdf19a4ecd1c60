"""Starts corvane-robot on a free port of 127.0.0.1 in a folder of its own, and talks to it."""
import hashlib
import http.client
import json
import os
import shutil
import subprocess
import tempfile
import uuid

ROBOT = os.environ.get("CORVANE_ROBOT", "corvane-robot")
EXAMPLE = os.environ.get("CORVANE_EXAMPLE", "examples/contest")


def example_log(name):
    for band in sorted(os.listdir(EXAMPLE)):
        path = os.path.join(EXAMPLE, band, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                return f.read()
    raise FileNotFoundError(name)


def make_log(call, band="144 MHz", qsos=3, section="SOSB", name="Ana Pop"):
    """A small log of the station, as bytes (no "PBand=" line without a band); each call gives
    a log of its own content."""
    lines = ["[REG1TEST;1]", "TName=Test contest", "TDate=20230506;20230507", "PCall=" + call,
             "PWWLo=KN05OS", "PSect=" + section] + (["PBand=" + band] if band else []) + [
             "RName=" + name, "[QSORecords;%d]" % qsos]
    for i in range(qsos):
        lines.append("230506;%04d;YO%dZZZ;1;59;%03d;59;%03d;;KN15AA;100;;N;;" % (1400 + i, i % 9 + 1, i + 1, i + 1))
    lines.append("[END; " + uuid.uuid4().hex + "]")
    return ("\r\n".join(lines) + "\r\n").encode("ascii", "replace")


def multipart(field, data, filename="log.edi"):
    boundary = "----corvane" + uuid.uuid4().hex
    head = ("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" % (boundary, field, filename)).encode()
    body = head + data + ("\r\n--%s--\r\n" % boundary).encode()
    return body, "multipart/form-data; boundary=" + boundary


class Robot:
    def __init__(self, deadline="2099-01-01T00:00:00Z", late="refuse", extra="", root=None):
        self.root = root or tempfile.mkdtemp(prefix="corvane-robot-")
        self.base = os.path.join(self.root, "base")
        self.data = os.path.join(self.root, "data")
        os.makedirs(self.base, exist_ok=True)
        self.config = os.path.join(self.root, "robot.toml")
        if not os.path.exists(self.config):
            with open(self.config, "w") as f:
                f.write('listen = "127.0.0.1:0"\nbase = "base"\ndata = "data"\ndate = "2023-05-06"\n'
                        'deadline = %s\nlate = "%s"\nuploads_per_minute = 0\n%s' % (deadline, late, extra))
        self.proc = None
        self.port = None

    def set_password(self, password):
        subprocess.run([ROBOT, "passwd", "--config", self.config], input=password.encode() + b"\n",
                       check=True, stderr=subprocess.DEVNULL)

    def start(self):
        self.proc = subprocess.Popen([ROBOT, "--config", self.config], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        if ":" not in line:
            raise RuntimeError("the robot did not start: " + line + self.proc.stderr.read().decode())
        self.port = int(line.rsplit(":", 1)[1].strip().strip("/"))
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        if self.proc:
            self.proc.stdout.close()
            self.startup_lines = self.proc.stderr.read().decode()
            self.proc.stderr.close()
        self.proc = None

    def kill(self):
        self.proc.kill()
        self.proc.wait(10)
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.proc = None

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def request(self, method, path, body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            try:
                c.request(method, path, body=body, headers=headers or {})
            except (BrokenPipeError, ConnectionResetError):
                pass  # refused before the body was all sent: the answer may still be there to read
            r = c.getresponse()
            return r.status, dict((k.lower(), v) for k, v in r.getheaders()), r.read()
        finally:
            c.close()

    def upload(self, data, json_answer=True, filename="log.edi", field="log"):
        body, ctype = multipart(field, data, filename)
        headers = {"Content-Type": ctype}
        if json_answer:
            headers["Accept"] = "application/json"
        status, headers, body = self.request("POST", "/upload", body, headers)
        if json_answer and headers.get("content-type", "").startswith("application/json"):
            return status, json.loads(body)
        return status, body

    def received(self):
        status, _, body = self.request("GET", "/received", headers={"Accept": "application/json"})
        assert status == 200
        return json.loads(body)

    def band_files(self):
        """Every file directly in a band folder, as "Logs144/name"."""
        found = set()
        for band in os.listdir(self.base):
            folder = os.path.join(self.base, band)
            if os.path.isdir(folder):
                for name in os.listdir(folder):
                    if os.path.isfile(os.path.join(folder, name)):
                        found.add(band + "/" + name)
        return found

    def journal(self):
        import sqlite3
        db = sqlite3.connect(os.path.join(self.data, "journal.sqlite"))
        try:
            return [dict(zip(("receipt", "sha256", "store_name", "placing", "band_file"), row))
                    for row in db.execute("SELECT receipt, sha256, store_name, placing, band_file "
                                          "FROM submission ORDER BY receipt")]
        finally:
            db.close()


def sha256(data):
    return hashlib.sha256(data).hexdigest()
