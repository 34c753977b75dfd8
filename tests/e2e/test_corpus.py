"""Real SWF files that nobody on this project wrote: each converts (or
reverts) with every byte kept but the header and the one flags byte, and
comes back again. Where the flags byte is comes from the corpus manifest,
not from the program's own scan."""
import csv
import os
import sys
import unittest

import harness
import texts
from swfkit import FIRST_CHUNK, Swf, decoded_body, with_flag
from texts import INFLATE_FAILED_PREFIX, LZMA_FAILED_PREFIX, NOT_SWF, expected, said


def manifest_rows():
    rows = []
    for name in ("MANIFEST.tsv", "DERIVED.tsv"):
        path = os.path.join(harness.CORPUS, name)
        if os.path.exists(path):
            with open(path, newline="", encoding="utf-8") as f:
                rows += list(csv.DictReader(f, delimiter="\t"))
    return rows


@unittest.skipUnless(os.path.isdir(harness.CORPUS), "no corpus at " + harness.CORPUS)
class Corpus(harness.Case):
    def run_mode(self, source, target, revert):
        args = [source, target] + (["/R"] if revert else [])
        return self.run_quillorn(*args)

    def check_output(self, path, magic, revert, body):
        out = Swf.read(path)
        self.assertEqual(out.magic, magic)
        self.assertEqual(out.version, 8 if revert else 9)
        self.assertEqual(out.file_length, len(body) + 8)
        self.assertEqual(out.unused, b"")
        self.assertEqual(out.body, body)

    def test_every_file_converts_and_comes_back(self):
        rows = manifest_rows()
        self.assertTrue(rows)
        checked = 0
        for row in rows:
            name = row["name"]
            with self.subTest(name):
                with open(os.path.join(harness.CORPUS, name), "rb") as f:
                    data = f.read()
                version = data[3] if len(data) >= 4 else 0
                revert = version >= 9
                out = self.path("out.swf")
                result = self.run_mode(os.path.join(harness.CORPUS, name), out, revert)
                if data[:3] not in (b"FWS", b"CWS", b"ZWS"):
                    source = harness.native_path(os.path.join(harness.CORPUS, name))
                    self.assertRun(result, 1, "", expected(NOT_SWF, path=source))
                    self.assertFalse(os.path.exists(out))
                    continue
                named = harness.native_path(os.path.join(harness.CORPUS, name))
                body = decoded_body(data)
                if body is None and data[:3] == b"ZWS":
                    # Its LZMA header is read before the output is made, its data after.
                    self.assertEqual(result.status, 1)
                    self.assertTrue(result.stderr.startswith(expected(LZMA_FAILED_PREFIX, named)), result)
                    if os.path.exists(out):
                        os.remove(out)
                    continue
                if body is None:
                    self.assertEqual(result.status, 1)
                    self.assertTrue(result.stderr.startswith(said(INFLATE_FAILED_PREFIX, named)),
                                    result)
                    os.remove(out)
                    continue
                source = os.path.join(harness.CORPUS, name)
                warning = texts.conversion_warning(source, data, revert)
                if row["first_tag_code"] and not revert:
                    # The manifest agrees on which files keep playing as AVM1.
                    first_is_fa = row["fa_present"] == "yes" and row["fa_index"] == "0" \
                        and row["fa_len"] != "0"
                    self.assertEqual(bool(warning), not first_is_fa, name)
                self.assertRun(result, stderr=warning)
                offset = None
                if row["fa_present"] == "yes":
                    offset = int(row["fa_flags_body_off"])
                    if offset >= min(len(body), FIRST_CHUNK):
                        offset = None  # beyond the first chunk: never edited
                # A ZWS movie reverted is written as CWS, and converted back stays so.
                magic = b"FWS" if data[:3] == b"FWS" else b"CWS"
                first = with_flag(body, offset, revert)
                self.check_output(out, magic, revert, first)

                back = self.path("back.swf")
                with open(out, "rb") as f:
                    converted = f.read()
                self.assertRun(self.run_mode(out, back, not revert),
                               stderr=texts.conversion_warning(out, converted, not revert))
                self.check_output(back, magic, not revert, with_flag(first, offset, not revert))
                os.remove(out)
                os.remove(back)
                checked += 1
        self.assertTrue(checked, "no file of the corpus was converted")


if __name__ == "__main__":
    # Without a corpus this judges nothing: ctest shows that as skipped
    # (status 77), and CI, which must judge real movies, fails.
    if not os.path.isdir(harness.CORPUS):
        ci = os.environ.get("CI", "").lower() == "true"
        print("%s: no corpus at %r (QUILLORN_CORPUS_DIR)" % ("FAILED" if ci else "SKIPPED", harness.CORPUS))
        sys.exit(1 if ci else 77)
    unittest.main()
