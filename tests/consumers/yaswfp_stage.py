"""An SWF reader the project did not write (Debian's python3-yaswfp) reads
every output: the same tags (codes, lengths and everything it decodes from
them) as the input, the right Version and FileLength, and the FileAttributes
flag saying AVM2 after a conversion and AVM1 after a revert. After /A, the
same tags but with a FileAttributes tag first (the input's own, moved, or
one of 4 bytes inserted), its ActionScript3 bit set.

Run with the Python that has yaswfp (Debian's /usr/bin/python3).
"""
import io
import os
import sys
import unittest

import outputs

try:
    from yaswfp import swfparser
except ImportError:
    swfparser = None


if swfparser is not None:
    TAG_CODES = {name: code for code, name in swfparser.TAG_NAMES.items()}

    class Reader(swfparser.SWFParser):
        """yaswfp's parser, noting for each top-level tag the length it read
        from the tag's header (it hands that to the tag's handler)."""

        def __init__(self, data):
            self._handler_calls = []
            self._depth = 0
            super().__init__(io.BytesIO(data))

        def __getattribute__(self, name):
            attribute = super().__getattribute__(name)
            if not name.startswith("_handle_tag_"):
                return attribute

            def handler():
                if self._depth == 0:
                    self._handler_calls.append(self._src.guard)
                self._depth += 1
                try:
                    return attribute()
                finally:
                    self._depth -= 1
            return handler

        def tag_list(self):
            """(code, length, decoded fields) of each top-level tag, in order."""
            calls = iter(self._handler_calls)
            listed = []
            for parsed in self.tags:
                kind = type(parsed).__name__
                name = parsed.name
                if name.startswith("UnspecifiedObject(tag="):
                    code = int(name[len("UnspecifiedObject(tag="):-1])
                else:
                    code = TAG_CODES[name]
                if kind == "UnknownObject":
                    length = len(parsed.raw_payload)
                else:
                    length = next(calls)  # handled, or failing after its handler ran
                listed.append((code, length, kind, fields(parsed)))
            return listed


def fields(parsed):
    """What yaswfp decoded from a tag, as comparable text."""
    return repr(parsed)


def read(data):
    """yaswfp's reading of a file: (header, tags, its first FileAttributes
    tag), or (None, the error it raised, None)."""
    try:
        reader = Reader(data)
        tags = reader.tag_list()
    except Exception as error:  # a reader's failure is a result here
        return None, "%s: %s" % (type(error).__name__, error), None
    first = [t for t in reader.tags if t.name == "FileAttributes"]
    return reader.header, tags, first[0] if first else None


def as3_bit(parsed):
    """The ActionScript3 bit of a FileAttributes tag as yaswfp has it."""
    if hasattr(parsed, "ActionScript3"):
        return parsed.ActionScript3
    return parsed.raw_payload[0] >> 3 & 1  # a tag yaswfp could not decode


