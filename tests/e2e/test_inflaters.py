"""Where the build has a second inflater for the rest of a compressed body,
it gives what zlib alone gives, byte for byte: the output (a finished one,
and what a failed run leaves), standard output and error, and the status,
for sound streams of every kind and for every kind of damage, converting,
reverting and listing. QUILLORN_INFLATER=zlib makes the same program use
zlib alone; in a build without a second inflater both runs are zlib's."""
import ctypes
import os
import random
import shutil
import struct
import subprocess
import sys
import unittest
import zlib

import harness
from deflate_blocks import (COMPLETE_CODE_LENGTHS, BitWriter, code_length_symbols, dynamic_block, fixed_block,
                            literals, stored_block)
from swfkit import body, cws, file_attributes, tag
import texts

BINARY_DATA = 87


def payload(size, rng):
    """Text and noise, as movies hold: many blocks at every level."""
    words = [bytes(rng.randrange(97, 123) for _ in range(rng.randrange(2, 9))) for _ in range(400)]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.1:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(100, 2000)))
        else:
            out += rng.choice(words) + b" "
    return bytes(out[:size])


def movie_body(flags, rng, size=300000):
    tags = [file_attributes(flags)]
    while size > 0:
        piece = payload(min(size, 70000), rng)
        tags.append(tag(BINARY_DATA, piece, long_header=True))
        size -= len(piece)
    return body(tags + [tag(1), tag(0)])


