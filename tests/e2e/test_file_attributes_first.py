"""/A: the converted movie gets a FileAttributes tag as its first tag, moved
there or inserted; and a conversion without /A whose first tag is not
FileAttributes warns that players will still run it as AVM1."""
import os
import unittest

import harness
import swfkit
import texts
from swfkit import Swf, body, cws, file_attributes, fws, rect, tag
from texts import NOT_FOUND, expected, report

BACKGROUND = tag(9, b"\x01\x02\x03")
STOP = tag(12, b"\x07\x00")
SHOW = tag(1)
END = tag(0)
LENGTH_0 = tag(swfkit.FILE_ATTRIBUTES)
BIG = tag(2, bytes(range(256)) * 5)  # pushes whatever follows out of the first chunk
# 13 + 6 + 1001: the tag after it begins at byte 1020 of the body and ends
# at 1026, across the end of the first chunk.
ACROSS = tag(2, bytes(1001))
INSERTED = b"\x44\x11\x08\x00\x00\x00"
RECT_1 = rect(0)
RECT_9 = rect(15, 0, 11000, 0, 8000)
RECT_17 = rect(31, 0, 11000, 0, 8000)


def fa(flags, long_header=False):
    return file_attributes(flags, long_header)


# (what, FrameSize, tags in, tags after a plain conversion, whether it warns,
#  tags after a conversion with /A). INSERTED stands for the inserted tag.
CASES = [
    ("first", RECT_9, [fa(0x00), BACKGROUND, SHOW, END],
     [fa(0x08), BACKGROUND, SHOW, END], False, [fa(0x08), BACKGROUND, SHOW, END]),
    ("first, long header", RECT_9, [fa(0x01, True), SHOW, END],
     [fa(0x09, True), SHOW, END], False, [fa(0x09, True), SHOW, END]),
    ("second", RECT_9, [BACKGROUND, fa(0x01), SHOW, END],
     [BACKGROUND, fa(0x09), SHOW, END], True, [fa(0x09), BACKGROUND, SHOW, END]),
    ("third", RECT_9, [BACKGROUND, STOP, fa(0x10), SHOW, END],
     [BACKGROUND, STOP, fa(0x18), SHOW, END], True, [fa(0x18), BACKGROUND, STOP, SHOW, END]),
    ("second, long header", RECT_9, [BACKGROUND, fa(0x00, True), END],
     [BACKGROUND, fa(0x08, True), END], True, [fa(0x08, True), BACKGROUND, END]),
    # /A looks through the whole first frame, however far it reaches.
    ("beyond the first chunk", RECT_9, [BIG, fa(0x00), END],
     [BIG, fa(0x00), END], True, [fa(0x08), BIG, END]),
    ("across byte 1024", RECT_9, [ACROSS, fa(0x01), SHOW, END],
     [ACROSS, fa(0x09), SHOW, END], True, [fa(0x09), ACROSS, SHOW, END]),
    ("in the second frame", RECT_9, [BACKGROUND, SHOW, fa(0x00), END],
     [BACKGROUND, SHOW, fa(0x08), END], True, [INSERTED, BACKGROUND, SHOW, fa(0x00), END]),
    ("missing", RECT_9, [BACKGROUND, STOP, SHOW, END],
     [BACKGROUND, STOP, SHOW, END], True, [INSERTED, BACKGROUND, STOP, SHOW, END]),
    ("of length 0", RECT_9, [LENGTH_0, BACKGROUND, END],
     [LENGTH_0, BACKGROUND, END], True, [INSERTED, LENGTH_0, BACKGROUND, END]),
    # What follows End is no tag of the movie: neither edited nor moved.
    ("after the End tag", RECT_9, [SHOW, END, fa(0x00)],
     [SHOW, END, fa(0x00)], True, [INSERTED, SHOW, END, fa(0x00)]),
    ("of length 0, then one to move", RECT_9, [LENGTH_0, fa(0x00), END],
     [LENGTH_0, fa(0x00), END], True, [fa(0x08), LENGTH_0, END]),
    ("RECT of 1 byte, first", RECT_1, [fa(0x00), END], [fa(0x08), END], False, [fa(0x08), END]),
    ("RECT of 1 byte, second", RECT_1, [BACKGROUND, fa(0x00), END],
     [BACKGROUND, fa(0x08), END], True, [fa(0x08), BACKGROUND, END]),
    ("RECT of 1 byte, missing", RECT_1, [BACKGROUND, END],
     [BACKGROUND, END], True, [INSERTED, BACKGROUND, END]),
    ("RECT of 17 bytes, second", RECT_17, [STOP, fa(0x00), END],
     [STOP, fa(0x08), END], True, [fa(0x08), STOP, END]),
    ("RECT of 17 bytes, missing", RECT_17, [SHOW, END], [SHOW, END], True, [INSERTED, SHOW, END]),
    # A body that ends after FrameCount has room for a tag but holds none.
    ("no tag at all", RECT_9, [], [], False, [INSERTED]),
    ("one byte of a tag", RECT_9, [b"\x40"], [b"\x40"], False, [INSERTED, b"\x40"]),
    ("a header and nothing more", RECT_9, [b"\x40\x00"], [b"\x40\x00"], True,
     [INSERTED, b"\x40\x00"]),
]


