"""The outputs that the consumer stages judge, and what each must read as.

The built program runs over every file of the shared corpus in the mode that
applies to it (Version < 9: conversion; >= 9: revert) and then over its own
output in the other mode, and over the fixtures below, made here with the
end-to-end tests' SWF builder. Every input that a player runs as AVM1,
whatever its Version, is converted once more with /A, which puts a
FileAttributes tag first. Inputs that the program
refuses are checked for the documented refusal and judged no further; a
plain conversion whose first tag is not FileAttributes must warn.

Stage scripts run as `python3 STAGE.py`; the environment is the one that
ctest gives the end-to-end tests (QUILLORN_BIN, QUILLORN_RUNNER,
QUILLORN_TARGET, QUILLORN_SHARED).
"""
import os
import shutil
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness  # noqa: E402
import swfkit  # noqa: E402
import texts  # noqa: E402
from swfkit import AS3, file_attributes, fws, cws, movie, rect, tag, zws  # noqa: E402
from texts import INFLATE_FAILED_PREFIX, LZMA_FAILED_PREFIX, NOT_SWF, expected, said  # noqa: E402

SKIP_STATUS = 77
TRACE_TEXT = "quillorn fixture: first frame"


def in_ci():
    return os.environ.get("CI", "").lower() == "true"


def require(available, what):
    """Ends the stage when a tool it needs is missing: a skip (status 77, which
    ctest reports as skipped) on a developer's machine, a failure under CI."""
    if available:
        return
    if in_ci():
        print("FAILED: %s is missing (CI=true needs it; scripts/test-consumers installs it)" % what,
              flush=True)
        sys.exit(1)
    print("SKIPPED: %s is missing; `scripts/test-consumers --install` brings it" % what, flush=True)
    sys.exit(SKIP_STATUS)


decoded_body = swfkit.decoded_body


def as_output_header(data, version):
    """The input as a reader must see it after a run: the program's Version and
    a FileLength that fits the body (the program ignores the input's), every
    other byte as it was (a ZWS movie, which is written as CWS where a reader
    can read it, as its body deflated). The reference the consumers compare
    outputs with."""
    magic = b"FWS" if data[:3] == b"FWS" else b"CWS"
    body = decoded_body(data)
    stored = zlib.compress(body) if data[:3] == b"ZWS" else data[8:]
    return magic + bytes([version]) + struct.pack("<I", len(body) + 8) + stored


class Output:
    """One file the program wrote. `source` is the original input it comes
    from (through one or two runs), `revert` the mode of the last run."""

    def __init__(self, label, source, path, revert, steps, first=False):
        self.label = label
        self.first = first  # made with /A
        self.source = source
        self.path = path
        self.revert = revert
        self.steps = steps
        with open(source, "rb") as f:
            self.source_data = f.read()
        body = decoded_body(self.source_data)
        self.flag_offset = swfkit.flags_offset(body)
        tags = swfkit.tags_of(body) if body else []
        self.first_tag_is_file_attributes = bool(tags) and tags[0][0] == swfkit.FILE_ATTRIBUTES
        self.original_flags = body[tags[0][2]] if self.first_tag_is_file_attributes and tags[0][3] \
            else None
        # /A keeps a Version of 9 or more.
        self.version = 8 if revert else max(9, self.source_data[3]) if first else 9

    def expected_flags(self):
        """The flags byte the output must hold, or None when there is none."""
        body = decoded_body(self.source_data)
        if self.flag_offset is None:
            return None
        flags = body[self.flag_offset]
        return flags & ~AS3 if self.revert else flags | AS3

    def played_as_as3(self):
        """Whether a Flash player must run the output in AVM2: it reads the
        flag of a FileAttributes tag that comes first, and no other."""
        if self.first:
            body = decoded_body(self.source_data)
            return bool(body) and swfkit.first_tag_offset(body) <= min(len(body), swfkit.FIRST_CHUNK)
        if not self.first_tag_is_file_attributes:
            return False
        flags = self.expected_flags()
        if flags is None:
            flags = self.original_flags or 0
        return bool(flags & AS3)

    def reference(self):
        return as_output_header(self.source_data, self.version)

    def __repr__(self):
        return self.label


class Fixture:
    """A small movie made here. `traces` is what its first frames must print
    in a Flash player (None: not checked)."""

    def __init__(self, name, data, traces=None):
        self.name = name
        self.data = data
        self.traces = traces


def push_string(text):
    """ActionPush of one string."""
    payload = b"\x00" + text.encode("utf-8") + b"\x00"
    return b"\x96" + struct.pack("<H", len(payload)) + payload


