"""A compressed movie keeps its compressed bytes: only the blocks before the
first boundary 32 KiB after the last edited byte are deflated again, and the
rest of the original stream is copied unchanged; with no such boundary the
whole body is deflated again."""
import random
import struct
import zlib

import harness
import swfkit
import texts
from deflate_blocks import blocks, splice_point
from swfkit import cws, file_attributes, tag

WINDOW = 32768


def noise(size, rng):
    return bytes(rng.randrange(256) for _ in range(size))


def text(size, rng):
    words = [bytes(rng.randrange(97, 123) for _ in range(rng.randrange(2, 9))) for _ in range(300)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


# The start of each kind of movie, what a conversion edits in it and where
# that edit ends in the original's offsets (None: nothing changes). The
# frame count's last byte differs from the inserted tag's, so that the
# region the edit changes ends exactly there.
def opening(variant):
    if variant == "flag":  # FileAttributes first: its flags byte
        return swfkit.body([file_attributes(0x00)]), ["in.swf", "out.swf"], 16
    if variant == "revert":
        return swfkit.body([file_attributes(0x09)]), ["/R", "in.swf", "out.swf"], 16
    if variant == "insert":  # none in the first frame: /A inserts 6 bytes before the first tag
        return (swfkit.body([tag(9, b"\x01\x02\x03"), tag(1)], frame_count=0x101),
                ["/A", "in.swf", "out.swf"], 13)
    if variant == "move":  # second: /A moves it first, up to its end
        return (swfkit.body([tag(9, b"\x01\x02\x03"), file_attributes(0x00)]),
                ["/A", "in.swf", "out.swf"], 13 + 5 + 6)
    return swfkit.body([tag(9, b"\x01\x02\x03")]), ["in.swf", "out.swf"], None


def expected_body(body, args):
    revert = "/R" in args
    if "/A" in args and not revert:
        return swfkit.file_attributes_first(body)
    return swfkit.with_flag(body, swfkit.flags_offset(body), revert)


def target(body, edit_end):
    return min(len(body), swfkit.FIRST_CHUNK) if edit_end is None else edit_end + WINDOW


def original_stream(level, pieces):
    """A zlib stream of the pieces, each ended by its flush mode."""
    encoder = zlib.compressobj(level)
    out = b"".join(encoder.compress(data) + encoder.flush(mode) for data, mode in pieces)
    return out + encoder.flush()


def stream_spliced_with(level, kind, residue, variant):
    """A movie whose stream's splice point lies at bit `residue` of its byte
    and begins a block of `kind`: the block that holds the target ends a few
    bytes of noise after it, which moves the bit position on. The block
    before it ends before the first chunk does."""
    head, args, edit_end = opening(variant)
    after = {"stored": lambda rng: noise(3000, rng), "fixed": lambda rng: b"fixed codes",
             "dynamic": lambda rng: text(6000, rng)}[kind]
    for extra in range(200):
        rng = random.Random(extra * 31 + level)
        first = head + text(600 - len(head), rng)
        spanning = bytes(WINDOW + extra % 7) + noise(extra % 40, rng)
        pieces = [(first, zlib.Z_BLOCK), (spanning, zlib.Z_BLOCK), (after(rng), zlib.Z_BLOCK),
                  (text(5000, rng), zlib.Z_NO_FLUSH)]
        body = b"".join(data for data, _ in pieces)
        stream = original_stream(level, pieces)
        point = splice_point(stream, target(body, edit_end))
        if point is not None and point.kind == kind and point.start_bit % 8 == residue:
            return body, stream, args, point
    raise AssertionError("no stream found for %s %s at bit %d" % (level, kind, residue))


class Splice(harness.Case):
    def convert(self, body, stream, args):
        data = cws(10 if "/R" in args else 8, body, stream=stream)
        self.put("in.swf", data)
        warning = b"" if "/A" in args else texts.conversion_warning(self.path("in.swf"), data,
                                                                      "/R" in args)
        self.assertRun(self.run_quillorn(*args), stderr=warning)
        out = self.get("out.swf")
        want = expected_body(body, args)
        self.assertEqual(out[:8], (b"CWS\x08" if "/R" in args else b"CWS\x09") +
                         struct.pack("<I", len(want) + 8))
        # Strictly one zlib stream, Adler-32 checked, nothing after it.
        decoder = zlib.decompressobj()
        self.assertEqual(decoder.decompress(out[8:]), want)
        self.assertTrue(decoder.eof)
        self.assertEqual(decoder.unused_data, b"")
        return out[8:], want

    def assertSpliced(self, out, stream, point, body, want):
        """The output's stream is the fresh one up to the splice point, ended
        by the sync flush's empty stored block, the empty blocks that carry
        its bit position on, then the original's from that point on."""
        shared, residue = point.start_bit // 8, point.start_bit % 8
        kept = stream[shared + 1:-4]
        self.assertEqual(out[len(out) - 4 - len(kept):-4], kept)
        self.assertEqual(out[-5 - len(kept)] >> residue, stream[shared] >> residue)
        at = len(want) - (len(body) - point.decoded_start)
        found = blocks(out, stop_after=at, past_empty=True)
        self.assertEqual((found[-1].decoded_start, found[-1].start_bit % 8), (at, residue))
        self.assertEqual(found[-1].start_bit // 8, len(out) - 5 - len(kept))
        joins = ["stored"] + ["dynamic"] * (residue & 1) + ["fixed"] * (((residue - 7 * (residue & 1)) % 8) // 2)
        self.assertEqual([b.kind for b in found[-1 - len(joins):-1]], joins)
        self.assertTrue(all(b.decoded_start == b.decoded_end == at for b in found[-1 - len(joins):-1]))
        self.assertNotEqual(found[-2 - len(joins)].decoded_end, found[-2 - len(joins)].decoded_start)

    def test_every_bit_position_and_block_kind_at_the_splice_point(self):
        variants = ["flag", "insert", "move", "unchanged", "revert"]
        rows = [(level, kind, residue, variants[i % len(variants)])
                for i, (level, kind, residue) in enumerate(
                    ((1, 6, 9)[(k + r) % 3], kind, r)
                    for k, kind in enumerate(("stored", "fixed", "dynamic")) for r in range(8))]
        # Level 0 writes stored blocks only, each ending on a byte boundary.
        rows += [(0, "stored", 0, variant) for variant in variants]
        for level, kind, residue, variant in rows:
            with self.subcase(level=level, kind=kind, residue=residue, variant=variant):
                body, stream, args, point = stream_spliced_with(level, kind, residue, variant)
                out, want = self.convert(body, stream, args)
                self.assertSpliced(out, stream, point, body, want)

    def test_corpus_like_streams_of_every_level(self):
        rng = random.Random(7)
        for level in (0, 1, 6, 9):
            for variant in ("flag", "insert", "move"):
                with self.subcase(level=level, variant=variant):
                    head, args, edit_end = opening(variant)
                    body = head + text(300000, rng) + noise(50000, rng) + text(100000, rng)
                    stream = zlib.compress(body, level)
                    point = splice_point(stream, target(body, edit_end))
                    self.assertIsNotNone(point)
                    out, want = self.convert(body, stream, args)
                    self.assertSpliced(out, stream, point, body, want)
                    # The first blocks are deflated again at the level the
                    # header names (level 0 is named as level 1 is).
                    if level != 0:
                        self.assertLessEqual(abs(len(out) - len(stream)), 64)

    def test_a_boundary_one_byte_short_of_the_window_is_passed_over(self):
        rng = random.Random(11)
        for variant in ("flag", "insert", "move", "revert"):
            with self.subcase(variant):
                head, args, edit_end = opening(variant)
                short = edit_end + WINDOW - 1
                first = head + text(600 - len(head), rng)
                pieces = [(first, zlib.Z_BLOCK), (bytes(short - len(first)), zlib.Z_BLOCK),
                          (noise(300, rng), zlib.Z_BLOCK), (text(3000, rng), zlib.Z_NO_FLUSH)]
                body = b"".join(data for data, _ in pieces)
                stream = original_stream(6, pieces)
                point = splice_point(stream, target(body, edit_end))
                self.assertEqual(point.decoded_start, short + 300)
                out, want = self.convert(body, stream, args)
                self.assertSpliced(out, stream, point, body, want)

    def test_without_a_boundary_far_enough_the_body_is_deflated_again(self):
        rng = random.Random(3)
        head, args, _ = opening("flag")
        long_text = head + text(60000, rng)
        cases = {
            "shorter than the window": zlib.compress(head + text(20000, rng)),
            "shorter than the window, made at level 1": zlib.compress(head + text(20000, rng), 1),
            "shorter than the window, made at level 9": zlib.compress(head + text(20000, rng), 9),
            "one block": zlib.compress(long_text),
            "the target in the last block": original_stream(
                6, [(long_text[:10000], zlib.Z_FULL_FLUSH), (long_text[10000:], zlib.Z_NO_FLUSH)]),
            "unchanged and short": zlib.compress(swfkit.body([tag(9, b"\x01\x02\x03")]) + b"x" * 500),
        }
        for what, stream in cases.items():
            with self.subcase(what):
                body = zlib.decompress(stream)
                variant_args = args if not what.startswith("unchanged") else ["in.swf", "out.swf"]
                self.assertIsNone(splice_point(stream, target(body, 16 if variant_args is args else None)))
                out, want = self.convert(body, stream, variant_args)
                if not harness.WINDOWS:  # the same zlib as this Python's
                    self.assertEqual(out, zlib.compress(want))

    def test_a_damaged_stream_before_or_after_the_splice_point_fails(self):
        body, stream, args, point = stream_spliced_with(6, "dynamic", 3, "flag")
        shared = point.start_bit // 8
        cases = {
            "damaged before": stream[:200] + b"\xff" * 8 + stream[208:],
            "damaged after": stream[:shared + 40] + b"\xff" * 8 + stream[shared + 48:],
            "cut after": stream[:shared + 100],
            "wrong Adler-32 after": stream[:-1] + bytes([stream[-1] ^ 1]),
        }
        for what, damaged in cases.items():
            with self.subcase(what):
                source = self.put("in.swf", cws(8, body, stream=damaged))
                result = self.run_quillorn(*args)
                self.assertEqual((result.status, result.stdout), (1, b""), result)
                self.assertTrue(result.stderr.startswith(texts.said(texts.INFLATE_FAILED_PREFIX, source)),
                                result)
                if swfkit.decodes_first_chunk(cws(8, body, stream=damaged)):
                    self.assertEqual(self.get("out.swf")[:8], b"CWS\x09\x00\x00\x00\x00")
                else:  # damaged within the first chunk: no output was made
                    self.assertFalse(harness.os.path.exists(self.path("out.swf")))
