"""The conversion pass on uncompressed input: the version gate, the header
that is written and the one byte of the body that may change."""
import os
import struct
import unittest

import harness
import texts
import swfkit
from swfkit import file_attributes, fws, movie, rect, tag
from texts import LZMA


def header(version, length, magic=b"FWS"):
    return magic + bytes([version]) + struct.pack("<I", length)


class ConvertAndRevert(harness.Case):
    def convert(self, data, *options):
        self.put("in.swf", data)
        result = self.run_quillorn("in.swf", "out.swf", *options)
        self.assertRun(result, stderr=texts.conversion_warning(self.path("in.swf"), data,
                                                                 "/R" in options))
        return self.get("out.swf")

    def test_conversion_sets_the_version_and_the_flag_and_nothing_else(self):
        data = fws(8, movie([file_attributes(0x00)]))
        out = self.convert(data)
        self.assertEqual(len(out), len(data))
        self.assertEqual(swfkit.differing_offsets(data, out), [3, 23])
        self.assertEqual((out[3], out[23]), (9, 0x08))
        self.assertEqual(out[4:8], struct.pack("<I", len(data)))

    def test_revert_clears_only_the_flag(self):
        out = self.convert(fws(9, movie([file_attributes(0x09)])), "/R")
        self.assertEqual(out, fws(8, movie([file_attributes(0x01)])))

    def test_a_flag_already_set_passes_unchanged(self):
        data = fws(7, movie([file_attributes(0x19)]))
        self.assertEqual(swfkit.differing_offsets(data, self.convert(data)), [3])

    def test_the_scan_steps_over_a_tag_before_file_attributes(self):
        data = fws(8, movie([tag(9, b"\x01\x02\x03"), file_attributes(0x00)]))
        self.assertEqual(data[21:23], b"\x43\x02")
        self.assertEqual(swfkit.differing_offsets(data, self.convert(data)), [3, 28])

    def test_the_scan_starts_after_the_real_frame_rectangle(self):
        # With Nbits 5 the RECT takes 4 bytes and the first tag starts at 8.
        # Body offsets 13 and 14 then hold the bytes 0x41 0x11 of another
        # tag's payload, which read as a FileAttributes header from offset 13.
        payload = tag(2, b"\x00\x00\x00\x41\x11\x00")
        data = fws(8, movie([payload, file_attributes(0x00)], frame_rect=rect(5, 0, 10, 0, 10)))
        body = data[8:]
        self.assertEqual(body[13:15], b"\x41\x11")
        out = self.convert(data)
        fa = [t for t in swfkit.tags_of(body) if t[0] == 69][0]
        self.assertEqual(swfkit.differing_offsets(data, out), [3, 8 + fa[2]])

    def test_long_headers_are_followed(self):
        long_first = fws(8, movie([tag(12, b"\x00" * 70), file_attributes(0x00)]))
        out = self.convert(long_first)
        self.assertEqual(swfkit.differing_offsets(long_first, out), [3, 8 + 13 + 76 + 2])
        long_fa = fws(8, movie([file_attributes(0x00, long_header=True)]))
        out = self.convert(long_fa)
        self.assertEqual(swfkit.differing_offsets(long_fa, out), [3, 8 + 13 + 6])

    def test_revert_of_any_version_from_9_up(self):
        for version in (9, 10, 32, 255):
            with self.subTest(version=version):
                out = self.convert(fws(version, movie([file_attributes(0x08)])), "/R")
                self.assertEqual(out, fws(8, movie([file_attributes(0x00)])))

    def test_no_file_attributes_means_only_the_header_changes(self):
        data = fws(5, movie([tag(9, b"\xff\xff\xff")]))
        self.assertEqual(swfkit.differing_offsets(data, self.convert(data)), [3])

    def test_bodies_around_the_chunk_size(self):
        for size in (0, 1, 1023, 1024, 1025, 2048, 2 * 1024 + 952, 3 << 20):
            with self.subTest(size=size):
                body = bytes((i * 7 + 3) & 0xFF for i in range(size))
                out = self.convert(header(8, 0) + body)
                self.assertEqual(out[:8], header(9, size + 8))
                self.assertEqual(len(out), size + 8)
                self.assertLessEqual(len(swfkit.differing_offsets(body, out[8:])), 1)

    def test_short_and_strange_inputs(self):
        # (input, output in conversion mode)
        # Shorter inputs are no movie (test_in_place_safety.NotMovies).
        cases = [
            (b"FWS\x05\x01\x02\x03\x04", header(9, 8)),
        ]
        for data, expected in cases:
            with self.subTest(data=data):
                self.assertEqual(self.convert(data), expected)

    def test_file_length_of_the_input_is_ignored(self):
        data = fws(8, movie([file_attributes(0x00)]) + b"trailing", file_length=7)
        out = self.convert(data)
        self.assertEqual(out[4:8], struct.pack("<I", len(data)))
        self.assertEqual(out[8:], data[8:23] + b"\x08" + data[24:])

    def test_file_attributes_at_the_end_of_the_first_chunk(self):
        # Filler tags bring a FileAttributes header to chunk offsets 1022-1023:
        # its flags byte lies in the second chunk and is not changed. A header
        # at 1023 is cut by the chunk and stops the scan.
        for fa_at, changed in ((1020, True), (1022, False), (1023, False)):
            with self.subTest(fa_at=fa_at):
                filler_length = fa_at - 13 - 6
                data = fws(8, swfkit.body([tag(2, b"\x00" * filler_length, long_header=True),
                                           file_attributes(0x00)]) + b"\x00" * 100)
                self.assertEqual(struct.unpack_from("<H", data, 8 + fa_at)[0] >> 6, 69)
                out = self.convert(data)
                expected = [3, 8 + fa_at + 2] if changed else [3]
                self.assertEqual(swfkit.differing_offsets(data, out), expected)


class VersionGate(harness.Case):
    def test_inputs_that_do_not_suit_the_mode_are_skipped_silently(self):
        cases = [(9, []), (10, []), (255, []), (0, ["/R"]), (8, ["/R"])]
        for version, args in cases:
            with self.subTest(version=version, args=args):
                data = fws(version, movie([file_attributes(0)]))
                self.put("in.swf", data)
                self.assertRun(self.run_quillorn("in.swf", "out.swf", *args))
                self.assertFalse(os.path.exists(self.path("out.swf")))
                self.assertEqual(self.get("in.swf"), data)

    def test_lzma_input_is_refused_with_a_message(self):
        data = b"ZWS\x0d" + struct.pack("<I", 100) + b"\x00" * 40
        self.put("in.swf", data)
        self.assertRun(self.run_quillorn("in.swf", "out.swf", "/R"), 1, "", LZMA)
        self.assertFalse(os.path.exists(self.path("out.swf")))
        # Conversion mode skips it at the version gate, as any Version 13 file.
        self.assertRun(self.run_quillorn("in.swf", "out.swf"))
        self.assertFalse(os.path.exists(self.path("out.swf")))


if __name__ == "__main__":
    unittest.main()
