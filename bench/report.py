"""Turns the measurements of bench/run into the table it prints and into
bench/RESULTS.md.

usage: report.py SCRATCH RESULTS.md

SCRATCH holds machine.txt (KEY=VALUE lines), sizes.txt (one size in MiB a
line), time-SIZE-fws.json, time-SIZE-cws.json and time-SIZE-overwrite.json
from rounds.py, memory.tsv (size, command, peak resident KiB), and for the
small movies small-count.txt, small-bytes.tsv and time-small-KIND.json;
for CWS at several levels splice-sizes.tsv (size, level, bytes in, bytes
out) and time-splice-SIZE-LEVEL.json; for the second inflater
inflater-sizes.tsv (size, stream, bytes in, bytes out),
time-inflater-STREAM.json, list-fws-size.txt and time-list-fws.json; for
the folders under /O /S folder-counts.txt (count, bytes) and
time-folder-COUNT.json; for one movie a process one-file.txt (body bytes,
runs a round) and time-one-file.json.
"""
import json
import os
import statistics
import sys

FWS_TARGET = 1.05    # converter / cat, 512 MiB
OVERWRITE_TARGET = 1.10  # /O / (conversion + sync of its output), 512 MiB
CWS_TARGET = 1.05    # converter / zlib round trip, 512 MiB decoded
MEMORY_TARGET = 4096  # KiB above the run on a movie with an empty body
SPLICE_TARGET = 1.15  # converter / inflating alone, 256 MiB decoded
SPLICE_SIZE_TARGET = 64  # bytes between the CWS input and its output
INFLATER_TARGET = 0.75  # converter with the second inflater / inflating alone with zlib
INFLATER_LIST_TARGET = 0.70  # /L with the second inflater / inflating alone with zlib
INFLATER_MEMORY_TARGET = 1024  # KiB between the two inflaters' peaks
ZWS_TARGET = 1.10  # ZWS conversion / the LZMA SDK's decode-then-encode
ZWS_LIST_TARGET = 1.10  # /L of ZWS / the LZMA SDK's decode
FOLDER_TARGET = 3.0  # /O /S over a folder of small movies / cp -r of it and sync -f
ONE_FILE_TARGET = 1.0  # one small movie a process / cp of it


def paired(times, name, floor):
    return statistics.median(a / b for a, b in zip(times[name], times[floor]))


def seconds(values):
    value = statistics.median(values)
    return "%.3f s" % value if value >= 0.1 else "%.1f ms" % (value * 1000)


def per_file(values, count):
    value = statistics.median(values) / count
    return "%.2f ms" % (value * 1000)


def verdict(ok):
    return "met" if ok else "**missed**"