def payload(frame_rect, tags):
    return body(tags, frame_rect=frame_rect)


class FileAttributesFirst(harness.Case):
    def check(self, args, body_expected, warns, compressed, input_name="in.swf", output="out.swf"):
        result = self.run_quillorn(*args)
        warning = texts.first_tag_warning(self.path(input_name)) if warns else b""
        self.assertRun(result, stderr=warning)
        out = Swf.read(self.path(output))
        self.assertEqual(out.magic, b"CWS" if compressed else b"FWS")
        self.assertEqual(out.version, 9)
        self.assertEqual(out.file_length, len(body_expected) + 8)
        self.assertEqual(out.body, body_expected)
        self.assertEqual(out.unused, b"")
        if not compressed:
            self.assertEqual(out.data, fws(9, body_expected))

    def test_the_table(self):
        for what, frame_rect, tags, plain_tags, warns, first_tags in CASES:
            source = payload(frame_rect, tags)
            plain = payload(frame_rect, plain_tags)
            first = payload(frame_rect, first_tags)
            # The independent model of the edit agrees with the table.
            self.assertEqual(swfkit.plain_conversion_warns(source), warns, what)
            self.assertEqual(swfkit.file_attributes_first(source), first, what)
            for kind in (fws, cws):
                for option in ([], ["/A"], ["/a"]):
                    with self.subcase(what, kind=kind.__name__, option=option):
                        self.put("in.swf", kind(8, source))
                        expected = first if option else plain
                        self.check(["in.swf", "out.swf"] + option, expected,
                                   warns and not option, kind is cws)

    def test_in_place(self):
        source = payload(RECT_9, [BACKGROUND, SHOW, END])
        for kind in (fws, cws):
            for option, expected, warns in (([], source, True),
                                            (["/A"], payload(RECT_9, [INSERTED, BACKGROUND, SHOW, END]),
                                             False)):
                with self.subcase("in place", kind=kind.__name__, option=option):
                    self.put("in.swf", kind(8, source))
                    self.check(["/O", "in.swf"] + option, expected, warns, kind is cws,
                               output="in.swf")
                    self.assertEqual(self.temp_files(), [])

    def test_revert_ignores_the_option_and_never_warns(self):
        # The tag stays where it is; only its bit is cleared.
        source = payload(RECT_9, [BACKGROUND, fa(0x09), END])
        for kind in (fws, cws):
            with self.subcase("revert", kind=kind.__name__):
                self.put("in.swf", kind(10, source))
                self.assertRun(self.run_quillorn("/R", "/A", "in.swf", "out.swf"))
                out = Swf.read(self.path("out.swf"))
                self.assertEqual((out.magic, out.version, out.file_length),
                                 (kind(8, b"")[:3], 8, len(source) + 8))
                self.assertEqual(out.body, payload(RECT_9, [BACKGROUND, fa(0x01), END]))

    def test_revert_keeps_an_inserted_tag_with_its_bit_cleared(self):
        self.put("in.swf", fws(6, payload(RECT_9, [BACKGROUND, END])))
        self.assertRun(self.run_quillorn("/A", "in.swf", "mid.swf"))
        self.assertRun(self.run_quillorn("/R", "mid.swf", "out.swf"))
        self.assertEqual(self.get("out.swf"),
                         fws(8, payload(RECT_9, [fa(0x00), BACKGROUND, END])))

    def test_no_warning_where_nothing_was_converted(self):
        no_fa = payload(RECT_9, [BACKGROUND, END])
        cases = [
            ("refused by the version gate", fws(9, no_fa), 0),
            ("a damaged zlib stream", cws(8, no_fa, stream=b"\x78\x9c\x01\x02\x03"), 1),
        ]
        for what, data, status in cases:
            with self.subcase(what):
                self.put("in.swf", data)
                result = self.run_quillorn("in.swf", "out.swf")
                self.assertEqual(result.status, status, result)
                self.assertNotIn(texts.first_tag_warning(self.path("in.swf")), result.stderr)
                if status == 0:
                    self.assertEqual(result.stderr, texts.skip_notice(self.path("in.swf"), data))

    def test_a_body_with_no_room_for_a_tag_is_left_as_it_is(self):
        # Cut inside FrameCount: neither moved, nor inserted, nor warned about.
        cut = payload(RECT_9, [])[:12]
        for kind in (fws, cws):
            for option in ([], ["/A"]):
                with self.subcase("cut", kind=kind.__name__, option=option):
                    self.put("in.swf", kind(8, cut))
                    self.check(["in.swf", "out.swf"] + option, cut, False, kind is cws)

    def test_a_failed_run_shows_only_its_failure(self):
        # A full disk inside the body: the stream fails, nothing warns.
        data = fws(8, payload(RECT_9, [BACKGROUND, BIG, END]))
        for args in (["in.swf", "out.swf"], ["/O", "in.swf"]):
            with self.subcase("full disk", args=args):
                self.put("in.swf", data)
                result = self.run_quillorn(*args, preexec_fn=harness.with_file_size_limit(500))
                self.assertEqual(result.status, 1, result)
                about = self.path("out.swf" if "out.swf" in args else "in.swf")
                stdout, stderr = report("CSwfOutStream::", about)
                self.assertTrue((result.stdout + result.stderr).startswith(stdout + stderr), result)
                self.assertEqual(result.stderr if stdout else result.stdout, b"")
                self.assertEqual(self.get("in.swf"), data)

    @unittest.skipIf(harness.WINDOWS, "an unprivileged user")
    def test_a_failed_write_back_shows_only_its_failure(self):
        preexec = harness.unprivileged_or_skip(self)
        data = fws(8, payload(RECT_9, [BACKGROUND, END]))
        path = self.put("in.swf", data)
        os.chmod(path, 0o444)
        result = self.run_quillorn("/O", "in.swf", preexec_fn=preexec)
        self.assertEqual(result.status, 1, result)
        self.assertNotIn(b"FileAttributes", result.stderr)
        self.assertEqual(self.get("in.swf"), data)

    def test_the_option_is_exactly_two_characters(self):
        # "/All" names a file on Linux, and is /A on Windows.
        source = payload(RECT_9, [BACKGROUND, END])
        self.put("in.swf", fws(8, source))
        if harness.WINDOWS:
            result = self.run_quillorn("/All", "in.swf", "out.swf")
            self.assertRun(result)
            self.assertEqual(self.get("out.swf"), fws(9, payload(RECT_9, [INSERTED, BACKGROUND, END])))
        else:
            # "/All" is the input here, and does not exist; "in.swf" is the
            # output, and is left alone.
            result = self.run_quillorn("/All", "in.swf")
            self.assertRun(result, 1, "", expected(NOT_FOUND, "/All"))
            self.assertEqual(self.get("in.swf"), fws(8, source))


if __name__ == "__main__":
    unittest.main()