def do_action_trace(text):
    """A DoAction tag whose actions are trace(text); stop(), so that the
    movie stays on its first frame and traces once."""
    return tag(12, push_string(text) + b"\x26\x07\x00")


def set_background(r, g, b):
    return tag(9, bytes([r, g, b]))


def show_frame():
    return tag(1)


def fixtures():
    """Small movies whose behaviour in a player is known. A first-frame
    trace() runs in the AVM1 interpreter only: it must print before a
    conversion and not after it, and print again after a revert."""
    stage = dict(frame_rect=rect(15, 0, 550 * 20, 0, 400 * 20), frame_rate=12, frame_count=3)
    frames = [show_frame(), show_frame()]  # movie() adds the last one
    avm1 = movie([file_attributes(0x00), set_background(0x33, 0x66, 0x99),
                     do_action_trace(TRACE_TEXT)] + frames, **stage)
    avm1_long = movie([file_attributes(0x01, long_header=True), set_background(0x10, 0x20, 0x30),
                          do_action_trace(TRACE_TEXT)] + frames, **stage)
    no_attributes = movie([set_background(0xFF, 0xEE, 0x00), do_action_trace(TRACE_TEXT)] + frames,
                          **stage)
    avm2_flagged = movie([file_attributes(AS3), set_background(0x00, 0x80, 0x00),
                              do_action_trace(TRACE_TEXT)] + frames, **stage)
    # Long enough, and in blocks enough, that the output keeps the rest of
    # the input's compressed stream behind its freshly deflated beginning.
    words = [b"%d" % (n * 7919 % 1000003) for n in range(30000)]
    payload = b"\x01\x00\x00\x00\x00\x00" + b" ".join(words)[:150000]
    spliced = movie([file_attributes(0x00), set_background(0x20, 0x40, 0x60),
                     do_action_trace(TRACE_TEXT), tag(87, payload)] + frames, **stage)
    encoder = zlib.compressobj(9)
    spliced_stream = b"".join(encoder.compress(spliced[at:at + 40000]) + encoder.flush(zlib.Z_BLOCK)
                              for at in range(0, len(spliced), 40000)) + encoder.flush()
    return [
        Fixture("fixture-trace-v8-cws-spliced.swf", cws(8, spliced, stream=spliced_stream), [TRACE_TEXT]),
        Fixture("fixture-trace-v8-fws-fa00.swf", fws(8, avm1), [TRACE_TEXT]),
        Fixture("fixture-trace-v8-cws-fa01long.swf", cws(8, avm1_long), [TRACE_TEXT]),
        Fixture("fixture-trace-v6-fws-nofa.swf", fws(6, no_attributes), [TRACE_TEXT]),
        Fixture("fixture-trace-v10-cws-fa08.swf", cws(10, avm2_flagged), []),
        # LZMA, AVM1 by its flags: /R keeps it AVM1, /A makes it AVM2 and
        # keeps it ZWS.
        Fixture("fixture-trace-v13-zws-fa00.swf", zws(13, avm1, dict_size=1 << 20), [TRACE_TEXT]),
        Fixture("fixture-trace-v20-zws-fa00-nomarker.swf", zws(20, avm1, lc=0, lp=2, pb=0, end_marker=False),
                [TRACE_TEXT]),
    ]


def fixture_traces(output, fixture):
    """What a fixture's output must print: its trace() runs in AVM1 only."""
    if fixture.traces is None:
        return None
    return [] if output.played_as_as3() else [TRACE_TEXT]


def judge_every_output(case, workspace, judge):
    """Calls judge(output) for each output in a subTest of its own; how many
    it judged (judge returns False where the consumer cannot take the
    output's input either)."""
    judged = 0
    for output in workspace.outputs:
        with case.subTest(str(output)):
            judged += judge(output)
    return judged


class Refusal(AssertionError):
    pass


def plays_as_avm1(data):
    """Whether a player runs this FWS, CWS or ZWS file (whole) as AVM1."""
    if data[:3] not in (b"FWS", b"CWS", b"ZWS"):
        return False
    body = decoded_body(data)
    return body is not None and not swfkit.plays_as_avm2(body)


def corpus_files():
    if not os.path.isdir(harness.CORPUS):
        return []
    return sorted(os.path.join(harness.CORPUS, name) for name in os.listdir(harness.CORPUS)
                  if not name.endswith((".tsv", ".md")))


def run(source, target, revert, tmp, options=()):
    args = [source, target] + (["/R"] if revert else []) + list(options)
    return harness.run(args, env={"TMPDIR": tmp})


