"""Compressed ("CWS") input: decoded chunk by chunk, written back as one
zlib stream."""
import os
import random
import struct
import subprocess
import sys
import unittest
import zlib

import harness
import texts
import swfkit
from swfkit import cws, file_attributes, movie
from texts import INFLATE_FAILED, INFLATE_FAILED_PREFIX, NOT_SWF, expected, said


def noisy(size, seed=1):
    """Bytes that compress somewhat, like a movie's, not like zeros."""
    rng = random.Random(seed)
    words = [bytes(rng.randrange(256) for _ in range(rng.randrange(2, 12))) for _ in range(64)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
    return bytes(out[:size])


class CompressedConversion(harness.Case):
    def convert(self, data, *options):
        self.put("in.swf", data)
        self.assertRun(self.run_quillorn("in.swf", "out.swf", *options),
                       stderr=texts.conversion_warning(self.path("in.swf"), data, "/R" in options))
        return swfkit.Swf.read(self.path("out.swf"))

    def assertWellFormed(self, out, version, body):
        self.assertEqual(out.magic, b"CWS")
        self.assertEqual(out.version, version)
        self.assertEqual(out.file_length, len(body) + 8)
        self.assertEqual(out.stream[:2], b"\x78\x9c")
        self.assertEqual(out.stream[-4:], struct.pack(">I", zlib.adler32(body)))
        self.assertEqual(out.unused, b"")
        self.assertEqual(out.body, body)

    def test_bodies_of_every_size_come_back_whole(self):
        for size in (0, 1, 1024, 2 * 1024 + 952, 4096, 5 << 20):
            with self.subTest(size=size):
                body = noisy(size, seed=size)
                self.assertWellFormed(self.convert(cws(8, body)), 9, body)

    def test_the_flag_is_set_in_the_decoded_body(self):
        body = movie([file_attributes(0x00)]) + noisy(3000)
        out = self.convert(cws(8, body))
        expected = body[:15] + b"\x08" + body[16:]
        self.assertWellFormed(out, 9, expected)

    def test_revert_of_a_version_10_file(self):
        body = movie([file_attributes(0x08)])
        out = self.convert(cws(10, body), "/R")
        self.assertWellFormed(out, 8, body[:15] + b"\x00" + body[16:])

    def test_the_input_stream_may_end_at_any_block_boundary(self):
        # Bodies that are multiples of 1024, made with several flush points so
        # that the end of the stream comes in a later inflate call as well.
        for size in (1024, 3072):
            body = noisy(size, seed=size + 1)
            encoder = zlib.compressobj()
            stream = encoder.compress(body) + encoder.flush(zlib.Z_FULL_FLUSH) + encoder.flush()
            for name, data in (("plain", cws(8, body)), ("flushed", cws(8, body, stream=stream))):
                with self.subTest(size=size, stream=name):
                    self.assertWellFormed(self.convert(data), 9, body)

    def test_bytes_after_the_stream_are_dropped(self):
        body = movie([file_attributes(0x00)])
        out = self.convert(cws(8, body, stream=zlib.compress(body) + b"garbage after" * 100))
        self.assertWellFormed(out, 9, body[:15] + b"\x08" + body[16:])

    def test_file_length_of_the_input_is_ignored(self):
        body = noisy(5000)
        self.assertWellFormed(self.convert(cws(8, body, file_length=12)), 9, body)

    def test_a_refused_input_leaves_nothing(self):
        data = cws(9, b"not even zlib")
        self.put("in.swf", data)
        self.assertRun(self.run_quillorn("in.swf", "out.swf"), 0, "", texts.skip_notice(self.path("in.swf"), data))
        self.assertFalse(os.path.exists(self.path("out.swf")))


class DamagedStreams(harness.Case):
    def test_damaged_input_ends_with_status_1(self):
        body = noisy(10000)
        stream = zlib.compress(body)
        dictionary = b"a preset dictionary"
        encoder = zlib.compressobj(zdict=dictionary)
        needs_dictionary = encoder.compress(body) + encoder.flush()
        # (what, file, message)
        cases = [
            ("ends after the header", cws(8, b"", stream=b""), "???"),
            ("cut inside the stream", cws(8, body, stream=stream[:len(stream) // 2]), "???"),
            ("cut inside the trailer", cws(8, body, stream=stream[:-2]), "???"),
            ("not zlib data", cws(8, body, stream=b"\x78\x00" * 50), "incorrect header check"),
            ("needs a preset dictionary", cws(8, body, stream=needs_dictionary), "???"),
            ("a damaged block", cws(8, body, stream=stream[:2] + b"\xff" * 50 + stream[52:]),
             None),
        ]
        for what, data, message in cases:
            with self.subTest(what):
                source = self.put("in.swf", data)
                if os.path.exists(self.path("out.swf")):
                    os.remove(self.path("out.swf"))
                result = self.run_quillorn("in.swf", "out.swf")
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stdout, b"")
                if message is not None:
                    self.assertEqual(result.stderr, said(INFLATE_FAILED % message, source))
                else:
                    self.assertTrue(result.stderr.startswith(said(INFLATE_FAILED_PREFIX, source)),
                                    result)
                if swfkit.decodes_first_chunk(data):
                    # An unfinished output: its FileLength never patched.
                    self.assertEqual(self.get("out.swf")[:8], b"CWS\x09\x00\x00\x00\x00")
                else:
                    # Damage within the first chunk: no output was made.
                    self.assertFalse(os.path.exists(self.path("out.swf")))
                self.assertEqual(self.get("in.swf"), data)

    def test_an_input_cut_in_the_header_is_no_movie(self):
        path = self.put("in.swf", b"CWS\x08\x10")
        self.assertRun(self.run_quillorn("in.swf", "out.swf"), 1, "",
                       expected(NOT_SWF, path=harness.native_path(path)))
        self.assertFalse(os.path.exists(self.path("out.swf")))


@unittest.skipIf(harness.WINDOWS, "peak memory read with POSIX getrusage")
@unittest.skipIf(harness.SANITIZED, "the sanitizers' own memory grows with the body")
class FlatMemory(harness.Case):
    def peak_kib(self, body_size):
        """Peak resident memory of one conversion of a highly compressible
        body, measured in a child so that only that run counts."""
        encoder = zlib.compressobj(9)
        stream = bytearray()
        block = b"\x00" * (1 << 20)
        for _ in range(body_size >> 20):
            stream += encoder.compress(block)
        stream += encoder.flush()
        self.put("in.swf", cws(8, b"", stream=bytes(stream)))
        script = ("import resource, subprocess, sys\n"
                  "subprocess.run(sys.argv[1:], check=True)\n"
                  "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        out = subprocess.run([sys.executable, "-c", script] + harness.RUNNER +
                             [harness.BIN, "in.swf", "out.swf"], cwd=self.dir,
                             stdout=subprocess.PIPE, check=True).stdout
        self.assertEqual(swfkit.Swf.read(self.path("out.swf")).file_length, body_size + 8)
        return int(out)

    def test_a_200_mib_body_needs_no_more_memory_than_a_1_mib_one(self):
        small = self.peak_kib(1 << 20)
        large = self.peak_kib(200 << 20)
        self.assertLess(large - small, 1024, (small, large))


if __name__ == "__main__":
    unittest.main()