def deflated(data, level=6, wbits=15, flush_every=0):
    encoder = zlib.compressobj(level, zlib.DEFLATED, wbits)
    if not flush_every:
        return encoder.compress(data) + encoder.flush()
    out = bytearray()
    for at in range(0, len(data), flush_every):
        out += encoder.compress(data[at:at + flush_every])
        out += encoder.flush(zlib.Z_FULL_FLUSH if at // flush_every % 2 else zlib.Z_SYNC_FLUSH)
    return bytes(out + encoder.flush())


def streams():
    """(name, Version, body, zlib stream) of every kind the splice meets."""
    rng = random.Random(7)
    plain = movie_body(0x00, rng)
    yield "level 1", 8, plain, deflated(plain, 1)
    yield "level 6", 8, plain, deflated(plain, 6)
    yield "level 9", 8, plain, deflated(plain, 9)
    yield "small window", 8, plain, deflated(plain, 6, 9)
    yield "flushed often", 8, plain, deflated(plain, 9, 15, 7000)
    as3 = movie_body(0x08, rng)
    yield "AS3 movie", 10, as3, deflated(as3, 6)
    # The first chunk needs no edit, so the splice point comes early, and
    # the stream's matches reach into a dictionary it never had: zlib finds
    # them too far back.
    early = movie_body(0x08, rng, 60000)
    dictionary = payload(20000, rng)
    encoder = zlib.compressobj(6, zlib.DEFLATED, -15, zdict=dictionary)
    data = early[:3000] + dictionary[5000:9000] + early[3000:]
    raw = encoder.compress(data[:3000]) + encoder.flush(zlib.Z_SYNC_FLUSH)
    raw += encoder.compress(data[3000:]) + encoder.flush()
    yield "reaching too far back", 8, data, b"\x78\x9c" + raw + zlib.adler32(data).to_bytes(4, "big")


def damaged(stream, rng):
    """(name, stream) for each kind of damage, at places picked by `rng`."""
    yield "sound", stream
    middle = bytearray(stream)
    middle[rng.randrange(len(stream) // 3, len(stream) * 2 // 3)] ^= 0x10
    yield "a bit flipped mid-stream", bytes(middle)
    late = bytearray(stream)
    late[len(stream) - 4 - rng.randrange(1, 30)] ^= 0x04
    yield "a bit flipped in the last block", bytes(late)
    yield "a wrong Adler-32", stream[:-1] + bytes([stream[-1] ^ 1])
    yield "cut mid-stream", stream[:len(stream) // 2]
    yield "cut in the Adler-32", stream[:-2]
    yield "cut before the Adler-32", stream[:-4]
    yield "bytes after the stream", stream + b"\x00trailing junk\xff"


class SecondInflater(harness.Case):
    def outcome(self, data, args, inflater):
        self.put("in.swf", data)
        if os.path.exists(self.path("out.swf")):
            os.unlink(self.path("out.swf"))
        env = {"QUILLORN_INFLATER": inflater}
        result = self.run_quillorn(*args, env=env)
        left = self.get("out.swf") if os.path.exists(self.path("out.swf")) else None
        return result.status, result.stdout, result.stderr, left

    def test_every_stream_and_damage_gives_what_zlib_gives(self):
        rng = random.Random(11)
        sound = set()
        for name, version, movie, stream in streams():
            for damage, broken in damaged(stream, rng):
                data = cws(version, movie, stream=broken)
                revert = ["/R"] if version >= 9 else []
                for args in (revert + ["in.swf", "out.swf"], ["/L", "in.swf"]):
                    with self.subTest(stream=name, damage=damage, args=args):
                        second = self.outcome(data, args, None)
                        alone = self.outcome(data, args, "zlib")
                        self.assertEqual(second, alone)
                        if args[-1] == "out.swf" and second[0] == 0:
                            sound.add((name, damage))
        # The comparison means something: the sound streams convert.
        self.assertTrue({(name, "sound") for name, _, _, _ in streams()
                         if name != "reaching too far back"} <= sound)
        self.assertNotIn(("reaching too far back", "sound"), sound)


@unittest.skipIf(harness.WINDOWS or not harness.ISAL_SONAME, "built without a second inflater")
class MissingLibrary(harness.Case):
    """ISA-L is loaded at the first stream that gets far enough: where it
    is missing at run time, zlib reads every stream alone, to the same
    results. Here it is hidden from the program by an empty file mounted
    over it, in a mount namespace of the test's own."""

    outcome = SecondInflater.outcome

    def hiding(self):
        """A command prefix under which the library cannot be loaded."""
        if shutil.which("unshare") is None:
            self.skipTest("unshare is missing")
        ctypes.CDLL(harness.ISAL_SONAME)
        with open("/proc/self/maps") as f:
            files = {line.split()[-1] for line in f if "/" + harness.ISAL_SONAME.split(".so")[0] + ".so" in line}
        self.assertEqual(len(files), 1, files)
        hide = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                'mount --bind /dev/null "$1" && shift && exec "$@"', "sh", files.pop()]
        if subprocess.run(hide + ["true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mount namespace of our own here")
        probe = "import ctypes\ntry:\n ctypes.CDLL(%r)\nexcept OSError:\n raise SystemExit(3)" % harness.ISAL_SONAME
        self.assertEqual(subprocess.run(hide + [sys.executable, "-c", probe]).returncode, 3)
        return hide

    def hidden_outcome(self, hide, data, args):
        self.put("in.swf", data)
        if os.path.exists(self.path("out.swf")):
            os.unlink(self.path("out.swf"))
        env = dict(os.environ, LC_ALL=harness.LOCALE, TMPDIR=self.tmp)
        env.pop("QUILLORN_INFLATER", None)
        completed = subprocess.run(hide + [harness.BIN] + args, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        left = self.get("out.swf") if os.path.exists(self.path("out.swf")) else None
        return completed.returncode, completed.stdout, harness.without_prefix(completed.stderr), left

    def test_without_the_library_zlib_reads_alone(self):
        hide = self.hiding()
        rng = random.Random(13)
        name, version, movie, stream = next(streams())
        for damage, broken in list(damaged(stream, rng))[:5]:
            data = cws(version, movie, stream=broken)
            for args in (["in.swf", "out.swf"], ["/L", "in.swf"]):
                with self.subTest(damage=damage, args=args):
                    alone = self.outcome(data, args, "zlib")
                    self.assertEqual(self.hidden_outcome(hide, data, args), alone)
                    self.assertEqual(self.outcome(data, args, None), alone)


# Hand-built blocks, one for each rule of zlib's, within a stream zlib
# makes: what zlib rejects is rejected with its message whichever inflater
# reads the block, and what it takes is taken.

def _complete_lengths(symbols):
    """Code lengths over `symbols` (two or more) that make a complete set."""
    symbols = sorted(symbols)
    depth = max(1, (len(symbols) - 1).bit_length())
    shorter = 2 ** depth - len(symbols)
    return {symbol: depth - 1 if i < shorter else depth for i, symbol in enumerate(symbols)}


def _lengths(table, count):
    return [table.get(symbol, 0) for symbol in range(count)]


# A match three bytes long, one byte back: distance code 0.
_MATCH = ("match", 3, 1)
_TEXT = b"the second inflater takes what zlib takes"


def _literal_code(extra=(), complete=True):
    """Lengths for the text's bytes, end-of-block and length code 257."""
    table = _complete_lengths(set(_TEXT) | {256, 257} | set(extra))
    if not complete:
        table = {symbol: length + 1 for symbol, length in table.items()}
    return _lengths(table, 286)


def _block(kind):
    """(items, block writer) of each rule's case: the items the block
    decodes (literals of the text, and matches)."""
    items = literals(_TEXT) + [_MATCH]
    sound = _literal_code()
    two_distances = [1, 1] + [0] * 28

    def dynamic(**kwargs):
        literal_lengths = kwargs.pop("literal_lengths", sound)
        distances = kwargs.pop("distances", two_distances)
        return lambda writer: dynamic_block(writer, items, literal_lengths, distances, **kwargs)

    # One code too many, the last in the code's order, which the data does
    # not use; or one missing, which it does not use either.
    over = list(sound)
    over[285] = 15
    code_lengths_incomplete = list(COMPLETE_CODE_LENGTHS)
    code_lengths_incomplete[15] = 0
    code_lengths_over = list(COMPLETE_CODE_LENGTHS)
    code_lengths_over[15] = 4
    no_end = list(sound)
    no_end[256] = 0
    lengths = code_length_symbols(sound + two_distances)
    past_the_end = lengths[:-1] + [(18, 127)]  # the last run, 28 zeros, made 138
    # Nothing of the data depends on more than the header, but for these.
    if kind == "reserved length code in a fixed block":
        return items, lambda writer: fixed_block(writer, items + [("raw", 286, 0, 0, 0)])
    if kind == "reserved distance code in a fixed block":
        return items, lambda writer: fixed_block(writer, items + [("raw", 257, 0, 30, 0)])
    if kind == "the farthest distance":
        far = literals(_TEXT) + [("match", 3, 32768)]
        return far, lambda writer: fixed_block(writer, far)
    cases = {
        "sound": dynamic(),
        "fixed": lambda writer: fixed_block(writer, items),
        "stored": lambda writer: stored_block(writer, _TEXT + _TEXT[-1:] * 3),
        "incomplete literal/length code": dynamic(literal_lengths=_literal_code(complete=False)),
        "over-subscribed literal/length code": dynamic(literal_lengths=over),
        "incomplete distance code": dynamic(distances=[2, 2] + [0] * 28),
        "over-subscribed distance code": dynamic(distances=[1, 1] + [0] * 27 + [15]),
        "one distance code of length 1": dynamic(distances=[1] + [0] * 29),
        "incomplete code-length code": dynamic(code_lengths=code_lengths_incomplete),
        "over-subscribed code-length code": dynamic(code_lengths=code_lengths_over),
        "no end-of-block code": dynamic(literal_lengths=no_end),
        "a repeat with no length before it": dynamic(symbols=[(16, 0)] + lengths),
        "a repeat past the last length": dynamic(symbols=past_the_end),
        "too many literal/length codes": dynamic(literal_lengths=sound + [0, 0]),
        "too many distance codes": dynamic(distances=two_distances + [0, 0]),
        "a stored block's NLEN wrong": lambda writer: stored_block(writer, _TEXT, nlen=len(_TEXT)),
        "the reserved block type": lambda writer: (writer.put(0, 1), writer.put(3, 2), stored_block(writer, _TEXT)),
    }
    if kind == "no distance codes":
        plain = literals(_TEXT)
        return plain, lambda writer: dynamic_block(writer, plain, sound, [0])
    if kind == "only an end-of-block code":
        return [], lambda writer: dynamic_block(writer, [], [0] * 256 + [1], [0])
    if kind == "stored":
        return literals(_TEXT + _TEXT[-1:] * 3), cases[kind]
    return items, cases[kind]


# Each rule with what zlib says of it; None: zlib takes it.
RULES = [
    ("sound", None),
    ("fixed", None),
    ("stored", None),
    ("one distance code of length 1", None),
    ("no distance codes", None),
    ("only an end-of-block code", None),
    ("incomplete literal/length code", "invalid literal/lengths set"),
    ("over-subscribed literal/length code", "invalid literal/lengths set"),
    ("incomplete distance code", "invalid distances set"),
    ("over-subscribed distance code", "invalid distances set"),
    ("incomplete code-length code", "invalid code lengths set"),
    ("over-subscribed code-length code", "invalid code lengths set"),
    ("no end-of-block code", "invalid code -- missing end-of-block"),
    ("a repeat with no length before it", "invalid bit length repeat"),
    ("a repeat past the last length", "invalid bit length repeat"),
    ("too many literal/length codes", "too many length or distance symbols"),
    ("too many distance codes", "too many length or distance symbols"),
    ("reserved length code in a fixed block", "invalid literal/length code"),
    ("reserved distance code in a fixed block", "invalid distance code"),
    ("a stored block's NLEN wrong", "invalid stored block lengths"),
    ("the reserved block type", "invalid block type"),
    # Before the stream's start where the block is among the first 32 KiB,
    # and within the window past them.
    ("the farthest distance", "invalid distance too far back"),
]

# Where the block goes: among the first blocks, which zlib reads to find
# the splice point, or far past it.
PLACES = {"before the splice point": 3000, "after the splice point": 150000}


def _decode_items(items, before):
    out = bytearray(before)
    for item in items:
        if item[0] == "literal":
            out.append(item[1])
        elif item[0] == "match":
            for _ in range(item[1]):
                out.append(out[-item[2]] if item[2] <= len(out) else 0)
    return bytes(out[len(before):])


def _items_length(items):
    return sum(1 if item[0] == "literal" else item[1] for item in items if item[0] != "raw")


def ruled_movie(kind, at, flags, rng, payload_length=300000):
    """(body, zlib stream): a movie whose stream holds the rule's block at
    decoded offset `at`, zlib's own blocks around it."""
    items, write = _block(kind)
    before = body([file_attributes(flags)]) + struct.pack("<HI", BINARY_DATA << 6 | 0x3F, payload_length)
    first = payload(at - len(before), rng)
    decoded_first = before + first
    middle = _decode_items(items, decoded_first)
    rest_length = payload_length - len(first) - len(middle)
    movie = decoded_first + middle + payload(rest_length, rng) + tag(1) + tag(0)
    assert len(middle) == _items_length(items)
    encoder = zlib.compressobj(6, zlib.DEFLATED, -15)
    raw = encoder.compress(decoded_first) + encoder.flush(zlib.Z_SYNC_FLUSH)
    writer = BitWriter()
    write(writer)
    stored_block(writer, b"")  # back to a byte boundary
    raw += writer.data()
    window = (decoded_first + middle)[-32768:]
    encoder = zlib.compressobj(6, zlib.DEFLATED, -15, zdict=window)
    raw += encoder.compress(movie[len(decoded_first) + len(middle):]) + encoder.flush()
    return movie, b"\x78\x9c" + raw + zlib.adler32(movie).to_bytes(4, "big")


def zlib_says(kind, place):
    message = dict(RULES)[kind]
    return None if kind == "the farthest distance" and place == "after the splice point" else message


# The runs that read the block: Version, the FileAttributes flags, and the
# arguments.
RUNS = [
    (6, 0x00, ["in.swf", "out.swf"]),
    (6, 0x00, ["/A", "in.swf", "out.swf"]),
    (6, 0x00, ["/L", "in.swf"]),
    (10, 0x08, ["/R", "in.swf", "out.swf"]),
    (10, 0x00, ["/A", "in.swf", "out.swf"]),
    (10, 0x08, ["/L", "in.swf"]),
]


class BlockRules(harness.Case):
    outcome = SecondInflater.outcome

    def test_each_rule_before_and_after_the_splice_point(self):
        rng = random.Random(5)
        for kind, _ in RULES:
            for place, at in PLACES.items():
                message = zlib_says(kind, place)
                for version, flags, args in RUNS:
                    with self.subTest(block=kind, place=place, version=version, args=args):
                        movie, stream = ruled_movie(kind, at, flags, rng)
                        data = cws(version, movie, stream=stream)
                        second = self.outcome(data, args, None)
                        alone = self.outcome(data, args, "zlib")
                        self.assertEqual(second, alone)
                        status, stdout, stderr, left = alone
                        if args[0] == "/L":
                            # A damaged movie that plays as AVM2 already is a skip, not a refusal.
                            self.assertIn(b"\tCWS\t" if message is None else b"\tdamaged\t", stdout)
                        elif message is None:
                            self.assertEqual(status, 0, stderr)
                            self.assertEqual(len(zlib.decompress(left[8:])), len(movie))
                        else:
                            self.assertNotEqual(status, 0)
                            self.assertEqual(stderr, texts.said(texts.INFLATE_FAILED % message, self.path("in.swf")))
                            self.assertTrue(left is None or left[4:8] == b"\0\0\0\0")
