"""What a crafted file can try: a RECT claiming 31 bits, tag lengths near
2^32, headers cut by the end of the file or of the first chunk, a zlib
stream that inflates to hundreds of MiB, a FileLength of 4 GiB. None of it
may crash or hang the converter, and every output must be whole. The fuzz
seeds and every input the fuzzer ever broke the converter with are run here
too, through the real program."""
import glob
import os
import struct
import subprocess
import sys
import unittest
import zlib

import harness
import texts
from swfkit import body, cws, decoded_body, decodes_first_chunk, file_attributes, flags_offset, fws, rect, tag, with_flag
from texts import INFLATE_FAILED_PREFIX, LZMA_FAILED_PREFIX, NOT_SWF, expected, said

FUZZ = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fuzz")


# A ZWS movie's LZMA header is read before the output is made, its data
# after: a failed one may leave an unfinished output or none.
MAYBE_UNFINISHED = object()


def expected_run(data, revert, source):
    """(status, stderr prefix, output or None) that the run on `data`, the
    file at `source`, must give."""
    if len(data) < 8:  # no movie fits in less than its header
        return 1, expected(NOT_SWF, path=harness.native_path(source)), None
    version = data[3]
    if (version >= 9) != revert:
        # Said, with or without the hint that /A would take it.
        notice = texts.NOT_REVERTED if revert else texts.NOT_CONVERTED.split("。")[0]
        return 0, b"" if harness.WINDOWS else expected(notice.format(version), harness.native_path(source)), None
    compressed = data[:3] in (b"CWS", b"ZWS")
    payload = decoded_body(data)
    if payload is None and data[:3] == b"ZWS":
        return 1, expected(LZMA_FAILED_PREFIX, harness.native_path(source)), MAYBE_UNFINISHED
    if payload is None:
        # Damage within the first chunk comes before any output is made.
        return 1, said(INFLATE_FAILED_PREFIX, source), False if decodes_first_chunk(data) else None
    edited = with_flag(payload, flags_offset(payload), revert)
    header = (b"CWS" if compressed else b"FWS") + bytes([8 if revert else 9])
    header += struct.pack("<I", (len(payload) + 8) & 0xFFFFFFFF)
    return 0, b"", header + edited


