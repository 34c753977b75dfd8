"""The conversion pass on uncompressed input: the version gate, the header
that is written and the one byte of the body that may change."""
import os
import struct
import unittest

import harness
import texts
import swfkit
from swfkit import file_attributes, fws, movie, rect, tag
from texts import LZMA_COMPRESSED_LENGTH, lzma_failed


def header(version, length, magic=b"FWS"):
    return magic + bytes([version]) + struct.pack("<I", length)


class ConvertAndRevert(harness.Case):
    def convert(self, data, *options):
        self.put("in.swf", data)
        result = self.run_quillorn("in.swf", "out.swf", *options)
        self.assertRun(result, stderr=texts.conversion_warning(self.path("in.swf"), data,
                                                                 "/R" in options))
        return self.get("out.swf")

    def test_the_flags_byte_and_the_version_change_and_nothing_else(self):
        # With Nbits 5 the RECT takes 4 bytes and the first tag starts at 8.
        # Body offsets 13 and 14 then hold the bytes 0x41 0x11 of another
        # tag's payload, which read as a FileAttributes header from offset 13.
        decoy = tag(2, b"\x00\x00\x00\x41\x11\x00")
        small_rect = rect(5, 0, 10, 0, 10)
        background = tag(9, b"\x01\x02\x03")
        long_tag = tag(12, b"\x00" * 70)
        after_end = movie() + file_attributes(0x00)
        # (what, input, options, output)
        cases = [
            ("conversion", fws(8, movie([file_attributes(0x00)])), [], fws(9, movie([file_attributes(0x08)]))),
            ("revert clears only the bit", fws(9, movie([file_attributes(0x09)])), ["/R"],
             fws(8, movie([file_attributes(0x01)]))),
            ("a bit already set", fws(7, movie([file_attributes(0x19)])), [], fws(9, movie([file_attributes(0x19)]))),
            ("behind another tag", fws(8, movie([background, file_attributes(0x00)])), [],
             fws(9, movie([background, file_attributes(0x08)]))),
            ("after the real frame rectangle", fws(8, movie([decoy, file_attributes(0x00)], frame_rect=small_rect)), [],
             fws(9, movie([decoy, file_attributes(0x08)], frame_rect=small_rect))),
            ("behind a long header", fws(8, movie([long_tag, file_attributes(0x00)])), [],
             fws(9, movie([long_tag, file_attributes(0x08)]))),
            ("a long header of its own", fws(8, movie([file_attributes(0x00, long_header=True)])), [],
             fws(9, movie([file_attributes(0x08, long_header=True)]))),
            ("no FileAttributes", fws(5, movie([background])), [], fws(9, movie([background]))),
            ("a FileAttributes after End is none of the movie's", fws(8, after_end), [], fws(9, after_end)),
        ] + [("revert from Version %d" % version, fws(version, movie([file_attributes(0x08)])), ["/R"],
              fws(8, movie([file_attributes(0x00)]))) for version in (10, 32, 255)]
        for what, data, options, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.convert(data, *options), expected)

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
    def test_inputs_that_do_not_suit_the_mode_are_skipped_with_a_notice(self):
        cases = [(9, [], 0), (10, [], 0x08), (255, [], 0), (0, ["/R"], 0), (8, ["/R"], 0)]
        for version, args, flags in cases:
            with self.subTest(version=version, args=args):
                data = fws(version, movie([file_attributes(flags)]))
                self.put("in.swf", data)
                self.assertRun(self.run_quillorn("in.swf", "out.swf", *args), 0, "",
                               texts.skip_notice(self.path("in.swf"), data, args))
                self.assertFalse(os.path.exists(self.path("out.swf")))
                self.assertEqual(self.get("in.swf"), data)

    def test_lzma_input_that_does_not_decode_is_refused_with_a_message(self):
        # A compressed length of 0, then 36 bytes more.
        data = b"ZWS\x0d" + struct.pack("<I", 100) + b"\x00" * 40
        source = self.put("in.swf", data)
        self.assertRun(self.run_quillorn("in.swf", "out.swf", "/R"), 1, b"",
                       lzma_failed(harness.native_path(source), LZMA_COMPRESSED_LENGTH))
        # Found in the first part of the body, read before the output is made.
        self.assertFalse(os.path.exists(self.path("out.swf")))
        # Conversion mode skips it at the version gate, as any Version 13 file.
        # (Its body cannot be read, so no hint of what a player would do.)
        notice = b"" if harness.WINDOWS else texts.expected(texts.NOT_CONVERTED.format(13), harness.native_path(source))
        self.assertRun(self.run_quillorn("in.swf", "out.swf"), 0, "", notice)
        self.assertFalse(os.path.exists(self.path("out.swf")))


if __name__ == "__main__":
    unittest.main()