def second_inflater(scratch, machine, memory, sizes):
    """The rows of the second inflater and its targets, or nothing if none ran."""
    path = os.path.join(scratch, "inflater-sizes.tsv")
    rows = [line.rstrip("\n").split("\t") for line in open(path)] if os.path.exists(path) else []
    lines, targets = [], []
    if rows:
        inflater = machine.get("isal") or "none (zlib alone)"
        lines += ["", "## The second inflater", "",
                  "The build's second inflater (%s) reads the stream after the point where "
                  "zlib's walk of its blocks stops; `QUILLORN_INFLATER=zlib` makes the same "
                  "program read it all with zlib. Each is paired with inflating the whole "
                  "stream with zlib alone (`bench/inflate_floor.c`), median of %s interleaved "
                  "rounds. Stream `6w9`: level 6 with a 512-byte window." % (
                      inflater, machine.get("inflater_rounds", "?")), "",
                  "| decoded body | stream | quillorn | ÷ floor | with zlib alone | ÷ floor "
                  "| `/L` | ÷ floor | `/L` with zlib alone | ÷ floor | output − input |",
                  "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for size, stream, size_in, size_out in rows:
            with open(os.path.join(scratch, "time-inflater-%s.json" % stream)) as f:
                t = json.load(f)
            grown = int(size_out) - int(size_in)
            convert, listing = paired(t, "quillorn", "floor"), paired(t, "list", "floor")
            lines.append("| %s MiB | %s | %s | %.3f | %s | %.3f | %s | %.3f | %s | %.3f | %+d |" % (
                size, stream, seconds(t["quillorn"]), convert, seconds(t["quillorn_zlib"]),
                paired(t, "quillorn_zlib", "floor"), seconds(t["list"]), listing,
                seconds(t["list_zlib"]), paired(t, "list_zlib", "floor"), grown))
            targets += ["| CWS %s MiB, stream %s: at most %.2f × inflating alone | %.3f × | %s |" % (
                size, stream, INFLATER_TARGET, convert, verdict(convert <= INFLATER_TARGET)),
                "| CWS %s MiB, stream %s: output within %d bytes of the input | %+d bytes | %s |" % (
                size, stream, SPLICE_SIZE_TARGET, grown, verdict(abs(grown) <= SPLICE_SIZE_TARGET)),
                "| `/L` CWS %s MiB, stream %s: at most %.2f × inflating alone | %.3f × | %s |" % (
                size, stream, INFLATER_LIST_TARGET, listing, verdict(listing <= INFLATER_LIST_TARGET))]
        lines += ["", "Peak resident memory of both inflaters:", "",
                  "| body | quillorn CWS | with zlib alone | `/L` CWS | `/L` with zlib alone |",
                  "|---:|---:|---:|---:|---:|"]
        apart = 0
        for size in sizes:
            key = str(size)
            if (key, "quillorn-cws-zlib") not in memory:
                continue
            apart = max(apart, abs(memory[(key, "quillorn-cws")] - memory[(key, "quillorn-cws-zlib")]),
                        abs(memory[(key, "list-cws")] - memory[(key, "list-cws-zlib")]))
            lines.append("| %d MiB | %d KiB | %d KiB | %d KiB | %d KiB |" % (
                size, memory[(key, "quillorn-cws")], memory[(key, "quillorn-cws-zlib")],
                memory[(key, "list-cws")], memory[(key, "list-cws-zlib")]))
        targets.append("| memory: both inflaters within %d KiB | %d KiB apart | %s |" % (
            INFLATER_MEMORY_TARGET, apart, verdict(apart <= INFLATER_MEMORY_TARGET)))
    path = os.path.join(scratch, "time-list-fws.json")
    if os.path.exists(path):
        with open(path) as f:
            t = json.load(f)
        size = open(os.path.join(scratch, "list-fws-size.txt")).read().strip()
        ratio = paired(t, "list", "walk")
        lines += ["", "`/L` of a %s MiB FWS reads each tag's header at its offset and passes "
                  "over its body: %s, against %s for a Python walk of the tag headers "
                  "(`bench/tag_walk.py`), %.3f ×." % (size, seconds(t["list"]), seconds(t["walk"]), ratio)]
        targets.append("| `/L` FWS %s MiB: at most a Python walk of its tag headers | %.3f × | %s |" % (
            size, ratio, verdict(ratio <= 1.0)))
    path = os.path.join(scratch, "time-list-small-tags.json")
    if os.path.exists(path):
        with open(path) as f:
            t = json.load(f)
        size = open(os.path.join(scratch, "list-small-tags-size.txt")).read().strip()
        ratio = paired(t, "list", "walk")
        lines += ["", "`/L` of a %s MiB FWS of small tags (8 to 160 bytes each) reads the tag headers "
                  "a 4 KiB block at a time: %s, against %s for a Python walk of its tag headers, %.3f ×." % (
                      size, seconds(t["list"]), seconds(t["walk"]), ratio)]
        targets.append("| `/L` of a %s MiB FWS of small tags ÷ a Python walk of its tag headers: "
                       "at most 0.3 | %.3f × | %s |" % (size, ratio, verdict(ratio <= 0.3)))
    return lines, targets


def zws(scratch, memory):
    """The ZWS rows and their targets, or nothing if none ran."""
    path = os.path.join(scratch, "time-zws.json")
    if not os.path.exists(path):
        return [], []
    with open(path) as f:
        t = json.load(f)
    size = open(os.path.join(scratch, "zws-size.txt")).read().strip()
    convert, listing = paired(t, "quillorn", "recode"), paired(t, "list", "decode")
    lines = ["", "## ZWS", "",
             "A %s MiB body, LZMA-encoded by the SDK (lc 3, lp 0, pb 2, a 16 MiB dictionary, an end "
             "marker; `bench/lzma_floor.c`). `/A` of it (Version 13, so the output stays ZWS and is "
             "encoded again at the input's properties) against the SDK's own decode-then-encode at "
             "those properties, streamed; `/L` against the SDK's decode alone." % size, "",
             "| run | time | peak memory |", "|---|---:|---:|"]
    for name, key in (("quillorn", "quillorn-zws"), ("recode", "recode-zws"), ("list", "list-zws"),
                      ("decode", "decode-zws")):
        lines.append("| %s | %s | %d KiB |" % (name, seconds(t[name]), memory[(size, key)]))
    lines += ["", "Most of the memory is the encoder's match finder, about 11.5 times the dictionary "
              "(at most the body's length); the decoder's dictionary is allocated to the body's "
              "length where the properties name a larger one."]
    targets = ["| ZWS %s MiB: at most %.2f × the SDK's decode-then-encode | %.3f × | %s |" % (
                   size, ZWS_TARGET, convert, verdict(convert <= ZWS_TARGET)),
               "| `/L` ZWS %s MiB: at most %.2f × the SDK's decode | %.3f × | %s |" % (
                   size, ZWS_LIST_TARGET, listing, verdict(listing <= ZWS_LIST_TARGET))]
    return lines, targets


def small_movies(scratch, machine):
    """The rows of the small-movie batches, or nothing if none ran."""
    count = int(open(os.path.join(scratch, "small-count.txt")).read())
    if count == 0:
        return []
    sizes = dict(line.rstrip("\n").split("\t") for line in open(os.path.join(scratch, "small-bytes.tsv")))
    lines = ["", "## Batches of small movies", "",
             "%d FWS movies (%.0f KB on average) and %d CWS movies (%.0f KB on average), "
             "Version 8, bodies of 4 to 200 KB spread evenly on a log scale. Times are per "
             "file: the batch's median time divided by %d. One process per file from a "
             "shell loop, with `xargs -P %s`, and (where the program takes many paths) "
             "one `/O` run over all of them (which flushes every file to disk before it "
             "replaces it; the other runs flush nothing); `/L` lists all of them in one "
             "run, reading each to its end (CWS inflated whole, FWS walked by its tag "
             "headers) and writing nothing." % (
                 count, int(sizes["small-fws"]) / count / 1000, count,
                 int(sizes["small-cws"]) / count / 1000, count, machine["jobs"]), ""]
    if machine.get("small_note"):
        lines += ["- **Note:** %s" % machine["small_note"], ""]
    head = ["| movies | quillorn, a process each | `cp`, a process each | ÷ cp "]
    rule = "|---|---:|---:|---:"
    timings = {kind: json.load(open(os.path.join(scratch, "time-small-%s.json" % kind)))
               for kind in ("fws", "cws")}
    static = all("quillorn_static" in t for t in timings.values())
    overwrite = all("overwrite_all" in t for t in timings.values())
    listing = all("list_all" in t for t in timings.values())
    if static:
        head.append("| C++ runtime linked in | ÷ shared ")
        rule += "|---:|---:"
    head.append("| quillorn, `xargs -P` | `cp`, `xargs -P` | ÷ cp | `cp`, one process ")
    rule += "|---:|---:|---:|---:"
    if overwrite:
        head.append("| quillorn `/O`, one process | ÷ a process each ")
        rule += "|---:|---:"
    if listing:
        head.append("| quillorn `/L`, one process ")
        rule += "|---:"
    lines += ["".join(head) + "|", rule + "|"]
    for kind, t in timings.items():
        row = "| %s | %s | %s | %.2f " % (kind.upper(), per_file(t["quillorn"], count),
                                         per_file(t["cp"], count), paired(t, "quillorn", "cp"))
        if static:
            row += "| %s | %.2f " % (per_file(t["quillorn_static"], count),
                                      paired(t, "quillorn_static", "quillorn"))
        row += "| %s | %s | %.2f | %s " % (
            per_file(t["quillorn_xargs"], count), per_file(t["cp_xargs"], count),
            paired(t, "quillorn_xargs", "cp_xargs"), per_file(t["cp_one"], count))
        if overwrite:
            row += "| %s | %.2f " % (per_file(t["overwrite_all"], count),
                                      paired(t, "overwrite_all", "quillorn"))
        if listing:
            row += "| %s " % per_file(t["list_all"], count)
        lines.append(row + "|")
    return lines


def folders(scratch):
    """The rows of /O /S over folders of small movies and of one movie a
    process, and their targets; nothing for what did not run."""
    lines, targets = [], []
    path = os.path.join(scratch, "folder-counts.txt")
    rows = [line.split("\t") for line in open(path) if line.strip()] if os.path.exists(path) else []
    if rows:
        lines += ["", "## A folder in place (`/O /S`)", "",
                  "A folder of small FWS movies (Version 8, bodies of 4 to 200 KB spread evenly "
                  "on a log scale) converted in place by one `/O /S` run, which makes every "
                  "file durable before it reports it done, against `cp -r` of the same folder "
                  "followed by `sync -f` (one flush of its file system). Each side starts from "
                  "a fresh copy of the folder with nothing dirty in the page cache.", "",
                  "| movies | bytes | quillorn `/O /S` | per file | `cp -r && sync -f` | per file | ÷ |",
                  "|---:|---:|---:|---:|---:|---:|---:|"]
        for count, size in rows:
            count = int(count)
            with open(os.path.join(scratch, "time-folder-%d.json" % count)) as f:
                t = json.load(f)
            ratio = paired(t, "overwrite_folder", "cp_sync")
            lines.append("| %d | %s | %s | %s | %s | %s | %.2f |" % (
                count, size.strip(), seconds(t["overwrite_folder"]), per_file(t["overwrite_folder"], count),
                seconds(t["cp_sync"]), per_file(t["cp_sync"], count), ratio))
            targets.append("| `/O /S` over %d small movies: at most %.1f × `cp -r && sync -f` | %.2f × | %s |"
                           % (count, FOLDER_TARGET, ratio, verdict(ratio <= FOLDER_TARGET)))
    path = os.path.join(scratch, "time-one-file.json")
    if os.path.exists(path):
        with open(path) as f:
            t = json.load(f)
        size, runs = open(os.path.join(scratch, "one-file.txt")).read().split()
        ratio = paired(t, "quillorn", "cp")
        lines += ["", "One FWS movie of a %s-byte body, one process a file, each run into a new "
                  "file (%s runs a round from a shell loop): quillorn %s, `cp` of the same file "
                  "%s, %.2f ×." % (size, runs, per_file(t["quillorn"], int(runs)),
                                   per_file(t["cp"], int(runs)), ratio)]
        targets.append("| one small movie a process: at most %.1f × `cp` of it | %.2f × | %s |"
                       % (ONE_FILE_TARGET, ratio, verdict(ratio <= ONE_FILE_TARGET)))
    return lines, targets


# How kIoSize (swf/io_size.h) was chosen: measured once by hand, not by
# this script, so it is carried over from run to run.
READ_SIZE = [
    "## The read size after the edit window (`kIoSize`)", "",
    "Measured on 2026-12-23 with hyperfine (3 to 10 runs each, means), the same build with the size changed "
    "alone, on a machine busy with other work (load 14 to 18 on 15 cores), so only large differences count:", "",
    "| read size | FWS 256 MiB | CWS 64 MiB | 300 small FWS movies, one process each |",
    "| ---: | ---: | ---: | ---: |",
    "| 1 KiB (the old chunk) | 293 ms | 3.66 s, 3.99 s | 796 ms, 1009 ms |",
    "| 16 KiB | 292 ms | 3.25 s, 3.43 s | 720 ms, 901 ms |",
    "| 64 KiB | 335 ms (one outlier of 917) | 3.94 s, 3.26 s | 821 ms, 1034 ms |",
    "| 128 KiB | 268 ms | 3.48 s, 3.52 s | 857 ms, 1065 ms |",
    "| 256 KiB | 288 ms | 3.74 s | 981 ms |", "",
    "FWS hardly depends on it (the kernel copies all but the first window and the last buffer); CWS gains "
    "5 to 20 % over 1 KiB reads from 16 KiB up; small movies show no difference that the noise does not "
    "swamp up to 64 KiB, and seem to lose from 128 KiB (probably the buffers: from that size on the C library maps them afresh for each run). "
    "The program uses 64 KiB. The edit window stays 1024 bytes whatever this size is.", ""]


def main():
    scratch, output = sys.argv[1], sys.argv[2]
    machine = dict(line.rstrip("\n").split("=", 1)
                   for line in open(os.path.join(scratch, "machine.txt")) if "=" in line)
    sizes = [int(line) for line in open(os.path.join(scratch, "sizes.txt")) if line.strip()]
    memory = {}
    for line in open(os.path.join(scratch, "memory.tsv")):
        size, command, kib = line.rstrip("\n").split("\t")
        memory[(size, command)] = int(kib)
    largest = max(sizes)

    lines = ["# Benchmark results", "",
             "Written by `bench/run` on %s." % machine["date"], "",
             "- Machine: %s, %s cores, %s RAM, Linux %s" % (
                 machine["cpu"], machine["cores"], machine["memory"], machine["kernel"]),
             "- Scratch file system: %s (%s); files in the page cache" % (
                 machine["fstype"], machine["scratch"]),
             "- Converter: %s, %s build, %s" % (machine["compiler"], machine["build_type"],
                                               machine["binary"]),
             "- zlib: %s for the converter, %s for the Python floor; %s" % (
                 machine["zlib"], machine["python_zlib"], machine["python"]),
             "- %s rounds per size; in each round every command runs once, in an order "
             "rotated from round to round (hyperfine %s). Times are medians; ratios are "
             "medians of the per-round ratios." % (machine["rounds"], machine["hyperfine"]),
             "- Load average (1, 5, 15 min): %s. The targets are meant for a quiet "
             "machine; other work on it makes the ratios noisy." % machine["load"],
             "- Inputs: Version 8 with FileAttributes 0x00, bodies of exactly the size given; "
             "the CWS bodies compress to %s of their size at level 6." % machine["ratio"]]
    if machine.get("note"):
        lines += ["- **Note:** %s" % machine["note"]]

    lines += ["", "## Uncompressed (FWS)", "",
              "The floor writes the 8 header bytes and the edited first 1024 body bytes, "
              "then lets the kernel copy the rest (`copy_file_range`, bench/copy_floor.c).", "",
              "| body | quillorn | `cat in > out` | `cp` | read/write copy (`dd bs=64K`) "
              "| floor | quillorn ÷ cat | quillorn ÷ cp | quillorn ÷ read/write "
              "| quillorn ÷ floor |",
              "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    results = {}
    for size in sizes:
        with open(os.path.join(scratch, "time-%d-fws.json" % size)) as f:
            t = json.load(f)
        results[(size, "fws")] = t
        lines.append("| %d MiB | %s | %s | %s | %s | %s | %.2f | %.2f | %.2f | %.2f |" % (
            size, seconds(t["quillorn"]), seconds(t["cat"]), seconds(t["cp"]), seconds(t["dd"]),
            seconds(t["floor"]), paired(t, "quillorn", "cat"), paired(t, "quillorn", "cp"),
            paired(t, "quillorn", "dd"), paired(t, "quillorn", "floor")))

    lines += ["", "## In place (`/O`, FWS)", "",
              "`/O` writes its result once, into a new file beside the input, flushes "
              "it to disk and swaps it in; the comparison is a plain conversion of a copy "
              "of the same file followed by `sync` of its output, and the same followed by "
              "`mv` of the output over the input, which frees the old file as the "
              "replacement by `/O` does. Each side starts from a fresh copy with nothing "
              "dirty in the page cache.", "",
              "| body | quillorn /O | quillorn, then `sync` of the output | ÷ "
              "| quillorn, `sync`, `mv` over the input | ÷ |",
              "|---:|---:|---:|---:|---:|---:|"]
    for size in sizes:
        with open(os.path.join(scratch, "time-%d-overwrite.json" % size)) as f:
            t = json.load(f)
        results[(size, "overwrite")] = t
        lines.append("| %d MiB | %s | %s | %.2f | %s | %.2f |" % (
            size, seconds(t["overwrite"]), seconds(t["convert_sync"]),
            paired(t, "overwrite", "convert_sync"), seconds(t["convert_sync_mv"]),
            paired(t, "overwrite", "convert_sync_mv")))

    lines += ["", "## Compressed (CWS)", "",
              "| decoded body | quillorn | zlib round trip (level 6, 1 MiB blocks) "
              "| quillorn ÷ zlib |",
              "|---:|---:|---:|---:|"]
    for size in sizes:
        with open(os.path.join(scratch, "time-%d-cws.json" % size)) as f:
            t = json.load(f)
        results[(size, "cws")] = t
        lines.append("| %d MiB | %s | %s | %.3f |" % (
            size, seconds(t["quillorn"]), seconds(t["zlib"]), paired(t, "quillorn", "zlib")))

    splice_rows = []
    splice_path = os.path.join(scratch, "splice-sizes.tsv")
    if os.path.exists(splice_path):
        splice_rows = [tuple(int(v) for v in line.split("\t")) for line in open(splice_path)]
    if splice_rows:
        lines += ["", "## Compressed (CWS), the original's compressed bytes kept", "",
                  "The converter deflates again only the blocks before the first block "
                  "boundary 32 KiB after its edit, and copies the rest of the input's stream "
                  "while inflating it to check it; the floor inflates and checks the stream "
                  "without writing anything (`bench/inflate_floor.c`, 64 KiB blocks).", "",
                  "| decoded body | level | quillorn | inflate only | quillorn ÷ floor "
                  "| input | output | output − input |",
                  "|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for size, level, size_in, size_out in splice_rows:
            with open(os.path.join(scratch, "time-splice-%d-%d.json" % (size, level))) as f:
                t = json.load(f)
            results[(size, "splice", level)] = (t, size_out - size_in)
            lines.append("| %d MiB | %d | %s | %s | %.3f | %d | %d | %+d |" % (
                size, level, seconds(t["quillorn"]), seconds(t["floor"]),
                paired(t, "quillorn", "floor"), size_in, size_out, size_out - size_in))
        lines += ["", "The first blocks are deflated again at the level the input's zlib "
                  "header names (FLEVEL: fastest 1, fast 5, default 6, maximum 9), so the "
                  "output stays within a few bytes of the input."]

    inflater_lines, inflater_targets = second_inflater(scratch, machine, memory, sizes)
    zws_lines, zws_targets = zws(scratch, memory)
    lines += inflater_lines
    lines += zws_lines

    empty = memory[("0", "quillorn-fws")]
    lines += ["", "## Peak resident memory", "",
              "`/usr/bin/time -v`, maximum resident set size. The converter's baseline is "
              "its run on a movie with an empty body: **%d KiB** FWS (CWS: %d KiB)." % (
                  empty, memory[("0", "quillorn-cws")]), "",
              "| body | quillorn FWS | above empty | quillorn CWS | above empty "
              "| `/L` FWS | `/L` CWS | cat | cp | zlib round trip |",
              "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    worst = 0
    for size in sizes:
        fws = memory[(str(size), "quillorn-fws")]
        cws = memory[(str(size), "quillorn-cws")]
        worst = max(worst, fws - empty, cws - empty, memory[(str(size), "list-fws")] - empty,
                    memory[(str(size), "list-cws")] - empty)
        lines.append("| %d MiB | %d KiB | %+d KiB | %d KiB | %+d KiB | %d KiB | %d KiB | %d KiB | %d KiB "
                     "| %d KiB |" % (
            size, fws, fws - empty, cws, cws - empty, memory[(str(size), "list-fws")],
            memory[(str(size), "list-cws")], memory[(str(size), "cat")],
            memory[(str(size), "cp")], memory[(str(size), "zlib")]))
    smallest = min(sizes)
    growth = max(abs(memory[(str(largest), k)] - memory[(str(smallest), k)])
                 for k in ("quillorn-fws", "quillorn-cws", "list-fws", "list-cws"))

    lines += small_movies(scratch, machine)
    folder_lines, folder_targets = folders(scratch)
    lines += folder_lines

    fws_ratio = paired(results[(largest, "fws")], "quillorn", "cat")
    overwrite_ratio = paired(results[(largest, "overwrite")], "overwrite", "convert_sync")
    cws_ratio = paired(results[(largest, "cws")], "quillorn", "zlib")
    lines += ["", "## Targets (%d MiB)" % largest, "",
              "| target | measured | |", "|---|---:|---|",
              "| FWS: at most %.2f × `cat` | %.2f × | %s |" % (
                  FWS_TARGET, fws_ratio, verdict(fws_ratio <= FWS_TARGET)),
              "| `/O`: at most %.2f × a conversion and `sync` | %.2f × | %s |" % (
                  OVERWRITE_TARGET, overwrite_ratio, verdict(overwrite_ratio <= OVERWRITE_TARGET)),
              "| CWS: at most %.2f × the zlib round trip | %.3f × | %s |" % (
                  CWS_TARGET, cws_ratio, verdict(cws_ratio <= CWS_TARGET)),
              "| memory: at most %d KiB above the empty-body run | %+d KiB | %s |" % (
                  MEMORY_TARGET, worst, verdict(worst <= MEMORY_TARGET))]
    if splice_rows:
        splice_largest = max(row[0] for row in splice_rows)
        for size, level, _, _ in splice_rows:
            if size != splice_largest:
                continue
            t, grown = results[(size, "splice", level)]
            ratio = paired(t, "quillorn", "floor")
            lines += ["| CWS %d MiB, level %d: at most %.2f × inflating alone | %.3f × | %s |" % (
                size, level, SPLICE_TARGET, ratio, verdict(ratio <= SPLICE_TARGET)),
                "| CWS %d MiB, level %d: output within %d bytes of the input | %+d bytes | %s |" % (
                size, level, SPLICE_SIZE_TARGET, grown, verdict(abs(grown) <= SPLICE_SIZE_TARGET))]
    lines += inflater_targets
    lines += zws_targets
    lines += folder_targets
    if smallest != largest:
        lines += ["| memory: the same for %d MiB and %d MiB (within 256 KiB) | %d KiB apart | %s |"
                  % (smallest, largest, growth, verdict(growth <= 256))]
    lines += [""]
    if fws_ratio > FWS_TARGET:
        t = results[(largest, "fws")]
        copy_ratio, over_copy = paired(t, "dd", "cat"), paired(t, "quillorn", "dd")
        lines += ["## The FWS target is missed", "",
                  "The converter takes %.2f × `cat` where %.2f × is the target. The ratio "
                  "splits into two measured parts: a plain read/write copy with 64 KiB blocks "
                  "(`dd bs=64K`) takes %.2f × `cat`, and the converter takes %.2f × that "
                  "copy." % (fws_ratio, FWS_TARGET, copy_ratio, over_copy)]
        if copy_ratio > FWS_TARGET:
            lines[-1] += " The read/write copy alone misses the target."
        lines[-1] += (" The floor (header, first chunk, then the kernel's copy) takes %.2f × "
                      "`cat`, and the converter %.2f × the floor." % (
                          paired(t, "floor", "cat"), paired(t, "quillorn", "floor")))
        lines += [""]
    t = results[(largest, "overwrite")]
    lines += ["## What remains of the cost of `/O`" if overwrite_ratio <= OVERWRITE_TARGET
              else "## The `/O` target is missed", "",
              "`/O` takes %.2f × a conversion followed by `sync` of its output (the target "
              "is %.2f ×), and %.2f × the same followed by `mv` of the output over the "
              "input. Both write the body once and flush it; what `/O` does on top is the "
              "lock, the owner, mode and attributes of the new file, the swap with its "
              "checks, the flush of the directory and the freeing of the old file (the "
              "`mv` alone makes the second %.2f × the first)." % (
                  overwrite_ratio, OVERWRITE_TARGET, paired(t, "overwrite", "convert_sync_mv"),
                  paired(t, "convert_sync_mv", "convert_sync")), ""]
    profiles = [(name, os.path.join(scratch, "profile-%s.txt" % name))
                for name in ("quillorn", "dd", "cat")]
    if all(os.path.exists(path) for _, path in profiles):
        lines += ["## Where the FWS time goes (%d MiB, `perf record`)" % largest, "",
                  "The largest symbols of one run each, in per cent of its samples "
                  "(`rep_movs_alternative` and `_copy_to_user` are the kernel copying to and "
                  "from user space, `memcpy_orig` its copy inside the kernel, `__memmove_*` "
                  "and `_IO_*` the C library in the converter).", ""]
        for name, path in profiles:
            lines += ["- %s: %s" % (name, "; ".join(
                "%s %s" % (fields[0], fields[-1]) for fields in
                (line.split() for line in open(path)) if len(fields) >= 3))]
        lines += [""]
    else:
        lines += ["(No profiles: perf could not sample on this machine.)", ""]
    lines += READ_SIZE
    text = "\n".join(lines)
    with open(output, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