class Workspace:
    """A temporary directory with every judged output in it."""

    def __init__(self, with_round_trips=True):
        self.dir = tempfile.mkdtemp(prefix="quillorn-consumers-")
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmp)
        self.outputs = []
        self.refused = []  # (label, reason)
        self.warned = []  # corpus inputs whose plain conversion warned
        self.fixtures = {}
        self.with_round_trips = with_round_trips

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def finish(self):
        """Removes the outputs, unless QUILLORN_KEEP_OUTPUTS asks to keep them."""
        if os.environ.get("QUILLORN_KEEP_OUTPUTS"):
            print("outputs kept in", self.dir)
        else:
            self.remove()

    def file(self, *parts):
        path = os.path.join(self.dir, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def build(self, corpus=True):
        sources = []
        for fixture in fixtures():
            path = self.file("in", fixture.name)
            with open(path, "wb") as f:
                f.write(fixture.data)
            self.fixtures[path] = fixture
            sources.append(path)
        if corpus:
            sources += corpus_files()
        for source in sources:
            self.convert(source)
        return self

    def convert(self, source):
        name = os.path.basename(source)
        with open(source, "rb") as f:
            data = f.read()
        revert = len(data) >= 4 and data[3] >= 9
        first = self.file("out", name)
        result = run(source, first, revert, self.tmp)
        mode = "revert" if revert else "convert"
        label = "%s %s" % (name, mode)
        warning = texts.conversion_warning(source, data, revert)
        if not self.accepted(label, source, data, first, result, warning):
            return
        if warning and source not in self.fixtures:
            self.warned.append(source)
        self.outputs.append(Output(label, source, first, revert, [mode]))
        if not revert or plays_as_avm1(data):
            self.convert_first(source, name, data)
        if not self.with_round_trips:
            return
        back_mode = "convert" if revert else "revert"
        back = self.file("back", name)
        result = run(first, back, not revert, self.tmp)
        with open(first, "rb") as f:
            warning = texts.conversion_warning(first, f.read(), not revert)
        if result.status != 0 or result.stderr != warning or not os.path.exists(back):
            raise Refusal("%s, then %s: %r" % (label, back_mode, result))
        self.outputs.append(Output("%s, then %s" % (label, back_mode), source, back, not revert,
                                   [mode, back_mode]))

    def convert_first(self, source, name, data):
        """The conversion with /A, which never warns; a movie that plays as
        AVM2 already is skipped."""
        out = self.file("first", name)
        result = run(source, out, False, self.tmp, ["/A"])
        label = "%s convert /A" % name
        body = decoded_body(data) if data[:3] in (b"FWS", b"CWS", b"ZWS") else None
        if body is not None and swfkit.plays_as_avm2(body):
            notice = texts.skip_notice(source, data, ["/A"])
            if (result.status, result.stdout, result.stderr) != (0, b"", notice) or os.path.exists(out):
                raise Refusal("%s: a movie that plays as AVM2 must be skipped: %r" % (label, result))
            return
        if self.accepted(label, source, data, out, result, b""):
            self.outputs.append(Output(label, source, out, False, ["convert /A"], first=True))

    def accepted(self, label, source, data, out, result, warning):
        """True for a run that wrote an output to judge, with `warning` on
        standard error; a documented refusal is noted and False; anything
        else raises."""
        if data[:3] not in (b"FWS", b"CWS", b"ZWS"):
            wanted = (1, b"", expected(NOT_SWF, path=harness.native_path(source)))
            if (result.status, result.stdout, result.stderr) != wanted or os.path.exists(out):
                raise Refusal("%s: a file that is no SWF must be refused: %r" % (label, result))
            self.refused.append((label, "not a SWF, refused"))
            return False
        if data[:3] == b"ZWS" and decoded_body(data) is None:
            if result.status != 1 or not result.stderr.startswith(
                    expected(LZMA_FAILED_PREFIX, harness.native_path(source))):
                raise Refusal("%s: LZMA data that does not decode must fail: %r" % (label, result))
            self.refused.append((label, "damaged LZMA data refused"))
            return False
        if data[:3] == b"CWS" and decoded_body(data) is None:
            if result.status != 1 or not result.stderr.startswith(
                    said(INFLATE_FAILED_PREFIX, harness.native_path(source))):
                raise Refusal("%s: a damaged zlib stream must fail: %r" % (label, result))
            self.refused.append((label, "damaged zlib stream refused"))
            return False
        if result.status != 0 or result.stdout or result.stderr != warning or not os.path.exists(out):
            raise Refusal("%s: %r" % (label, result))
        return True
