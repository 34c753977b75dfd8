"""/L: one line per file saying what it is and what a run would do to it,
with nothing written anywhere. The crafted movies below spell out their
lines by hand; the corpus is judged against a walk of its own written here,
not the program's."""
import hashlib
import errno
import os
import random
import re
import shutil
import struct
import subprocess
import unittest
import zlib

import harness
import swfkit
import texts
from harness import WINDOWS, native_path
from swfkit import body, cws, file_attributes, fws, movie, tag, zws
from texts import LISTING_WRITE_FAILED, NOT_FOUND, NOT_OPENED, because, expected

HEADER = "path\tkind\tversion\tfile_length\tbody_length\tfirst_tag\tas3\tavm1_code\tabc\tverdict"

FA = file_attributes(0x00)
DO_ACTION = tag(12, b"\x07\x00")  # stop, then ActionEndFlag
DO_INIT_ACTION = tag(59, b"\x01\x00\x07\x00")
DO_ABC = tag(72, b"\x10\x00\x2e\x00" + b"\x00" * 8)
DO_ABC2 = tag(82, b"\x01\x00\x00\x00main\x00" + b"\x10\x00\x2e\x00" + b"\x00" * 8)


def bits_to_bytes(bits):
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


# A MATRIX with neither scale nor rotation and a translation of 0 bits:
# one byte. The wide one has all three, each field of ones, over 11 bytes.
NARROW_MATRIX = b"\x00"
WIDE_MATRIX = bits_to_bytes("1" + "10001" + "1" * 34 + "1" + "00011" + "1" * 6 + "01100" + "1" * 24)
assert len(WIDE_MATRIX) == 11


def place_object(code, flags):
    # Flags, then a depth and a character for a place, then clip actions.
    rest = b"\x00\x00\x00\x00\x00\x00" + b"\x01\x00\x00\x00\x02\x00\x00\x00\x07\x00\x00\x00\x00\x00"
    if code == 70:
        return tag(70, bytes([flags, 0x00]) + struct.pack("<HH", 1, 1) + rest)
    return tag(26, bytes([flags]) + struct.pack("<HH", 1, 1) + rest)


def define_button(actions, matrix=NARROW_MATRIX):
    record = b"\x0f" + struct.pack("<HH", 2, 1) + matrix
    return tag(7, struct.pack("<H", 3) + record + record + b"\x00" + actions)


def define_button2(action_offset):
    record = b"\x0f" + struct.pack("<HH", 2, 1) + NARROW_MATRIX + b"\x08\x00\x00\x00"
    condition = b"\x00\x00\x08\x00\x07\x00"
    return tag(34, struct.pack("<HBH", 4, 0, action_offset) + record + b"\x00" + condition)


def sprite(tags, end=True):
    return tag(39, struct.pack("<HH", 5, 1) + b"".join(tags) + (tag(1) + tag(0) if end else b""))


def nested(depth, inner):
    """`inner` inside `depth` sprites, each inside the one before."""
    for _ in range(depth):
        inner = sprite([inner])
    return inner


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def big_movie(flags=0x00):
    """Over several chunks: code first, then incompressible data, then End."""
    return movie([file_attributes(flags), DO_ACTION, tag(87, noise(5000, 3), long_header=True)])


def cut_stream(data, keep):
    """A CWS file whose zlib stream is cut to its first `keep` bytes."""
    return data[:8 + keep]


def bad_checksum(data):
    return data[:-1] + bytes([data[-1] ^ 0xFF])


# (name, file, kind, version, file_length, body_length, first_tag, as3,
#  avm1_code, abc, verdict without /R, verdict with /R); None: the fields
# from the header and the length of the file itself.
V8 = fws(8, movie([FA]))
CODE_KINDS = [
    ("DoAction", DO_ACTION, "yes"),
    ("DoInitAction", DO_INIT_ACTION, "yes"),
    ("PlaceObject2 clip actions", place_object(26, 0x86), "yes"),
    ("PlaceObject2", place_object(26, 0x06), "no"),
    ("PlaceObject3 clip actions", place_object(70, 0x86), "yes"),
    ("PlaceObject3", place_object(70, 0x06), "no"),
    ("DefineButton actions", define_button(b"\x07\x00"), "yes"),
    ("DefineButton wide matrix actions", define_button(b"\x07\x00", WIDE_MATRIX), "yes"),
    ("DefineButton no actions", define_button(b"\x00", WIDE_MATRIX), "no"),
    ("DefineButton2 action offset", define_button2(14), "yes"),
    ("DefineButton2 no action offset", define_button2(0), "no"),
]


