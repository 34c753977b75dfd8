"""/A decides as a player does: every FWS or CWS movie whose first tag is not
a FileAttributes tag with the ActionScript3 bit set is converted, whatever
its Version (below 9 becomes 9, 9 or more is kept); one that already plays
as AVM2 is left untouched. Without /A, and with /R, the Version decides as
before. A revert of a movie that holds DoABC warns once."""
import random
import unittest
import zlib

import harness
import swfkit
import texts
from swfkit import (Swf, body, cws, file_attributes, file_attributes_first, flags_offset, fws,
                    plays_as_avm2, tag, with_flag)

BACKGROUND = tag(9, b"\x01\x02\x03")
SHOW = tag(1)
END = tag(0)
# Incompressible, so that a CWS holding it has blocks past the edit: the
# rest of its stream is spliced on.
FILLER = tag(2, random.Random(7).randbytes(200 * 1024))
VERSIONS = (6, 8, 9, 10, 15, 43)

# (what, tags): the first tag as a player sees it.
PLACES = [
    ("first, bit clear", [file_attributes(0x00), BACKGROUND, SHOW, END]),
    ("first, bit set", [file_attributes(0x08), BACKGROUND, SHOW, END]),
    ("first, long header, bit set", [file_attributes(0x09, True), SHOW, END]),
    ("later, bit clear", [BACKGROUND, file_attributes(0x00), SHOW, END]),
    ("later, bit set", [BACKGROUND, file_attributes(0x08), SHOW, END]),
    # However far the first frame reaches: past byte 1024 of the body, or
    # across it (13 + 6 + 1001: the tag's header at 1020, its end at 1026).
    ("after a 5,000-byte tag", [BACKGROUND, tag(2, bytes(5000)), file_attributes(0x00), SHOW, END]),
    ("across byte 1024", [tag(2, bytes(1001)), file_attributes(0x00), SHOW, END]),
    ("in the second frame", [BACKGROUND, SHOW, file_attributes(0x00), END]),
    ("missing", [BACKGROUND, SHOW, END]),
]


def make(kind, version, tags):
    if kind == "CWS spliced":
        tags = tags[:-1] + [FILLER, END]
    payload = body(tags)
    return payload, (fws if kind == "FWS" else cws)(version, payload)


def model(payload, version, options):
    """(Version, body) of the output, or None where the input is skipped."""
    if "/R" in options:
        return (8, with_flag(payload, flags_offset(payload), True)) if version >= 9 else None
    edited = with_flag(payload, flags_offset(payload), False)
    if "/A" not in options:
        return (9, edited) if version < 9 else None
    if plays_as_avm2(payload):
        return None
    return max(version, 9), file_attributes_first(payload)


