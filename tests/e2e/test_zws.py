"""LZMA ("ZWS") movies: decoded, converted, reverted and listed as FWS and
CWS ones are; a ZWS output made again with the input's LZMA properties and
end marker, a ZWS output below Version 13 written as CWS."""
import itertools
import os
import random
import struct
import unittest
import zlib

import harness
import swfkit
import texts
from swfkit import file_attributes, movie, tag, zws
from texts import (LZMA_COMPRESSED_LENGTH, LZMA_DAMAGED, LZMA_ENDS_EARLY, LZMA_LENGTH, LZMA_PROPERTIES,
                   lzma_failed)
from test_listing import HEADER, model_listing

DO_ACTION = 12


def noisy(size, seed=1):
    """Bytes that compress somewhat, as a movie's do."""
    rng = random.Random(seed)
    words = [bytes(rng.randrange(256) for _ in range(rng.randrange(2, 12))) for _ in range(64)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
    return bytes(out[:size])


# Where FileAttributes stands in a body: first with the ActionScript3 bit
# clear or set, after another tag, or nowhere.
def bodies(filler=b""):
    rest = [tag(DO_ACTION, b"\x00"), tag(2, filler)] if filler else [tag(DO_ACTION, b"\x00")]
    return {
        "first-clear": movie([file_attributes(0)] + rest),
        "first-set": movie([file_attributes(swfkit.AS3)] + rest),
        "later": movie([tag(9, b"\xff\xff\xff")] + [file_attributes(0)] + rest),
        "missing": movie(rest),
    }


# The LZMA data: liblzma's (with an end marker, as it always ends raw LZMA1
# data), or the tests' own literal coder, with the marker or without.
CODERS = {
    "liblzma": lambda body, lc, lp, pb, d: swfkit.raw_lzma(body, lc, lp, pb, d, True),
    "literal-marker": lambda body, lc, lp, pb, d: swfkit.literal_lzma(body, lc, lp, pb, True),
    "literal-no-marker": lambda body, lc, lp, pb, d: swfkit.literal_lzma(body, lc, lp, pb, False),
}
PROPERTIES = [(3, 0, 2, 1 << 16), (0, 0, 0, 4096), (1, 3, 4, 1 << 24), (4, 0, 1, 1 << 12)]


def sampled(rows):
    """The rows, or under wine, where each run is slow, every 17th of them."""
    rows = list(rows)
    return rows[::17] if harness.WINDOWS else rows


def expected_output(version, body, mode):
    """(Version, body) of the output a run in `mode` makes of a movie, or
    None where it skips it."""
    if mode == "/R":
        if version < 9:
            return None
        return 8, swfkit.with_flag(body, swfkit.flags_offset(body), True)
    edited = swfkit.with_flag(body, swfkit.flags_offset(body), False)
    if mode == "/A":
        if swfkit.plays_as_avm2(body):
            return None
        return max(version, 9), swfkit.file_attributes_first(edited)
    if version >= 9:
        return None
    return 9, edited


class ZwsCase(harness.Case):
    def assertOutput(self, data, version, body, source):
        """The output: ZWS from Version 13 on, with the input's properties and
        end marker and its compressed length right; CWS below, at zlib's
        default level."""
        out = swfkit.Swf(data)
        self.assertEqual(out.version, version)
        self.assertEqual(out.file_length, len(body) + 8)
        self.assertEqual(out.body, body)
        self.assertEqual(out.unused, b"")
        if version >= 13:
            self.assertEqual(out.magic, b"ZWS")
            self.assertEqual(out.properties, source.properties)
            self.assertEqual(out.end_marker, source.end_marker)
            self.assertEqual(out.compressed_length, len(data) - swfkit.LZMA_HEADER)
        else:
            self.assertEqual(out.magic, b"CWS")
            self.assertEqual(out.stream[:2], b"\x78\x9c")
            self.assertEqual(out.stream[-4:], struct.pack(">I", zlib.adler32(body)))

    def run_mode(self, data, mode):
        """Runs `mode` on `data`; checks the streams; returns the output or None."""
        source = self.put("in.swf", data)
        args = ["in.swf", "out.swf"] + ([mode] if mode else [])
        result = self.run_quillorn(*args)
        warning = b""
        if mode == "/R":
            warning = texts.abc_warning(source, data)
        elif mode == "":
            warning = texts.conversion_warning(source, data)
        made = os.path.exists(self.path("out.swf"))
        if not made:
            # A run with an input and an output says why it wrote nothing.
            warning = texts.skip_notice(source, data, [mode] if mode else [])
        self.assertRun(result, 0, b"", warning)
        self.assertEqual(self.get("in.swf"), data)
        return self.get("out.swf") if made else None


class ZwsConversion(ZwsCase):
    def test_every_mode_of_every_kind_of_input(self):
        """Versions 8, 10, 13 and 32, FileAttributes first (bit clear and
        set), later and missing, LZMA data from each coder at several
        properties: each output decoded and compared with the model."""
        rows = itertools.product(CODERS, PROPERTIES, (8, 10, 13, 32), bodies().items(), ("", "/A", "/R"))
        for coder, (lc, lp, pb, dict_size), version, (place, body), mode in sampled(rows):
            if coder == "liblzma" and lc + lp > 4:
                continue
            with self.subcase(coder=coder, props=(lc, lp, pb, dict_size), version=version, place=place,
                              mode=mode):
                data = zws(version, body, lc, lp, pb, dict_size, data=CODERS[coder](body, lc, lp, pb, dict_size))
                source = swfkit.Swf(data)
                output = self.run_mode(data, mode)
                wanted = expected_output(version, body, mode)
                if wanted is None:
                    self.assertIsNone(output)
                    continue
                self.assertOutput(output, wanted[0], wanted[1], source)

    def test_bodies_longer_than_a_chunk_and_than_the_dictionary(self):
        """The decoder's dictionary is a ring: a body many times its size, in
        many chunks, with matches reaching back across its wrap."""
        payload = movie([file_attributes(0), tag(2, noisy(300000)), tag(2, noisy(70000, seed=2))])
        for coder, dict_size, mode in [("liblzma", 4096, "/A"), ("liblzma", 1 << 16, "/R"),
                                       ("literal-no-marker", 4096, "/A"), ("liblzma", 1 << 20, "")]:
            with self.subcase(coder=coder, dict_size=dict_size, mode=mode):
                version = 8 if mode == "" else 20
                data = zws(version, payload, dict_size=dict_size,
                           data=CODERS[coder](payload, 3, 0, 2, dict_size))
                wanted = expected_output(version, payload, mode)
                self.assertOutput(self.run_mode(data, mode), wanted[0], wanted[1], swfkit.Swf(data))

    def test_a_dictionary_that_grows_as_the_body_is_decoded(self):
        """The ring begins at 1 MiB and grows up to the dictionary: matches
        reach back across where it grew, before and after it wraps."""
        half = noisy(1300000, seed=3)
        payload = movie([file_attributes(0), tag(2, half), tag(2, half), tag(2, half[:900000])])
        data = zws(30, payload, dict_size=3 << 20)
        wanted = expected_output(30, payload, "/A")
        self.assertOutput(self.run_mode(data, "/A"), wanted[0], wanted[1], swfkit.Swf(data))

    def test_the_programs_own_output_read_again(self):
        """ZWS made by the program (the SDK's encoder), with and without an
        end marker, goes through /R, /A and /L in turn."""
        body = bodies(noisy(5000))["later"]
        for end_marker in (True, False):
            with self.subcase(end_marker=end_marker):
                data = zws(32, body, lc=2, lp=1, pb=1, dict_size=1 << 20, end_marker=end_marker)
                made = self.run_mode(data, "/A")
                self.assertOutput(made, 32, swfkit.file_attributes_first(body), swfkit.Swf(data))
                reverted = self.run_mode(made, "/R")
                self.assertOutput(reverted, 8, expected_output(32, swfkit.Swf(made).body, "/R")[1], None)
                self.put("made.swf", made)
                result = self.run_quillorn("/L", "/R", "made.swf")
                self.assertEqual(result.status, 0)
                line = result.stdout.decode().replace("\r\n", "\n").split("\n")[1].split("\t")
                self.assertEqual(line[1:], [str(f) for f in model_listing(made, True)])

    def test_a_dictionary_of_4_gib_is_made_only_as_large_as_the_body(self):
        """Players take it, as the body needs no more: converted, its
        properties kept."""
        body = bodies()["first-clear"]
        data = zws(13, body, dict_size=0xFFFFFFFF)
        output = self.run_mode(data, "/A")
        self.assertOutput(output, 13, swfkit.file_attributes_first(body), swfkit.Swf(data))
        self.assertEqual(output[12:17], data[12:17])

    def test_bytes_after_the_lzma_data_are_dropped(self):
        body = bodies()["missing"]
        data = zws(8, body) + b"trailing"
        output = self.run_mode(data, "")
        self.assertOutput(output, 9, expected_output(8, body, "")[1], None)

    def test_in_place_and_verbose(self):
        body = bodies()["first-clear"]
        # The Windows program has no -v.
        verbose = [] if harness.WINDOWS else ["-v"]
        for args, version in [(["/O", "/A"] + verbose, 13), (["/O", "/R"], 32), (["/O", "/B"], 8)]:
            with self.subcase(args=args, version=version):
                data = zws(version, body, lc=0, lp=2, pb=0, end_marker=False)
                source = self.put("a.swf", data)
                result = self.run_quillorn(*(args + ["a.swf"]))
                self.assertEqual(result.status, 0, result)
                mode = "/R" if "/R" in args else "/A" if "/A" in args else ""
                wanted = expected_output(version, body, mode)
                self.assertOutput(self.get("a.swf"), wanted[0], wanted[1], swfkit.Swf(data))
                if "/B" in args:
                    self.assertEqual(self.get("a.swf.bak"), data)
                if "-v" in args:
                    self.assertIn(os.fsencode(harness.native_path(source)), result.stdout + result.stderr)


class ZwsListing(ZwsCase):
    def test_fields_and_verdicts_in_both_modes(self):
        rows = []
        for version, (place, body) in itertools.product((8, 10, 13, 32), bodies(noisy(3000)).items()):
            rows.append(("%d-%s" % (version, place), zws(version, body, end_marker=version % 2 == 0)))
        rows.append(("damaged", zws(13, bodies()["missing"])[:-5]))
        for name, data in rows:
            self.put(name + ".swf", data)
        for revert in (False, True):
            with self.subTest(revert=revert):
                names = [name + ".swf" for name, _ in rows]
                result = self.run_quillorn(*(["/L"] + (["/R"] if revert else []) + names))
                # The damaged one is refused.
                self.assertEqual(result.status, 1, result)
                lines = result.stdout.decode().replace("\r\n", "\n").split("\n")
                self.assertEqual(lines[0], HEADER)
                for (name, data), line in zip(rows, lines[1:]):
                    fields = line.split("\t")
                    wanted = [str(f) for f in model_listing(data, revert)]
                    if name == "damaged":
                        wanted = ["damaged", "13", fields[3]] + ["-"] * 5 + ["refuse"]
                    self.assertEqual(fields[1:], wanted, name)


class DamagedZws(ZwsCase):
    """Each refused with its reason, status 1, the input untouched and no
    output that passes for a movie."""

    def cases(self):
        body = bodies(noisy(20000))["first-clear"]
        good = zws(13, body)
        plain = swfkit.literal_lzma(body, 3, 0, 2, False)
        data = good[swfkit.LZMA_HEADER:]
        return [
            ("cut in the data", good[:len(good) // 2], LZMA_ENDS_EARLY),
            ("cut in the header", good[:14], LZMA_ENDS_EARLY),
            ("cut before the end marker", good[:-1], LZMA_ENDS_EARLY),
            ("properties", zws(13, body, data=data, properties=b"\xe1" + good[13:17]), LZMA_PROPERTIES),
            ("garbled data", good[:200] + bytes(b ^ 0x5A for b in good[200:240]) + good[240:], None),
            ("compressed length short", zws(13, body, data=data, compressed_length=len(data) - 7),
             LZMA_COMPRESSED_LENGTH),
            ("compressed length long", zws(13, body, data=data + b"\0" * 9, compressed_length=len(data) + 9),
             LZMA_COMPRESSED_LENGTH),
            ("compressed length past the file", zws(13, body, data=data, compressed_length=len(data) + 9),
             LZMA_COMPRESSED_LENGTH),
            ("decoded short of FileLength", zws(13, body, data=data, file_length=len(body) + 9), LZMA_LENGTH),
            ("decoded past FileLength", zws(13, body, data=data, file_length=len(body) + 7), LZMA_LENGTH),
            ("no marker, past FileLength", zws(13, body, data=plain, file_length=len(body) + 7), LZMA_LENGTH),
            ("no marker, short of FileLength", zws(13, body, data=plain, file_length=len(body) + 9),
             LZMA_ENDS_EARLY),
            ("FileLength below the header", zws(13, body, data=data, file_length=7), LZMA_LENGTH),
        ]

    def test_refused_with_their_reasons_and_nothing_written_over(self):
        every = (["in.swf", "out.swf", "/R"], ["/O", "/A", "in.swf"], ["/O", "/R", "/B", "in.swf"])
        for index, (name, data, reason) in enumerate(self.cases()):
            # Under wine each case in one of the three ways.
            for args in ([every[index % 3]] if harness.WINDOWS else every):
                with self.subcase(case=name, args=args):
                    source = self.put("in.swf", data)
                    result = self.run_quillorn(*args)
                    self.assertEqual(result.status, 1, result)
                    self.assertEqual(result.stdout, b"")
                    if reason is not None:
                        self.assertEqual(result.stderr, lzma_failed(harness.native_path(source), reason))
                    else:
                        self.assertTrue(result.stderr.startswith(
                            texts.expected(texts.LZMA_FAILED_PREFIX, harness.native_path(source))), result)
                    self.assertEqual(self.get("in.swf"), data)
                    if os.path.exists(self.path("out.swf")):
                        self.assertEqual(self.get("out.swf")[4:8], b"\0\0\0\0")
                    self.assertEqual(sorted(os.listdir(self.dir)),
                                     sorted(["in.swf", "tmp"] + (["out.swf"] if "out.swf" in args and
                                                                 os.path.exists(self.path("out.swf")) else [])))
                    self.assertEqual(self.temp_files(), [])

    def test_listed_as_damaged(self):
        for name, data, _ in self.cases():
            with self.subcase(case=name):
                self.put("in.swf", data)
                result = self.run_quillorn("/L", "/R", "in.swf")
                self.assertEqual(result.status, 1, result)
                fields = result.stdout.decode().replace("\r\n", "\n").split("\n")[1].split("\t")
                self.assertEqual((fields[1], fields[-1]), ("damaged", "refuse"))


@unittest.skipUnless(os.path.isdir(harness.CORPUS), "no corpus at " + harness.CORPUS)
class CorpusZws(ZwsCase):
    def corpus(self):
        return sorted(os.path.join(harness.CORPUS, n) for n in os.listdir(harness.CORPUS)
                      if n.endswith(".swf") and open(os.path.join(harness.CORPUS, n), "rb").read(3) == b"ZWS")

    def test_each_corpus_movie_reverted_or_refused(self):
        """The real files count their compressed length after the
        properties; the two whose FileLength is wrong are refused."""
        files = self.corpus()
        self.assertGreaterEqual(len(files), 5)
        for path in files:
            with self.subcase(name=os.path.basename(path)):
                with open(path, "rb") as f:
                    data = f.read()
                body = swfkit.decoded_body(data)
                if body is None:
                    source = self.put("in.swf", data)
                    self.assertRun(self.run_quillorn("in.swf", "out.swf", "/R"), 1, b"",
                                   lzma_failed(harness.native_path(source), LZMA_LENGTH))
                    continue
                output = self.run_mode(data, "/R")
                self.assertOutput(output, 8, expected_output(data[3], body, "/R")[1], None)


if __name__ == "__main__":
    unittest.main()
