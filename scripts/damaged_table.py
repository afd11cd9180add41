#!/usr/bin/env python3
"""The damaged-file table: good corpus files damaged in several ways, and the
words each reader recovers from them.

For each file and kind of damage the script writes the damaged copy, reads its
text with our program (engine_damaged_probe, which opens the file as the
application does), pdftotext and mutool, and counts the correct words of each:
the multiset intersection with the words pdftotext reads from the undamaged
original. The pixel column compares our drawing of the damaged copy with our
drawing of the original, page by page ("=" equal, "≠" different).

The goal of a row: at least as many correct words as the better peer, or as
many as we read from the undamaged original (the readers split some words
differently even on undamaged files, so pdftotext, whose words are the
reference, cannot be beaten on its own terms). A row that misses it is
marked NO; "(no repair)" marks files our repair found nothing wrong with,
which the page interpreter reads as they are.

    scripts/damaged_table.py [--probe PATH] [--corpus DIR] [--keep DIR]

Needs pdftotext and mutool on the PATH and a built probe
(build/debug-asan/libs/engine/tests/engine_damaged_probe by default).
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (path in the corpus, open password or None)
FILES = [
    ("pdfjs/pdkids.pdf", None),
    ("pdfjs/calrgb.pdf", None),
    ("sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf", None),
    ("sample-files/026-latex-multicolumn/multicolumn.pdf", None),
    ("sample-files/011-google-doc-document/google-doc-document.pdf", None),
    ("sample-files/005-libreoffice-writer-password/libreoffice-writer-password.pdf", "openpassword"),
]


# ---- the kinds of damage: bytes -> damaged bytes -------------------------------

def cut_half(data):
    return data[: len(data) // 2]


def drop_every_second(keyword):
    def damage(data):
        out, at, n = bytearray(), 0, 0
        pattern = re.compile(re.escape(keyword) + rb"(?![A-Za-z])")
        for m in pattern.finditer(data):
            n += 1
            if n % 2 == 0:
                out += data[at : m.start()]
                at = m.end()
        out += data[at:]
        return bytes(out)

    return damage


def last_startxref(data):
    return list(re.finditer(rb"startxref\s+(\d+)", data))[-1]


def startxref_to(value_of):
    def damage(data):
        m = last_startxref(data)
        value = value_of(data, int(m.group(1)))
        return data[: m.start(1)] + str(value).encode() + data[m.end(1) :]

    return damage


def shift_offsets(data):
    # Bytes inserted after the header line move every object away from the
    # offset the cross-reference data gives.
    end = data.index(b"\n") + 1
    return data[:end] + b"%" + b"shifted" * 5 + b"\n" + data[end:]


def garbage(data):
    at = len(data) // 3
    junk = bytes((i * 97 + 13) % 256 for i in range(512))
    return data[:at] + junk + data[at:]


def zero_block(data):
    at = len(data) // 2
    return data[:at] + b"\0" * 4096 + data[at + 4096 :]


def prev_loop(data):
    # The newest section names itself as the previous one.
    start = int(last_startxref(data).group(1))
    at = data.index(b"<<", data.index(b"trailer", start) if data[start : start + 4] == b"xref" else start)
    return data[: at + 2] + b" /Prev " + str(start).encode() + b" " + data[at + 2 :]


DAMAGE = [
    ("cut at half", cut_half),
    ("every 2nd endstream removed", drop_every_second(b"endstream")),
    ("every 2nd endobj removed", drop_every_second(b"endobj")),
    ("startxref off", startxref_to(lambda d, v: max(0, v - 37))),
    ("startxref past the end", startxref_to(lambda d, v: len(d) + 1000)),
    ("xref offsets shifted", shift_offsets),
    ("garbage inserted", garbage),
    ("4 KiB zeroed", zero_block),
    ("/Prev loop", prev_loop),
]


# ---- readers ------------------------------------------------------------------

def run(args):
    try:
        p = subprocess.run(args, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return b"", b"timeout"
    return p.stdout, p.stderr


def words(text):
    return collections.Counter(text.decode("utf-8", "replace").split())


def pdftotext_words(path, password):
    pw = ["-upw", password] if password else []
    return words(run(["pdftotext", "-q", *pw, path, "-"])[0])


def mutool_words(path, password):
    pw = ["-p", password] if password else []
    return words(run(["mutool", "draw", "-q", *pw, "-F", "txt", "-o", "-", path])[0])


def our_reading(probe, path, password, images):
    os.makedirs(images, exist_ok=True)
    pw = ["--password", password] if password else []
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    p = subprocess.run([probe, path, *pw, "--images", images], capture_output=True, timeout=600, env=env)
    repairs = [l[8:] for l in p.stderr.decode("utf-8", "replace").splitlines() if l.startswith("repair: ")]
    return words(p.stdout), repairs


def pages_of(folder):
    out = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


def correct(found, truth):
    return sum((found & truth).values())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", default=os.path.join(ROOT, "build/debug-asan/libs/engine/tests/engine_damaged_probe"))
    ap.add_argument("--corpus", default=os.environ.get("QUILLET_CORPUS", "/work/shared/corpus"))
    ap.add_argument("--keep", help="keep the damaged files in this folder")
    args = ap.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="damaged-")
    os.makedirs(work, exist_ok=True)
    header = f"{'file':28} {'damage':28} {'truth':>6} {'ours':>6} {'pdftotext':>9} {'mutool':>6} px  goal"
    print(header)
    print("-" * len(header))
    failures = 0
    for rel, password in FILES:
        src = os.path.join(args.corpus, rel)
        with open(src, "rb") as f:
            original = f.read()
        truth = pdftotext_words(src, password)
        base = os.path.splitext(os.path.basename(rel))[0]
        ours, _ = our_reading(args.probe, src, password, os.path.join(work, base, "original"))
        original_pages = pages_of(os.path.join(work, base, "original"))
        ours_original = correct(ours, truth)
        print(f"{base[:28]:28} {'(undamaged)':28} {sum(truth.values()):6} {ours_original:6}"
              f" {sum(truth.values()):9} {correct(mutool_words(src, password), truth):6}")
        for k, (label, damage) in enumerate(DAMAGE):
            try:
                damaged = damage(original)
            except ValueError:
                continue
            path = os.path.join(work, base, f"{k}.pdf")
            with open(path, "wb") as f:
                f.write(damaged)
            images = os.path.join(work, base, f"{k}")
            ours, repairs = our_reading(args.probe, path, password, images)
            we = correct(ours, truth)
            pt = correct(pdftotext_words(path, password), truth)
            mu = correct(mutool_words(path, password), truth)
            same = pages_of(images) == original_pages
            met = we >= max(pt, mu) or we >= ours_original
            failures += 0 if met else 1
            print(f"{'':28} {label:28} {'':6} {we:6} {pt:9} {mu:6} {'=' if same else '≠':2}  "
                  f"{'yes' if met else 'NO'}{'' if repairs else '  (no repair)'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