class Judged(unittest.TestCase):
    """One test per output, each failure naming the file."""

    workspace = None

    @classmethod
    def setUpClass(cls):
        cls.workspace = outputs.Workspace().build(corpus=True)

    @classmethod
    def tearDownClass(cls):
        cls.workspace.finish()

    def judge(self, output):
        with open(output.path, "rb") as f:
            data = f.read()
        if data[:3] == b"ZWS":
            return False  # yaswfp reads no LZMA; the player stage plays these
        reference = output.reference()
        ref_header, ref_tags, ref_first = read(reference)
        header, tags, first = read(data)
        if ref_header is None:
            # The reader cannot read the input either: the output must fail
            # the same way, or be read if only the header was in the way.
            self.assertEqual(tags, ref_tags, "%s: the input fails in yaswfp as %s" % (output, ref_tags))
            return False
        self.assertIsNotNone(header, "%s: yaswfp cannot read the output: %s" % (output, tags))
        self.assertEqual(header.Signature, "FWS" if output.source_data[:3] == b"FWS" else "CWS")
        self.assertEqual(header.Version, output.version)
        length = len(outputs.decoded_body(data)) + 8
        self.assertEqual(header.FileLength, length)
        if header.Signature == "FWS":
            self.assertEqual(header.FileLength, len(data))
        if output.first:
            self.judge_first(output, header, tags, first, ref_header, ref_tags)
            return True
        self.assertEqual(repr(header), repr(ref_header))

        self.assertEqual([t[:2] for t in tags], [t[:2] for t in ref_tags],
                         "%s: tag codes and lengths differ from the input's" % output)
        flags = output.expected_flags()
        for index, (tag, ref_tag) in enumerate(zip(tags, ref_tags)):
            if tag[2] == "FileAttributes" and flags is not None:
                continue
            self.assertEqual(tag, ref_tag, "%s: tag %d" % (output, index))
        if flags is not None:
            self.assertEqual(as3_bit(first), 0 if output.revert else 1,
                             "%s: FileAttributes must say %s" % (output, "AVM1" if output.revert else "AVM2"))
            for name in ref_first._attribs:
                if name not in ("ActionScript3", "raw_payload"):
                    self.assertEqual(getattr(first, name), getattr(ref_first, name), name)
            if hasattr(ref_first, "raw_payload"):
                self.assertEqual(first.raw_payload[1:], ref_first.raw_payload[1:])
        return True

    def judge_first(self, output, header, tags, first, ref_header, ref_tags):
        """An output of /A: the input's header and tags, with one
        FileAttributes tag first and its bit set."""
        for name in ref_header._attribs:
            if name != "FileLength":
                self.assertEqual(getattr(header, name), getattr(ref_header, name), name)
        self.assertTrue(tags and tags[0][0] == TAG_CODES["FileAttributes"],
                        "%s: the first tag is not FileAttributes: %s" % (output, tags[:1]))
        self.assertEqual(as3_bit(first), 1, "%s: the first FileAttributes must say AVM2" % output)
        expected = list(ref_tags)
        if len(tags) == len(expected):
            # Moved: the input's first FileAttributes with a flags byte.
            moved = next(i for i, t in enumerate(expected) if t[0] == tags[0][0] and t[1] > 0)
            self.assertEqual(tags[0][:2], expected.pop(moved)[:2], str(output))
        else:
            self.assertEqual(tags[0][:2], (TAG_CODES["FileAttributes"], 4), str(output))
        rest = tags[1:]
        self.assertEqual([t[:2] for t in rest], [t[:2] for t in expected],
                         "%s: after the first, the tags differ from the input's" % output)
        for index, (tag, ref_tag) in enumerate(zip(rest, expected)):
            if tag[2] != "FileAttributes":
                self.assertEqual(tag, ref_tag, "%s: tag %d" % (output, index + 1))

    def test_every_output_reads_as_its_input(self):
        judged = outputs.judge_every_output(self, self.workspace, self.judge)
        print("\n%d files of the corpus warn after a plain conversion (no FileAttributes "
              "first); with /A none does" % len(self.workspace.warned), file=sys.stderr)
        print("yaswfp read %d outputs as their inputs (%d more that it cannot read, failing the "
              "same way); %d inputs refused by the program as documented"
              % (judged, len(self.workspace.outputs) - judged, len(self.workspace.refused)),
              file=sys.stderr)
        self.assertTrue(judged)

    @unittest.skipUnless(outputs.corpus_files(), "no corpus at " + outputs.harness.CORPUS)
    def test_the_corpus_was_judged(self):
        names = {os.path.basename(o.source) for o in self.workspace.outputs}
        refused = len(self.workspace.refused)
        self.assertEqual(len(names) + refused, len(outputs.corpus_files()) + len(outputs.fixtures()))


if __name__ == "__main__":
    outputs.require(swfparser is not None,
                    "python3-yaswfp (for %s)" % sys.executable)
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # The fixtures alone are no real movies: without the corpus ctest shows
    # the stage as skipped (status 77), and CI fails.
    if not outputs.corpus_files():
        print("%s: the fixtures passed, but no corpus at %r (QUILLORN_CORPUS_DIR) was judged"
              % ("FAILED" if outputs.in_ci() else "SKIPPED", outputs.harness.CORPUS), flush=True)
        sys.exit(1 if outputs.in_ci() else outputs.SKIP_STATUS)
