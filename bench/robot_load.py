#!/usr/bin/env python3
"""Load run of corvane-robot on loopback: N clients upload real-size logs at once (the per-address
limit off), each upload timed from its request to its receipt. Then checks that nothing was lost
or taken twice: every receipt is in the journal with its file, the received list and the band
folders agree with the journal. Prints the median and 99th percentile and the robot's peak memory.

    python3 bench/robot_load.py --robot build/bin/corvane-robot [--clients 50] [--logs 2000]
        [--dir DIR]   (a folder on the disk to measure: fsync is the cost)
"""
import argparse
import http.client
import json
import os
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

BANDS = ["144 MHz", "432 MHz", "1296 MHz"]
SIZES = [50, 100, 250, 500, 1000]  # QSO lines; the 2016 logs range from a few to several hundred


def make_log(call, band, qsos, rnd):
    lines = ["[REG1TEST;1]", "TName=Load run", "TDate=20230506;20230507", "PCall=" + call,
             "PWWLo=KN%02d%s" % (rnd.randrange(100), "AB"), "PSect=SOSB", "PBand=" + band,
             "RName=Load Run", "RCall=" + call, "SPowe=100", "SAnte=Yagi",
             "[Remarks]", "load run", "[QSORecords;%d]" % qsos]
    for i in range(qsos):
        minute = 1400 + i * 1439 // max(qsos, 1)
        day, hhmm = ("230506", minute) if minute < 2400 else ("230507", minute - 2400)
        hhmm = "%02d%02d" % (hhmm // 100 % 24, hhmm % 100 % 60)
        lines.append("%s;%s;YO%d%s;1;59;%03d;59;%03d;;KN%02dAA;%d;;N;;" % (
            day, hhmm, rnd.randrange(10), "".join(rnd.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(3)),
            i + 1, rnd.randrange(1, 999), rnd.randrange(100), rnd.randrange(1, 900)))
    lines.append("[END; load run]")
    return ("\r\n".join(lines) + "\r\n").encode()


def upload(port, data):
    boundary = uuid.uuid4().hex
    body = (b"--" + boundary.encode() + b"\r\nContent-Disposition: form-data; name=\"log\"; "
            b"filename=\"x.edi\"\r\n\r\n" + data + b"\r\n--" + boundary.encode() + b"--\r\n")
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    started = time.perf_counter()
    c.request("POST", "/upload", body, {"Content-Type": "multipart/form-data; boundary=" + boundary,
                                        "Accept": "application/json"})
    r = c.getresponse()
    answer = r.read()
    took = time.perf_counter() - started
    c.close()
    return r.status, json.loads(answer), took


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--robot", default="build/bin/corvane-robot")
    p.add_argument("--clients", type=int, default=50)
    p.add_argument("--logs", type=int, default=2000)
    p.add_argument("--dir", default=None)
    a = p.parse_args()
    rnd = random.Random(7)
    root = tempfile.mkdtemp(prefix="corvane-robot-load-", dir=a.dir)
    try:
        os.makedirs(os.path.join(root, "base"))
        with open(os.path.join(root, "robot.toml"), "w") as f:
            f.write('listen = "127.0.0.1:0"\nbase = "base"\ndata = "data"\ndate = "2023-05-06"\n'
                    'deadline = 2099-01-01T00:00:00Z\nuploads_per_minute = 0\nmax_connections = 200\n'
                    'connections_per_address = 0\n')
        # A fifth of the stations send a second log of a band: replacements under load.
        stations = [("YO%d%s" % (i % 10, "".join("ABCDEFGHIJKLMNOPQRSTUVWXYZ"[(i // 10) // 26 ** k % 26]
                                                  for k in range(3))), BANDS[i % 3])
                    for i in range(a.logs * 4 // 5)]
        jobs = [(call, band, SIZES[i % len(SIZES)]) for i, (call, band) in enumerate(stations)]
        jobs += [(call, band, SIZES[i % len(SIZES)]) for i, (call, band) in enumerate(stations[: a.logs - len(stations)])]
        logs = [(qsos, make_log(call, band, qsos, rnd)) for call, band, qsos in jobs]
        robot = subprocess.Popen([a.robot, "--config", os.path.join(root, "robot.toml")],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        port = int(robot.stdout.readline().decode().rsplit(":", 1)[1].strip().strip("/"))
        results, lock, queue = [], threading.Lock(), list(enumerate(logs))

        def client():
            while True:
                with lock:
                    if not queue:
                        return
                    index, (qsos, data) = queue.pop()
                status, answer, took = upload(port, data)
                with lock:
                    results.append((index, qsos, status, answer, took))

        started = time.perf_counter()
        threads = [threading.Thread(target=client) for _ in range(a.clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        wall = time.perf_counter() - started
        with open("/proc/%d/status" % robot.pid) as f:
            peak = [line.split()[1] for line in f if line.startswith("VmHWM")][0]
        c = http.client.HTTPConnection("127.0.0.1", port)
        c.request("GET", "/received", headers={"Accept": "application/json"})
        received = json.loads(c.getresponse().read())
        robot.terminate()
        robot.wait()

        failed = [r for r in results if r[2] != 200]
        receipts = [r[3]["receipt"] for r in results if r[2] == 200]
        db = sqlite3.connect(os.path.join(root, "data", "journal.sqlite"))
        rows = db.execute("SELECT receipt, store_name, placing, band_file FROM submission").fetchall()
        db.close()
        placed = {row[3] for row in rows if row[2] == "placed"}
        in_bands = set()
        for band in os.listdir(os.path.join(root, "base")):
            folder = os.path.join(root, "base", band)
            in_bands |= {band + "/" + n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n))}
        problems = []
        if failed:
            problems.append("%d uploads failed" % len(failed))
        if len(set(receipts)) != len(receipts) or len(rows) != len(receipts):
            problems.append("receipts %d, distinct %d, journal rows %d" % (len(receipts), len(set(receipts)), len(rows)))
        if placed != in_bands:
            problems.append("band folders differ from the journal's placed set")
        if len(received) != len(stations) or len(placed) != len(stations):
            problems.append("received %d, placed %d, stations %d" % (len(received), len(placed), len(stations)))

        def ms(values, q):
            values = sorted(values)
            return 1000 * values[min(len(values) - 1, int(q * len(values)))]

        times = [r[4] for r in results]
        big = [r[4] for r in results if r[1] == 1000]
        print("%d logs (%s QSO lines), %d clients, %.1f s: %.0f uploads/s" % (
            len(results), "/".join(map(str, SIZES)), a.clients, wall, len(results) / wall))
        print("upload to receipt: median %.1f ms, p99 %.1f ms; 1,000-QSO logs: median %.1f ms, p99 %.1f ms"
              % (statistics.median(times) * 1000, ms(times, 0.99), statistics.median(big) * 1000, ms(big, 0.99)))
        print("robot's peak memory (VmHWM): %d MiB" % (int(peak) // 1024))
        print("lost or duplicated: %s" % ("; ".join(problems) if problems else "none (journal, received list "
                                            "and band folders agree)"))
        return 1 if problems else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