def movie_cases():
    cases = [
        ("fa-first", V8, "FWS", 8, None, None, "FileAttributes", "0", "no", "no", "convert", "skip"),
        ("fa-first-as3", fws(10, movie([file_attributes(0x08)])), "FWS", 10, None, None,
         "FileAttributes", "1", "no", "no", "skip", "revert"),
        ("fa-long-header", fws(8, movie([file_attributes(0x19, long_header=True)])), "FWS", 8, None, None,
         "FileAttributes", "1", "no", "no", "convert", "skip"),
        ("fa-later", fws(8, movie([tag(9, b"\x00\x00\x00"), file_attributes(0x01)])), "FWS", 8, None, None,
         "later", "0", "no", "no", "convert-with-A", "skip"),
        ("fa-missing", fws(7, movie([tag(9, b"\x00\x00\x00")])), "FWS", 7, None, None,
         "none", "-", "no", "no", "convert-with-A", "skip"),
        ("fa-of-length-0", fws(8, movie([tag(69)])), "FWS", 8, None, None,
         "none", "-", "no", "no", "convert-with-A", "skip"),
        # /A finds it however far into the first frame it lies.
        ("fa-beyond-the-window", fws(8, movie([tag(87, b"\x00" * 1100), FA])), "FWS", 8, None, None,
         "later", "0", "no", "no", "convert-with-A", "skip"),
        ("fa-after-a-5000-byte-tag", cws(8, movie([tag(87, noise(5000, 2)), file_attributes(0x08)])), "CWS", 8,
         None, None, "later", "1", "no", "no", "convert-with-A", "skip"),
        # The header at 1020, its end at 1026.
        ("fa-across-byte-1024", fws(8, movie([tag(87, bytes(1001)), FA])), "FWS", 8, None, None,
         "later", "0", "no", "no", "convert-with-A", "skip"),
        ("fa-in-the-second-frame", fws(8, body([tag(9, b"\x00\x00\x00"), tag(1), FA, tag(0)])), "FWS", 8,
         None, None, "none", "-", "no", "no", "convert-with-A", "skip"),
        ("fa-after-end", fws(8, body([tag(9, b"\x00\x00\x00"), tag(0), FA])), "FWS", 8, None, None,
         "none", "-", "no", "no", "convert-with-A", "skip"),
        ("empty-body", b"FWS\x08\x08\x00\x00\x00", "FWS", 8, 8, 8, "none", "-", "no", "no", "convert", "skip"),
        ("code-after-a-sprite", fws(8, movie([FA, sprite([]), DO_ACTION])), "FWS", 8, None, None,
         "FileAttributes", "0", "yes", "no", "convert", "skip"),
        ("code-after-the-end-of-a-sprite",
         fws(8, movie([FA, tag(39, struct.pack("<HH", 5, 1) + tag(0) + DO_ACTION)])), "FWS", 8, None, None,
         "FileAttributes", "0", "no", "no", "convert", "skip"),
        ("code-after-end", fws(8, body([FA, tag(1), tag(0), DO_ACTION])), "FWS", 8, None, None,
         "FileAttributes", "0", "no", "no", "convert", "skip"),
        ("sprites-64-deep", fws(8, movie([FA, nested(64, DO_ACTION)])), "FWS", 8, None, None,
         "FileAttributes", "0", "yes", "no", "convert", "skip"),
        # Deeper than the walk follows: passed over whole.
        ("sprites-65-deep", fws(8, movie([FA, nested(65, DO_ACTION)])), "FWS", 8, None, None,
         "FileAttributes", "0", "no", "no", "convert", "skip"),
        # Version 9 or more and played as AVM1: only /A converts it.
        ("v10-fa-first-bit-clear", fws(10, movie([FA])), "FWS", 10, None, None,
         "FileAttributes", "0", "no", "no", "convert-with-A", "revert"),
        ("v43-fa-later-bit-set", cws(43, movie([tag(9, b"\x00\x00\x00"), file_attributes(0x08)])), "CWS", 43,
         None, None, "later", "1", "no", "no", "convert-with-A", "revert"),
        ("v9-fa-missing", fws(9, movie([DO_ACTION])), "FWS", 9, None, None,
         "none", "-", "yes", "no", "convert-with-A", "revert"),
        # Played as AVM2 already, whatever the Version: /A has nothing to do.
        ("v8-fa-first-as3", fws(8, movie([file_attributes(0x08)])), "FWS", 8, None, None,
         "FileAttributes", "1", "no", "no", "convert", "skip"),
        ("DoABC", fws(9, movie([file_attributes(0x08), DO_ABC])), "FWS", 9, None, None,
         "FileAttributes", "1", "no", "yes", "skip", "revert"),
        ("DoABC2-and-code", fws(9, movie([file_attributes(0x08), DO_ACTION, DO_ABC2])), "FWS", 9, None, None,
         "FileAttributes", "1", "yes", "yes", "skip", "revert"),
        ("cws", cws(8, movie([FA, sprite([DO_INIT_ACTION])]), file_length=1234), "CWS", 8, 1234, None,
         "FileAttributes", "0", "yes", "no", "convert", "skip"),
        ("cws-over-many-chunks", cws(6, movie([tag(87, noise(3000, 1), long_header=True), DO_ABC]))
         + b"after the stream", "CWS", 6, None, 8 + len(movie([tag(87, noise(3000, 1)), DO_ABC])),
         "none", "-", "no", "yes", "convert-with-A", "skip"),
        ("zws-v13", zws(13, movie([FA, DO_ACTION]), end_marker=False), "ZWS", 13, None, None,
         "FileAttributes", "0", "yes", "no", "convert-with-A", "revert"),
        ("zws-v8-damaged", b"ZWS\x08" + struct.pack("<I", 100) + b"\x05\x00\x00\x00" + b"\x5d" * 9, "damaged", 8, 100,
         "-", "-", "-", "-", "-", "refuse", "skip"),
        ("not-a-movie", b"GIF89a" + b"\x00" * 20, "not-swf", "-", "-", "-", "-", "-", "-", "-", "refuse", "refuse"),
        ("shorter-than-a-header", b"FWS\x08\x10\x00", "not-swf", "-", "-", "-", "-", "-", "-", "-",
         "refuse", "refuse"),
        ("empty-file", b"", "not-swf", "-", "-", "-", "-", "-", "-", "-", "refuse", "refuse"),
        ("damaged-early", cut_stream(cws(8, movie([FA])), 12), "damaged", 8, None, "-",
         "-", "-", "-", "-", "refuse", "skip"),
        # Version 9, but nothing shows that it plays as AVM2: the /A run
        # takes it, and fails.
        ("damaged-not-zlib", b"CWS\x09" + struct.pack("<I", 50) + b"not zlib at all", "damaged", 9, 50, "-",
         "-", "-", "-", "-", "refuse", "refuse"),
        ("damaged-late-v10-as3", cut_stream(cws(10, big_movie(0x08)), 3000), "damaged", 10, None, "-",
         "FileAttributes", "1", "yes", "-", "skip", "refuse"),
        # The first chunk and the code before the cut are known, not what follows.
        ("damaged-late", cut_stream(cws(8, big_movie()), 3000), "damaged", 8, None, "-",
         "FileAttributes", "0", "yes", "-", "refuse", "skip"),
        # The movie's End lies chunks before the wrong checksum, so all of
        # it is known; where the last chunk holds it, that chunk is lost.
        ("damaged-checksum", bad_checksum(cws(8, movie([FA, DO_ACTION]) + noise(3000, 4))), "damaged", 8, None,
         "-", "FileAttributes", "0", "yes", "no", "refuse", "skip"),
        ("damaged-checksum-in-the-last-chunk", bad_checksum(cws(8, big_movie())), "damaged", 8, None, "-",
         "FileAttributes", "0", "yes", "-", "refuse", "skip"),
        ("cut-tag", fws(8, body([FA, tag(87, b"x" * 100)])[:-50], 18 + 110 + 8), "FWS", 8, 18 + 110 + 8, None,
         "FileAttributes", "0", "no", "no", "convert", "skip"),
        ("cut-code", fws(8, body([FA]) + struct.pack("<H", 12 << 6 | 10) + b"\x07"), "FWS", 8, None, None,
         "FileAttributes", "0", "yes", "no", "convert", "skip"),
        ("cut-long-header", fws(8, body([FA]) + b"\xbf\x03\x10"), "FWS", 8, None, None,
         "FileAttributes", "0", "no", "no", "convert", "skip"),
        ("cws-cut-tag", cws(8, body([FA, tag(87, b"x" * 100)])[:-50]), "CWS", 8, None, None,
         "FileAttributes", "0", "no", "no", "convert", "skip"),
    ]
    for label, code, avm1 in CODE_KINDS:
        for where, tags in (("top level", [code]), ("in a sprite", [sprite([code])])):
            cases.append(("%s, %s" % (label, where), fws(8, movie([FA] + tags)), "FWS", 8, None, None,
                          "FileAttributes", "0", avm1, "no", "convert", "skip"))
    return cases