class Hostile(harness.Case):
    def assertConverts(self, data, revert=False):
        """Runs the program on `data` and compares with what it must do."""
        self.put("in.swf", data)
        if os.path.exists(self.path("out.swf")):
            os.remove(self.path("out.swf"))
        result = self.run_quillorn("in.swf", "out.swf", *(["/R"] if revert else []), timeout=30)
        status, stderr, output = expected_run(data, revert, self.path("in.swf"))
        if status == 0 and output:
            stderr = texts.conversion_warning(self.path("in.swf"), data, revert)
            self.assertEqual(result.stderr, stderr, result)
        self.assertEqual(result.status, status, result)
        self.assertTrue(result.stderr.startswith(stderr) and (stderr or not result.stderr), result)
        self.assertEqual(result.stdout, b"")
        if output is None:
            self.assertFalse(os.path.exists(self.path("out.swf")))
        elif output is False:
            self.assertEqual(self.get("out.swf")[4:8], b"\x00\x00\x00\x00")
        elif output is MAYBE_UNFINISHED:
            if os.path.exists(self.path("out.swf")):
                self.assertEqual(self.get("out.swf")[4:8], b"\x00\x00\x00\x00")
        else:
            out = self.get("out.swf")
            if data[:3] in (b"CWS", b"ZWS"):
                decoder = zlib.decompressobj()
                out = out[:8] + decoder.decompress(out[8:]) + decoder.flush()
                self.assertTrue(decoder.eof and not decoder.unused_data)
            self.assertEqual(out, output)
        self.assertEqual(self.get("in.swf"), data)
        return self.get("out.swf") if output and output is not MAYBE_UNFINISHED else None

    def test_crafted_headers(self):
        fa = file_attributes(0x00)
        filler = lambda size: tag(2, b"\x00" * size, long_header=True)  # noqa: E731
        cases = [
            # (what, body, offset of the flags byte that must change or None)
            ("RECT of 31 bits, body shorter than it", bytes([0xF8, 0xFF, 0xFF]), None),
            ("RECT of 31 bits, one byte body", b"\xf8", None),
            ("RECT of 31 bits, then FileAttributes", body([fa], frame_rect=rect(31)), 17 + 4 + 2),
            ("tag length 2^32 - 1", body([struct.pack("<HI", 2 << 6 | 0x3F, 0xFFFFFFFF), fa]), None),
            # 13 + 6 + length wraps to 13 in 32 bits: the same tag again, forever.
            ("tag length that wraps to itself",
             body([struct.pack("<HI", 2 << 6 | 0x3F, 0xFFFFFFFA), fa]), None),
            ("long header cut by the end of the file", body()[:13] + b"\x7f\x11\x04\x00", None),
            ("long header cut after its code", body()[:13] + b"\x7f", None),
            ("FileAttributes long header cut by the first chunk",
             body([filler(1019 - 13 - 6), file_attributes(0, long_header=True)]) + bytes(50), None),
            ("FileAttributes flags byte first in the second chunk",
             body([filler(1018 - 13 - 6), file_attributes(0, long_header=True)]) + bytes(50), None),
            ("FileAttributes flags byte last in the first chunk",
             body([filler(1017 - 13 - 6), file_attributes(0, long_header=True)]) + bytes(50), 1023),
        ]
        for what, payload, changed in cases:
            for kind in (fws, cws):
                with self.subTest(what, kind=kind.__name__):
                    data = kind(8, payload)
                    self.assertConverts(data)
                    out = self.get("out.swf")
                    if kind is fws:
                        expected = [3] + ([8 + changed] if changed is not None else [])
                        self.assertEqual([i for i in range(len(data)) if out[i] != data[i]],
                                         expected)

    def test_file_length_of_4_gib(self):
        payload = body([file_attributes(0x00)])
        for kind in (fws, cws):
            for revert in (False, True):
                with self.subTest(kind=kind.__name__, revert=revert):
                    data = kind(10 if revert else 8, payload, file_length=0xFFFFFFFF)
                    out = self.assertConverts(data, revert)
                    self.assertEqual(struct.unpack_from("<I", out, 4)[0], len(payload) + 8)

    @unittest.skipIf(harness.WINDOWS, "peak memory read with POSIX getrusage")
    def test_a_zlib_bomb_inflates_in_flat_memory_and_comes_out_whole(self):
        size = 300 << 20
        head = body([file_attributes(0x00)])
        encoder = zlib.compressobj(9)
        stream = encoder.compress(head)
        zeros = bytes(1 << 20)
        for _ in range(size >> 20):
            stream += encoder.compress(zeros)
        stream += encoder.flush()
        self.assertLess(len(stream), 400 << 10)
        self.put("in.swf", cws(8, b"", stream=stream))
        # Peak memory of the run alone, measured in a child.
        script = ("import resource, subprocess, sys\n"
                  "status = subprocess.run(sys.argv[1:]).returncode\n"
                  "print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        out = subprocess.run([sys.executable, "-c", script] + harness.RUNNER +
                             [harness.BIN, "in.swf", "out.swf"], cwd=self.dir,
                             stdout=subprocess.PIPE, check=True, timeout=300).stdout.split()
        self.assertEqual(int(out[0]), 0)
        self.assertLess(int(out[1]), 100 << 10, "peak KiB")
        with open(self.path("out.swf"), "rb") as f:
            self.assertEqual(f.read(8), b"CWS\x09" + struct.pack("<I", len(head) + size + 8))
            decoder = zlib.decompressobj()
            decoded = 0
            expected_head = head[:15] + b"\x08" + head[16:]
            first = True
            while True:
                block = f.read(64 << 10)
                piece = decoder.decompress(block) if block else decoder.flush()
                if first and piece:
                    self.assertEqual(piece[:len(head)], expected_head)
                    piece = piece[len(head):]
                    first = False
                self.assertEqual(piece.count(0), len(piece))
                decoded += len(piece)
                if not block:
                    break
        self.assertTrue(decoder.eof and not decoder.unused_data)
        self.assertEqual(decoded, size)

    def test_fuzz_seeds_and_regressions(self):
        files = sorted(glob.glob(os.path.join(FUZZ, "seeds", "*.swf")) +
                       glob.glob(os.path.join(FUZZ, "regressions", "*.swf")))
        self.assertTrue(files, "no fuzz seeds in " + FUZZ)
        for path in files:
            with open(path, "rb") as f:
                data = f.read()
            for revert in (False, True):
                with self.subTest(os.path.basename(path), revert=revert):
                    self.assertConverts(data, revert)


if __name__ == "__main__":
    unittest.main()