class PlayerRule(harness.Case):
    def check_output(self, path, kind, data, wanted):
        version, payload = wanted
        out = Swf.read(path)
        self.assertEqual((out.magic, out.version, out.file_length), (data[:3], version, len(payload) + 8))
        self.assertEqual(out.body, payload)
        if kind == "FWS":
            self.assertEqual(out.data, fws(version, payload))
        if kind == "CWS spliced":
            # The original's stream goes on unchanged after the splice point.
            self.assertEqual(out.stream[-5000:-4], data[8:][-5000:-4])

    def test_every_version_and_place_in_every_mode(self):
        for kind in ("FWS", "CWS", "CWS spliced"):
            for what, tags in PLACES:
                for version in VERSIONS:
                    payload, data = make(kind, version, tags)
                    for options in ([], ["/A"], ["/R"], ["/R", "/A"]):
                        with self.subcase(what, kind=kind, version=version, options=options):
                            self.put("in.swf", data)
                            wanted = model(payload, version, options)
                            result = self.run_quillorn("in.swf", "out.swf", *options)
                            revert = "/R" in options
                            # /A never warns about the first tag.
                            warns = wanted and (revert or "/A" not in options)
                            notice = texts.skip_notice(self.path("in.swf"), data, options) if wanted is None else b""
                            self.assertRun(result, stderr=texts.conversion_warning(
                                self.path("in.swf"), data, revert) if warns else notice)
                            self.assertEqual(self.get("in.swf"), data)
                            if wanted is None:
                                self.assertFalse(harness.os.path.exists(self.path("out.swf")))
                            else:
                                self.check_output(self.path("out.swf"), kind, data, wanted)

    def test_in_place(self):
        # Converted in place where a player runs it as AVM1; else the file
        # is not even rewritten.
        for kind in ("FWS", "CWS spliced"):
            for what, tags in PLACES:
                for version in (8, 10):
                    payload, data = make(kind, version, tags)
                    with self.subcase(what, kind=kind, version=version):
                        path = self.put("in.swf", data)
                        harness.os.utime(path, ns=(10**9, 10**9))
                        self.assertRun(self.run_quillorn("/O", "/A", "in.swf"))
                        wanted = model(payload, version, ["/A"])
                        if wanted is None:
                            self.assertEqual(self.get("in.swf"), data)
                            self.assertEqual(harness.os.stat(path).st_mtime_ns, 10**9)
                        else:
                            self.check_output(path, kind, data, wanted)
                        self.assertEqual(self.temp_files(), [])

    def test_a_second_run_skips_what_the_first_made(self):
        payload, data = make("CWS", 10, PLACES[3][1])
        self.put("in.swf", data)
        self.assertRun(self.run_quillorn("/O", "/A", "in.swf"))
        converted = self.get("in.swf")
        self.assertTrue(plays_as_avm2(Swf(converted).body))
        self.assertRun(self.run_quillorn("/O", "/A", "in.swf"))
        self.assertEqual(self.get("in.swf"), converted)

    def test_zws_is_judged_by_the_player_too(self):
        for flags, converted in ((0x00, True), (0x08, False)):
            with self.subTest(flags=flags):
                body = swfkit.movie([file_attributes(flags)])
                self.put("in.swf", swfkit.zws(10, body))
                notice = b"" if converted else texts.skip_notice(self.path("in.swf"), swfkit.zws(10, body), ["/A"])
                self.assertRun(self.run_quillorn("/A", "in.swf", "out.swf"), 0, "", notice)
                self.assertEqual(harness.os.path.exists(self.path("out.swf")), converted)
                if converted:
                    self.assertTrue(plays_as_avm2(Swf.read(self.path("out.swf")).body))
                    harness.os.remove(self.path("out.swf"))


def sprite(tags, sprite_id=1):
    return tag(swfkit.DEFINE_SPRITE, bytes([sprite_id, 0, 1, 0]) + b"".join(tags))


ABC = tag(swfkit.DO_ABC, b"\x01\x00\x00\x00" + b"abc")
ABC2 = tag(swfkit.DO_ABC2, b"\x01\x00\x00\x00" + b"\x00" + b"abc", long_header=True)


class RevertOfAs3Code(harness.Case):
    # (what, tags, whether the revert warns)
    CASES = [
        ("DoABC at the top level", [file_attributes(0x08), ABC, SHOW, END], True),
        ("DoABC2 in a sprite", [file_attributes(0x08), sprite([SHOW, ABC2, END]), SHOW, END], True),
        ("in a sprite within a sprite", [sprite([sprite([ABC, END], 2), END]), END], True),
        ("two of them, said once", [ABC, ABC2, SHOW, END], True),
        ("past the first chunk and the kernel's copy",
         [file_attributes(0x08), FILLER, ABC, SHOW, END], True),
        ("none", [file_attributes(0x08), BACKGROUND, sprite([SHOW, END]), SHOW, END], False),
        ("only after the End tag", [file_attributes(0x08), SHOW, END, ABC], False),
        ("after a sprite's End, inside its length", [sprite([END, ABC]), SHOW, END], False),
    ]

    def test_the_revert_warns_once_and_writes_the_same_bytes(self):
        for what, tags, warns in self.CASES:
            payload = body(tags)
            self.assertEqual(swfkit.holds_abc(payload), warns, what)
            reverted = with_flag(payload, flags_offset(payload), True)
            for kind in (fws, cws):
                for args in (["in.swf", "out.swf"], ["/O", "in.swf"]):
                    with self.subcase(what, kind=kind.__name__, args=args):
                        data = kind(10, payload)
                        self.put("in.swf", data)
                        warning = texts.expected(texts.REVERTED_ABC,
                                                 harness.native_path(self.path("in.swf")))
                        result = self.run_quillorn("/R", *args)
                        self.assertRun(result, stderr=warning if warns else b"")
                        out = Swf.read(self.path(args[-1]))
                        self.assertEqual((out.magic, out.version), (data[:3], 8))
                        self.assertEqual(out.body, reverted)
                        if kind is fws:
                            self.assertEqual(out.data, fws(8, reverted))

    def test_a_conversion_never_says_it(self):
        payload = body([ABC, SHOW, END])
        self.put("in.swf", fws(8, payload))
        result = self.run_quillorn("/A", "in.swf", "out.swf")
        self.assertRun(result)


if __name__ == "__main__":
    unittest.main()
