"""Checks a converted benchmark file against its input, streaming, so that
a fast converter cannot be a wrong one: the same magic, Version 9, the
FileLength of the decoded body, and a body identical to the input's but for
the FileAttributes flags byte, which must have gained the ActionScript3 bit.

usage: check.py IN OUT
"""
import struct
import sys
import zlib

BLOCK = 1 << 20
FLAGS_OFFSET = 15  # RECT of 9 bytes, frame rate and count, short tag header (swfgen.py)


def bodies(path):
    """The header and then the decoded body in blocks."""
    with open(path, "rb") as f:
        header = f.read(8)
        yield header
        decoder = zlib.decompressobj() if header[:3] == b"CWS" else None
        while True:
            block = f.read(BLOCK)
            if decoder is None:
                if not block:
                    return
                yield block
                continue
            if not block:
                if not decoder.eof:
                    raise SystemExit("%s: the zlib stream ends early" % path)
                return
            yield decoder.decompress(block)
            if decoder.eof:
                return


def joined(blocks):
    """Re-blocks a stream of pieces into pieces of exactly BLOCK bytes."""
    pending = b""
    for piece in blocks:
        pending += piece
        while len(pending) >= BLOCK:
            yield pending[:BLOCK]
            pending = pending[BLOCK:]
    if pending:
        yield pending


def main():
    source, target = bodies(sys.argv[1]), bodies(sys.argv[2])
    before, after = next(source), next(target)
    fail = lambda why: sys.exit("%s: %s" % (sys.argv[2], why))
    if after[:3] != before[:3] or after[3] != 9:
        fail("header %r for input header %r" % (after, before))
    length = 0
    first = True
    pairs = zip(joined(source), joined(target))
    for a, b in pairs:
        if first:
            expected = bytearray(a)
            expected[FLAGS_OFFSET] |= 0x08
            a = bytes(expected)
            first = False
        if a != b:
            fail("body differs in the block at %d" % length)
        length += len(a)
    rest = sum(len(x) for x in source) + sum(len(x) for x in target)
    if rest:
        fail("bodies differ in length")
    if struct.unpack("<I", after[4:8])[0] != length + 8:
        fail("FileLength %d for %d body bytes" % (struct.unpack("<I", after[4:8])[0], length))


if __name__ == "__main__":
    main()