CASES = movie_cases()


def file_name(index):
    return "m%02d.swf" % index


def line(path, fields):
    return "\t".join([native_path(path)] + [str(f) for f in fields])


def listing_bytes(lines):
    """What standard output must hold: the header and `lines`, each with the
    console's line break."""
    text = "".join(l + "\n" for l in [HEADER] + lines).encode("cp932" if WINDOWS else "utf-8")
    return text.replace(b"\n", b"\r\n") if WINDOWS else text


def snapshot(top):
    """Every name under `top` with its type, size, time and content."""
    seen = {}
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            digest = None
            if os.path.isfile(path) and not os.path.islink(path) and os.access(path, os.R_OK):
                # In pieces: a case's sparse file holds 4 GiB.
                digest = hashlib.sha256()
                with open(path, "rb") as f:
                    for piece in iter(lambda: f.read(1 << 20), b""):
                        digest.update(piece)
                digest = digest.hexdigest()
            seen[os.path.relpath(path, top)] = (info.st_mode, info.st_size, info.st_mtime_ns, digest)
    return seen


class Listing(harness.Case):
    def expected_line(self, index, case, revert):
        name, data = case[0], case[1]
        kind, version, file_length, body_length, first_tag, as3, avm1, abc = case[2:10]
        if file_length is None:
            file_length = struct.unpack("<I", data[4:8])[0]
        if body_length is None:
            body_length = 8 + len(swfkit.decoded_body(data))
        verdict = case[11] if revert else case[10]
        return line(self.path(file_name(index)),
                    [kind, version, file_length, body_length, first_tag, as3, avm1, abc, verdict])

    def assertListsAndWritesNothing(self, args, stdout, stderr=b"", status=None, preexec_fn=None):
        """Runs /L with `args` and checks its streams and status, and that no
        file anywhere under the case's directory (its temporary directory
        included) was made, changed or removed."""
        before = snapshot(self.dir)
        result = self.run_quillorn(*args, preexec_fn=preexec_fn)
        if status is None:
            status = 1 if any(l.endswith("\trefuse") for l in stdout) else 0
        self.assertEqual((result.status, result.stdout.decode("latin-1").splitlines(), result.stderr),
                         (status, listing_bytes(stdout).decode("latin-1").splitlines(), stderr))
        self.assertEqual(result.stdout, listing_bytes(stdout))
        self.assertEqual(snapshot(self.dir), before)
        self.assertEqual(self.temp_files(), [])
        return result

    def test_each_movie_in_both_modes(self):
        for index, case in enumerate(CASES):
            self.put(file_name(index), case[1])
        for revert in (False, True):
            mode = ["/R"] if revert else []
            for index, case in enumerate(CASES):
                with self.subTest(case[0], revert=revert):
                    self.assertListsAndWritesNothing(
                        ["/L"] + mode + [file_name(index)], [self.expected_line(index, case, revert)])
            with self.subTest("every movie in one run", revert=revert):
                names = [file_name(i) for i in range(len(CASES))]
                lines = [self.expected_line(i, case, revert) for i, case in enumerate(CASES)]
                self.assertListsAndWritesNothing(mode + names + ["/l"], lines, status=1)

    def test_status_is_0_when_no_line_refuses(self):
        self.put("a.swf", V8)
        self.put("b.swf", CASES[1][1])
        self.assertListsAndWritesNothing(["/L", "a.swf", "b.swf"], [
            line(self.path("a.swf"), ["FWS", 8, len(V8), len(V8), "FileAttributes", 0, "no", "no", "convert"]),
            line(self.path("b.swf"), ["FWS", 10, len(CASES[1][1]), len(CASES[1][1]), "FileAttributes", 1,
                                      "no", "no", "skip"])], status=0)

    def test_overwrite_and_file_attributes_first_are_ignored(self):
        self.put("a.swf", fws(8, movie([tag(9, b"\x00\x00\x00")])))
        size = len(self.get("a.swf"))
        expected_line = line(self.path("a.swf"), ["FWS", 8, size, size, "none", "-", "no", "no", "convert-with-A"])
        for args in (["/O", "/L"], ["/L", "/A"], ["/A", "/O", "/L"]):
            with self.subTest(args=args):
                self.assertListsAndWritesNothing(args + ["a.swf"], [expected_line])

    def test_paths_that_cannot_be_opened(self):
        os.mkdir(self.path("dir.swf"))
        self.put("a.swf", V8)
        unopened = ["-"] * 8 + ["refuse"]
        stderr = (expected(NOT_FOUND, path=native_path(self.path("missing.swf"))) +
                  expected(because(NOT_OPENED, errno.EISDIR), path=native_path(self.path("dir.swf"))))
        self.assertListsAndWritesNothing(["/L", "missing.swf", "dir.swf", "a.swf"], [
            line(self.path("missing.swf"), unopened),
            line(self.path("dir.swf"), unopened),
            line(self.path("a.swf"), ["FWS", 8, len(V8), len(V8), "FileAttributes", 0, "no", "no", "convert"]),
        ], stderr=stderr, status=1)

    def test_an_unreadable_file(self):
        preexec = harness.unprivileged_or_skip(self)
        self.put("a.swf", V8)
        os.chmod(self.path("a.swf"), 0o200)
        self.assertListsAndWritesNothing(["/L", "a.swf"], [line(self.path("a.swf"), ["-"] * 8 + ["refuse"])],
                                         stderr=expected(because(NOT_OPENED, errno.EACCES), path=native_path(self.path("a.swf"))),
                                         status=1, preexec_fn=preexec)

    @unittest.skipIf(WINDOWS, "POSIX names may hold control bytes")
    def test_control_bytes_in_a_path_do_not_break_the_line(self):
        self.put("a\tb\nc.swf", V8)
        result = self.run_quillorn("/L", "a\tb\nc.swf")
        self.assertEqual(result.stdout, listing_bytes([line(self.path("a?b?c.swf"), [
            "FWS", 8, len(V8), len(V8), "FileAttributes", 0, "no", "no", "convert"])]))

    @unittest.skipIf(WINDOWS, "POSIX devices")
    def test_a_listing_that_cannot_be_written_fails(self):
        self.put("a.swf", V8)
        with open("/dev/full", "wb") as full:
            completed = subprocess.run(harness.RUNNER + [harness.BIN, "/L", "a.swf"], cwd=self.dir,
                                       env=dict(os.environ, LC_ALL=harness.LOCALE), stdout=full,
                                       stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((completed.returncode, harness.without_prefix(completed.stderr)), (1, expected(LISTING_WRITE_FAILED)))

    @unittest.skipIf(WINDOWS, "POSIX pipes")
    def test_a_pipe_is_read_where_a_file_would_be_sought(self):
        # No seeking on a pipe: what is passed over is read and counted.
        for index in (CASES.index(next(c for c in CASES if c[0] == name))
                      for name in ("fa-beyond-the-window", "cut-tag", "cws-over-many-chunks", "damaged-late")):
            case = CASES[index]
            with self.subTest(case[0]):
                completed = subprocess.run(harness.RUNNER + [harness.BIN, "/L", "/dev/stdin"], cwd=self.dir,
                                           env=dict(os.environ, LC_ALL=harness.LOCALE), input=case[1],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                fields = self.expected_line(index, case, False).split("\t")[1:]
                self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                                 (1 if fields[-1] == "refuse" else 0,
                                  listing_bytes(["\t".join(["/dev/stdin"] + fields)]), b""))

    @unittest.skipIf(WINDOWS, "a sparse file made with POSIX calls")
    def test_a_body_beyond_4_gib_is_measured_and_refused(self):
        # A sparse file: one tag's body of almost 4 GiB, sought over, then
        # zeros (an End tag). No FileLength can hold the result, so a run
        # would fail.
        prefix = body([FA, tag(87, b"", long_header=True)[:2] + struct.pack("<I", 0xFFFFFFF0)])
        size = 8 + len(prefix) + 0xFFFFFFF0 + 100
        # The FileLength of a writer that counts in 32 bits (0 would mark it unfinished).
        path = self.put("large.swf", fws(8, prefix, size & 0xFFFFFFFF))
        with open(path, "r+b") as f:
            f.truncate(size)
        self.assertListsAndWritesNothing(["/L", "large.swf"], [line(path, [
            "FWS", 8, size & 0xFFFFFFFF, size, "FileAttributes", 0, "no", "no", "refuse"])])


# Past the first window an FWS is read in blocks of 4 KiB at file offsets
# that 4096 divides: the movies below put tag headers across their edges.
BLOCK = 4096


def small_tags(count, seed):
    """`count` DefineBinaryData tags of 0 to 70 bytes, short and long headers."""
    rng = random.Random(seed)
    return [tag(87, noise(rng.randint(0, 70), seed + i), long_header=rng.random() < 0.2) for i in range(count)]


def reaching(tags, header_at):
    """`tags` and a DefineBinaryData tag after them that puts the next
    header at file offset `header_at`."""
    length = header_at - 8 - len(body(tags)) - 6
    assert length >= 0, header_at
    return tags + [tag(87, noise(length, header_at), long_header=True)]


def across_edges(pieces):
    """A body of small tags with each (file offset, tag) of `pieces` put
    there, then ShowFrame and End."""
    tags = []
    for index, (at, placed) in enumerate(pieces):
        tags = reaching(tags + small_tags(30, index), at) + [placed]
    return movie(tags)


def edge_movies():
    """(name, file): each header that the walk reads across an edge."""
    do_action_long = tag(12, b"\x07\x00", long_header=True)
    short_across = across_edges([(BLOCK - 1, DO_ACTION), (3 * BLOCK - 1, file_attributes(0x08))])
    long_across = across_edges([(k * BLOCK - k, do_action_long if k == 5 else tag(87, b"\x00" * k, long_header=True))
                                for k in range(1, 6)] + [(7 * BLOCK - 3, DO_ABC)])
    # 20000 bytes passed over from inside one block to inside the sixth after it.
    past_blocks = across_edges([(BLOCK + 100, tag(87, noise(20000, 7), long_header=True)),
                                (7 * BLOCK - 1, DO_INIT_ACTION)])
    ends_at_edge = across_edges([(2 * BLOCK - 2, tag(1)), (3 * BLOCK - 2, tag(0))])[:3 * BLOCK - 8]
    movies = [("short headers across edges", fws(8, short_across)),
              ("long headers across edges", fws(10, long_across)),
              ("a long tag past several blocks", fws(8, past_blocks)),
              ("End ending at an edge", fws(8, ends_at_edge))]
    # The file ends inside a header: a byte of a short one after an edge,
    # four of a long one across it.
    for name, at, keep in (("a short header cut after an edge", 3 * BLOCK, 1),
                           ("a long header cut across an edge", 3 * BLOCK - 2, 4)):
        cut = across_edges([(at, DO_ABC)])[:at - 8 + keep]
        movies.append((name, fws(8, cut)))
    return movies


class BlockEdges(harness.Case):
    def test_headers_across_the_edges_of_the_blocks_read(self):
        movies = edge_movies()
        names = []
        for index, (name, data) in enumerate(movies):
            names.append(self.put("e%d.swf" % index, data))
        for revert in (False, True):
            with self.subTest(revert=revert):
                result = self.run_quillorn(*(["/L"] + (["/R"] if revert else []) + names))
                want = [line(path, model_listing(data, revert)) for path, (_, data) in zip(names, movies)]
                self.assertEqual(result.stdout.decode("latin-1").replace("\r\n", "\n").split("\n")[1:-1], want)
                self.assertEqual(result.stderr, b"")

    @unittest.skipIf(WINDOWS, "strace")
    def test_small_tags_take_far_fewer_reads_than_tags(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is missing")
        count = 20000
        data = fws(8, movie([FA] + small_tags(count, 5) + [DO_ACTION]))
        path = self.put("small.swf", data)
        trace = self.path("trace")
        # LeakSanitizer cannot work under ptrace: a sanitizer build leaves it off here.
        env = dict(os.environ, LC_ALL=harness.LOCALE,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        completed = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=read,pread64",
                                    harness.BIN, "/L", path], cwd=self.dir, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if completed.returncode != 0 and b"ptrace" in completed.stderr:
            self.skipTest("strace cannot trace here")
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (0, listing_bytes([line(path, model_listing(data, False))]), b""))
        with open(trace) as f:
            reads = len(re.findall(r"^(?:\d+ +)?p?read(?:64)?\(", f.read(), re.M))
        # About one a block (the movie takes some 250 of 4 KiB), and the start's.
        self.assertLess(reads, count // 20)


# The corpus, against a walk written here.
MAX_SPRITE_DEPTH = 64


def model_header_tag(body_bytes, at, end):
    """(code, length, payload offset) of the header at `at`, or None where
    it does not lie before `end`."""
    end = min(end, len(body_bytes))
    if at + 2 > end:
        return None
    value = body_bytes[at] | body_bytes[at + 1] << 8
    code, length = value >> 6, value & 0x3F
    if length == 0x3F:
        if at + 6 > end:
            return None
        return code, struct.unpack_from("<I", body_bytes, at + 2)[0], at + 6
    return code, length, at + 2


def model_matrix_end(data, at):
    """The offset after a MATRIX at `at` in `data`, or None if it does not fit."""
    bits = "".join(format(b, "08b") for b in data[at:at + 17])  # a MATRIX is at most 17 bytes
    position = 0

    def take(count):
        nonlocal position
        if position + count > len(bits):
            raise IndexError
        value = int(bits[position:position + count] or "0", 2)
        position += count
        return value

    try:
        for has_flag in (True, True, False):
            if has_flag and not take(1):
                continue
            width = take(5)
            take(width)
            take(width)
    except IndexError:
        return None
    return at + (position + 7) // 8


def model_button_actions(payload):
    at = 2
    if len(payload) < 2:
        return False
    while True:
        if at >= len(payload):
            return False
        flags = payload[at]
        at += 1
        if flags == 0:
            break
        at += 4
        if at > len(payload):
            return False
        at = model_matrix_end(payload, at)
        if at is None:
            return False
    return at < len(payload) and payload[at] != 0


def model_scan(body_bytes):
    """(avm1_code, abc) of every tag, into sprites."""
    found = {"avm1": False, "abc": False}

    def walk(at, end, depth):
        while True:
            header = model_header_tag(body_bytes, at, end)
            if header is None or header[0] == 0:
                return
            code, length, data_at = header
            tag_end = min(end, data_at + length)
            payload = body_bytes[data_at:tag_end]
            if code in (12, 59):
                found["avm1"] = True
            elif code in (26, 70) and payload[:1] and payload[0] & 0x80:
                found["avm1"] = True
            elif code == 7 and model_button_actions(payload):
                found["avm1"] = True
            elif code == 34 and len(payload) >= 5 and (payload[3] or payload[4]):
                found["avm1"] = True
            elif code in (72, 82):
                found["abc"] = True
            elif code == 39 and depth < MAX_SPRITE_DEPTH and len(payload) >= 4:
                walk(data_at + 4, tag_end, depth + 1)
            at = tag_end

    if body_bytes:
        walk(swfkit.first_tag_offset(body_bytes), float("inf"), 0)
    return found["avm1"], found["abc"]


def model_first_tag(body_bytes):
    # The first frame's FileAttributes tag, however far into the body: the
    # first with its flags byte in the body, before ShowFrame or End.
    window = body_bytes
    if not window:
        return "none", "-"
    first = swfkit.first_tag_offset(window)
    at = first
    while True:
        header = model_header_tag(window, at, len(window))
        if header is None or header[0] in (0, 1):
            return "none", "-"
        code, length, data_at = header
        if code == swfkit.FILE_ATTRIBUTES and length and data_at < len(window):
            return ("FileAttributes" if at == first else "later"), str((window[data_at] >> 3) & 1)
        at = data_at + length


def model_listing(data, revert):
    """The fields of the line for `data` in that mode, from the bytes."""
    if len(data) < 8 or data[:3] not in (b"FWS", b"CWS", b"ZWS"):
        return ["not-swf"] + ["-"] * 7 + ["refuse"]
    version, file_length = data[3], struct.unpack("<I", data[4:8])[0]
    suits = version >= 9 if revert else version < 9
    kind = data[:3].decode()
    body_bytes = swfkit.decoded_body(data)
    # Of Version 9 or more, a conversion judges as /A does, by the first tag.
    by_player = not revert and not suits
    if body_bytes is None:
        # Not modelled further: the corpus holds no damaged stream.
        verdict = None if by_player else "refuse" if suits else "skip"
        if file_length == 0:
            return ["unfinished", version, 0, "-", None, None, None, None, "refuse"]
        return ["damaged", version, file_length, "-", None, None, None, None, verdict]
    first_tag, as3 = model_first_tag(body_bytes)
    avm1, abc = model_scan(body_bytes)
    verdict = "skip"
    if suits:
        verdict = "revert" if revert else (
            "convert-with-A" if swfkit.plain_conversion_warns(body_bytes) else "convert")
    elif by_player and not swfkit.plays_as_avm2(body_bytes):
        verdict = "convert-with-A"
    if file_length == 0:
        # What a cut copy into the input leaves: /O refuses it.
        kind, verdict = "unfinished", "refuse"
    return [kind, version, file_length, 8 + len(body_bytes), first_tag, as3,
            "yes" if avm1 else "no", "yes" if abc else "no", verdict]


def analyzer():
    """The corpus's own analysis tool, where the corpus has it beside it."""
    import importlib.util
    path = os.path.join(harness.SHARED, "tools", "swfanalyze.py")
    if not os.path.exists(path):
        return None
    loader_spec = importlib.util.spec_from_file_location("swfanalyze", path)
    module = importlib.util.module_from_spec(loader_spec)
    loader_spec.loader.exec_module(module)
    return module


@unittest.skipUnless(os.path.isdir(harness.CORPUS), "no corpus at " + harness.CORPUS)
class CorpusListing(harness.Case):
    def corpus_files(self):
        return sorted(os.path.join(harness.CORPUS, n) for n in os.listdir(harness.CORPUS) if n.endswith(".swf"))

    def listed(self, paths, revert):
        result = self.run_quillorn(*(["/L"] + (["/R"] if revert else []) + paths))
        lines = result.stdout.decode("latin-1").replace("\r\n", "\n").split("\n")
        self.assertEqual(lines[0], HEADER)
        self.assertEqual(lines[-1], "")
        self.assertEqual(len(lines), len(paths) + 2)
        return result, [l.split("\t") for l in lines[1:-1]]

    def test_every_file_agrees_with_an_independent_walk(self):
        paths = self.corpus_files()
        self.assertTrue(paths)
        tool = analyzer()
        for revert in (False, True):
            result, rows = self.listed(paths, revert)
            refused = False
            for path, row in zip(paths, rows):
                with self.subTest(os.path.basename(path), revert=revert):
                    with open(path, "rb") as f:
                        data = f.read()
                    want = [native_path(path)] + [str(f) for f in model_listing(data, revert)]
                    # A field the walk here does not model is left out.
                    self.assertEqual([g for g, w in zip(row, want) if w != "None"],
                                     [w for w in want if w != "None"])
                    refused = refused or row[-1] == "refuse"
                    if tool and row[1] in ("FWS", "CWS"):
                        # What the corpus's own tool says of the top level.
                        facts = tool.analyze(path)
                        self.assertEqual((row[2], row[3], row[4]),
                                         (str(facts["version"]), str(facts["file_length_hdr"]),
                                          str(facts["actual_length"])))
                        if facts["has_doabc"] == "yes":
                            self.assertEqual(row[8], "yes")
                        if facts["has_doaction"] == "yes":
                            self.assertEqual(row[7], "yes")
            self.assertEqual(result.status, 1 if refused else 0)
            self.assertEqual(result.stderr, b"")
            self.assertEqual(self.temp_files(), [])

    def test_convert_with_a_exactly_where_a_plain_conversion_warns_or_skips(self):
        paths = self.corpus_files()
        _, rows = self.listed(paths, False)
        compared = 0
        for path, row in zip(paths, rows):
            if row[-1] not in ("convert", "convert-with-A"):
                continue
            with self.subTest(os.path.basename(path)):
                out = self.path("out.swf")
                result = self.run_quillorn(path, out)
                self.assertEqual(result.status, 0, result)
                if int(row[2]) >= 9:
                    # Skipped by the plain conversion; /A makes it play as AVM2.
                    # It says so, and that /A would take it.
                    notice = b"" if WINDOWS else texts.expected(texts.NOT_CONVERTED_AVM1.format(int(row[2])), path)
                    self.assertEqual((row[-1], result.stderr, os.path.exists(out)),
                                     ("convert-with-A", notice, False), result)
                    self.assertRun(self.run_quillorn("/A", path, out))
                    self.assertTrue(swfkit.plays_as_avm2(swfkit.Swf.read(out).body))
                else:
                    self.assertEqual(bool(result.stderr), row[-1] == "convert-with-A", result)
                os.remove(out)
                compared += 1
        self.assertTrue(compared)


if __name__ == "__main__":
    unittest.main()
