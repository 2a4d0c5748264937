#!/usr/bin/env python3
"""Loads the same mesh files with two builds' mesh_records (a Qt 5 and a Qt 6 build) and fails
on any difference of records, counts or log lines.

    compare.py FIRST_MESH_RECORDS SECOND_MESH_RECORDS

The pairs: the loader's fuzz seeds and the differential fuzzer's (split at the first NUL, as the
fuzzers split them), and generated ones with minus signs and spaces from outside ASCII and
byte-order marks around the text stream's 16 KiB pieces, each under the locale encodings the
differential fuzzer uses."""

import difflib
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORPORA = [ROOT / "mesh/tests/fuzz/corpus/loader", ROOT / "mesh/tests/fuzz/corpus/differential"]
ENCODINGS = ["UTF-8", "ISO-8859-1", "ISO-8859-15"]
PIECE = 16384  # Qt 5's text stream reads a file 16 KiB at a time
BOM = "\ufeff"
TIMEOUT = 300  # seconds for one program over every pair

MINUS_SIGNS = ["\u2212", "\u2010", "\u2013", "\ufe63", "\uff0d"]
SPACES = ["\u00a0", "\u2009", "\u3000", "\u1680", "\u2028", "\u0085", "\u202f", "\t", BOM]


def corpus_pairs():
    for folder in CORPORA:
        for seed in sorted(folder.iterdir()):
            data = seed.read_bytes()
            vertices, _, indices = data.partition(b"\0")
            yield f"{folder.name}/{seed.name}", vertices, indices


def filler(lines, size):
    """ASCII lines up to exactly size bytes, the last one cut wherever size ends."""
    text = (lines * (size // len(lines) + 1))[:size]
    return text


def generated_pairs():
    vertices = "1,2,3\n-4,0.5,-1.5\n2.5,-3,0.25\n"
    indices = "0,1,2\r\n2,1,0\r\n"
    for minus in MINUS_SIGNS:
        yield (f"minus U+{ord(minus):04X}",
               f"{minus}1,{minus}0.5,2{minus}1\n1e{minus}3,{minus}{minus}1,{minus} 1\n0,0,0\n",
               f"{minus}1,1,2\n0,{minus}0,2\n0,1,{minus}2\n{minus}0,1,2\n 0,1,2\n")
    for space in SPACES:
        yield (f"space U+{ord(space):04X}",
               f"{space}1,2{space},{space}3{space}\n4,{space}{space}5,6 {space}\n1{space}2,0,0\n",
               f"{space}0,1{space},2\n0,{space}{space}1,2{space}\n1{space}0,1,2\n")
    # A byte-order mark (and after it a minus and a space) at every offset around the first
    # pieces' ends, first as the file's first text outside ASCII and then after some.
    for boundary in (PIECE, 2 * PIECE):
        for offset in range(boundary - 6, boundary + 7):
            for before, name in (("", "first"), ("\u00e9", "after é")):
                for which in ("vertex", "index"):
                    lines = "0.5,-1.25,3\n" if which == "vertex" else "0,1,2\n"
                    head = before + filler(lines, offset - len(before.encode()))
                    body = head + BOM + "1,\u22122,3\n0,\u00a01,2\n"
                    pair = (body, indices) if which == "vertex" else (vertices, body)
                    yield (f"mark at {offset} in the {which} file, {name}", *pair)
    # Broken UTF-8 split between two pieces: Qt 5 decodes it to fewer replacement characters,
    # and a field holding any reads as 0 on both.
    for broken in (b"\xe2\x88", b"\xf0\x9f\x98", b"\xed\xa0\x80", b"\xc3"):
        for offset in range(PIECE - 4, PIECE + 2):
            head = filler(b"0.5,-1.25,3\n", offset)
            yield (f"broken {broken.hex()} at {offset}", head + broken + b"2,3\n1,1,1\n",
                   indices)
    yield "mark at the start", BOM + vertices, BOM + indices
    yield "marks twice", BOM + BOM + vertices, indices + BOM + "0,1,2\n"


def encoded(text):
    return text if isinstance(text, bytes) else text.encode("utf-8")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    programs = [str(pathlib.Path(program).resolve()) for program in sys.argv[1:]]
    with tempfile.TemporaryDirectory(prefix="meshalon-crosskit-") as folder:
        folder = pathlib.Path(folder)
        lines = []
        cases = list(corpus_pairs()) + list(generated_pairs())
        for number, (name, vertices, indices) in enumerate(cases):
            vertex_file = folder / f"{number}-face-vertices.txt"
            index_file = folder / f"{number}-face-index.txt"
            vertex_file.write_bytes(encoded(vertices))
            index_file.write_bytes(encoded(indices))
            for encoding in ENCODINGS:
                lines.append(f"{encoding}\t{vertex_file}\t{index_file}\n")
        listing = folder / "pairs.txt"
        listing.write_text("".join(lines))
        outputs = []
        for program in programs:
            try:
                run = subprocess.run([program, str(listing)], cwd=folder, capture_output=True,
                                     text=True, timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                sys.exit(f"{program} did not finish within {TIMEOUT} s")
            if run.returncode != 0:
                sys.exit(f"{program} ended with status {run.returncode}:\n{run.stderr}")
            outputs.append(run.stdout.splitlines(keepends=True))
        if outputs[0] != outputs[1]:
            sys.stdout.writelines(difflib.unified_diff(*outputs, *programs, n=5))
            sys.exit(f"the two builds read {len(cases)} pairs differently")
        print(f"{len(cases)} pairs under {len(ENCODINGS)} encodings: the same records, counts and "
              f"log lines from {programs[0]} and {programs[1]}")


if __name__ == "__main__":
    main()
