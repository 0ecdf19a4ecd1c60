#!/usr/bin/env python3
"""Writes a 144 MHz band folder where a few stations work each other many times.

  heavy_pairs.py FOLDER --lines 20000 --partners 4 [--seed 1]

One heavy log of LINES QSO lines spread over PARTNERS partners, each of which logs its side of
every QSO (LINES / PARTNERS lines). With --partners 1 it is two big logs working each other.
About one QSO in twenty is roughened on one side, in the ways the matching rules tell apart:
the time moved 5 or 6 minutes (the tolerance's two sides), to the day's edge (1359, 1400) or onto
the second day, a busted worked call, a serial or report wrong, the serial's leading zeros
dropped, a repeated line (doubles), a line left out (QSOs not found), the mode changed. Fixed
seed: the same files every time. Contest days 2023-05-06 and 2023-05-07.
"""
import argparse
import os
import random

LOCATORS = ["KN05AA", "KN15BB", "JN59CC", "KO20DD", "KN34EE", "JN97FF", "KN44GG", "KO08HH"]


def moment(minute):
    """Minute 0 is 14:00 of the first day; the window has 1440 of them."""
    day = "230506" if minute < 600 else "230507"
    m = (minute + 14 * 60) % 1440
    return day, "%02d%02d" % (m // 60, m % 60)


def shift(day, time, delta):
    base = (0 if day == "230506" else 1440) + int(time[:2]) * 60 + int(time[2:])
    base += delta
    d = "230506" if base < 1440 else "230507"
    base %= 1440
    return d, "%02d%02d" % (base // 60, base % 60)


def line(day, time, call, mode, sent_rst, sent_nr, rcvd_rst, rcvd_nr, loc):
    return ";".join([day, time, call, mode, sent_rst, sent_nr, rcvd_rst, rcvd_nr, "", loc,
                     "1", "", "", "", ""])


def write_log(folder, call, locator, lines):
    with open(os.path.join(folder, call.replace("/", "_") + ".EDI"), "w", newline="") as f:
        out = ["[REG1TEST;1]", "TName=Heavy pairs", "TDate=20230506;20230507",
               "PCall=" + call, "PWWLo=" + locator, "PExch=", "PSect=SOSB", "PBand=144 MHz",
               "[Remarks]", "[QSORecords;%d]" % len(lines)] + lines
        f.write("\r\n".join(out) + "\r\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("folder")
    ap.add_argument("--lines", type=int, default=20000)
    ap.add_argument("--partners", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    band = os.path.join(a.folder, "Logs144")
    os.makedirs(band, exist_ok=True)
    heavy = "YO2HVY"
    partners = ["YO%dP%s" % (3 + i % 6, chr(65 + i) * 2) for i in range(a.partners)]
    loc = {c: LOCATORS[i % len(LOCATORS)] for i, c in enumerate([heavy] + partners)}
    mine, theirs = [], {p: [] for p in partners}
    serial = {p: 0 for p in partners}
    for n in range(a.lines):
        p = partners[n % a.partners]
        serial[p] += 1
        day, time = moment(n * 1440 // a.lines)
        mode = "2" if rng.random() < 0.2 else "1"
        rst = "599" if mode == "2" else "59"
        nr, pnr = "%03d" % (n + 1), "%03d" % serial[p]
        a_line = [day, time, p, mode, rst, nr, rst, pnr, loc[p]]
        b_line = [day, time, heavy, mode, rst, pnr, rst, nr, loc[heavy]]
        keep_a, keep_b = True, True
        if rng.random() < 0.05:
            side = b_line if rng.random() < 0.5 else a_line
            kind = rng.randrange(11)
            if kind == 0:
                side[0], side[1] = shift(side[0], side[1], rng.choice([-6, -5, 5, 6]))
            elif kind == 1:
                side[1] = rng.choice(["1359", "1400"])
            elif kind == 2:
                side[0] = "230507" if side[0] == "230506" else "230506"
            elif kind == 3:
                side[2] = side[2][:-1] + ("X" if side[2][-1] != "X" else "Y")
            elif kind == 4:
                side[5] = str(int(side[5]) + 1).zfill(3)
            elif kind == 5:
                side[6] = "57" if side[3] == "1" else "579"
            elif kind == 6:
                side[7] = side[7].lstrip("0")
            elif kind == 7:
                side[3] = "6" if side[3] == "1" else "1"
            elif kind == 8:
                side[5] = ""
            elif kind == 9:  # left out of one log: a QSO not found on the other
                keep_a, keep_b = side is b_line, side is a_line
            else:
                side[0], side[1] = shift(side[0], side[1], rng.choice([-30, -31, 29, 31]))
        if keep_a:
            mine.append(line(*a_line))
        if keep_b:
            theirs[p].append(line(*b_line))
        if keep_a and keep_b and rng.random() < 0.01:  # logged again: doubles on both sides
            mine.append(mine[-1])
            theirs[p].append(theirs[p][-1])
    write_log(band, heavy, loc[heavy], mine)
    for p in partners:
        write_log(band, p, loc[p], theirs[p])


if __name__ == "__main__":
    main()
