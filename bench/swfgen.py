"""Writes a large SWF for the benchmark: FWS or CWS, Version 8, with a body
of exactly the given size.

The body is a real movie layout (RECT, frame rate and count, FileAttributes
with flags 0x00, then long-header DefineBinaryData tags, ShowFrame, End) whose
payload compresses like the assets of real movies: already compressed
images and sounds next to shape records and ActionScript with its strings.
The payload cycles through a 4 MiB pattern; the repetition lies far beyond
deflate's 32 KiB window, so it does not make the stream cheaper to compress.

For the batches users have, the many-files form writes COUNT small movies
(bodies of 4 to 200 KB, spread evenly on a log scale, so that most are a few
tens of kilobytes, as real AVM1 movies are) named 0000.swf, 0001.swf, ...

The small-tags form writes an FWS body of many small tags instead (8 to 160
bytes of payload each, a long header for 63 or more and now and then for
fewer), the layout whose listing is all tag headers.

usage: swfgen.py fws|cws BODY_BYTES OUT [LEVEL [WINDOW_BITS]]
       swfgen.py small-tags BODY_BYTES OUT
       swfgen.py many fws|cws COUNT DIR

LEVEL is the zlib level of a CWS body (default 6), WINDOW_BITS the log of
its deflate window, 9 to 15 (default 15).
"""
import functools
import os
import random
import struct
import sys
import zlib

PATTERN_SIZE = 4 << 20
TAG_PAYLOAD = 64 << 10
DEFINE_BINARY_DATA = 87
FILE_ATTRIBUTES = 69

WORDS = (b"gotoAndPlay stop play _root _parent this onEnterFrame onRelease "
         b"getURL trace Math random floor length push MovieClip TextField "
         b"attachMovie createEmptyMovieClip _x _y _alpha _visible score level "
         b"player enemy bullet sound_fx background button_up button_over "
         b"loadMovie setInterval clearInterval String Number Array Object "
         b"hitTest removeMovieClip duplicateMovieClip _currentframe").split()


@functools.lru_cache(maxsize=None)
def pattern(seed=20081):
    """A 4 MiB mix: 25 % incompressible (JPEG, MP3), 30 % shape and
    matrix records (small, correlated numbers), 45 % ActionScript bytecode
    with its constant pool."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < PATTERN_SIZE:
        kind = rng.random()
        size = rng.randint(512, 8192)
        if kind < 0.25:
            out += rng.randbytes(size)
        elif kind < 0.55:
            x = y = 0
            piece = bytearray()
            while len(piece) < size:
                x += rng.randint(-12, 12)
                y += rng.randint(-12, 12)
                piece += struct.pack("<hhB", x, y, rng.choice((0x11, 0x12, 0x3F, 0x80)))
            out += piece[:size]
        else:
            piece = bytearray()
            while len(piece) < size:
                op = rng.choice((0x96, 0x1C, 0x4E, 0x52, 0x3D, 0x17, 0x99, 0x9D))
                if op == 0x96:
                    word = rng.choice(WORDS)
                    piece += struct.pack("<BHB", op, len(word) + 2, 0) + word + b"\x00"
                elif op in (0x99, 0x9D):
                    piece += struct.pack("<BHh", op, 2, rng.randint(-300, 300))
                else:
                    piece.append(op)
            out += piece[:size]
    return bytes(out[:PATTERN_SIZE])


HEAD = (bytes.fromhex("7800055f00000fa000")              # RECT 550x400, Nbits 15
        + struct.pack("<HH", 24 << 8, 1)
        + struct.pack("<HI", FILE_ATTRIBUTES << 6 | 4, 4)[:2] + b"\x00\x00\x00\x00")
TAIL = struct.pack("<H", 1 << 6) + struct.pack("<H", 0)  # ShowFrame, End


def body_chunks(body_size):
    """The body in pieces of at most 64 KiB plus a tag header."""
    head, tail = HEAD, TAIL
    if body_size < len(head) + len(tail):
        raise SystemExit("a body needs at least %d bytes" % (len(head) + len(tail)))
    yield head
    data = memoryview(pattern())
    offset = 0
    remaining = body_size - len(head) - len(tail)
    while remaining > 0:
        if remaining < 8:  # too little for a long header: a short one fills it
            length = remaining - 2
            header = struct.pack("<H", DEFINE_BINARY_DATA << 6 | length)
        else:
            length = min(TAG_PAYLOAD, remaining - 6)
            if remaining - 6 - length == 1:  # never leave a single byte over
                length -= 1
            header = struct.pack("<HI", DEFINE_BINARY_DATA << 6 | 0x3F, length)
        piece = bytes(data[offset:offset + length])
        if len(piece) < length:
            offset = length - len(piece)
            piece += bytes(data[:offset])
        else:
            offset += length
        yield header + piece
        remaining -= len(header) + length
    yield tail


def small_tag_chunks(body_size):
    """The body as small DefineBinaryData tags: 1 in 16 with a long header."""
    head, tail = HEAD, TAIL
    yield head
    rng = random.Random(256)
    data = pattern()
    remaining = body_size - len(head) - len(tail)
    out = bytearray()
    while remaining > 0:
        length = rng.randint(8, 160)
        # A short header holds a length up to 62.
        long_header = length > 62 or rng.random() < 1 / 16
        header_size = 6 if long_header else 2
        if remaining - header_size - length < 8:  # the last tag takes what is left
            long_header, header_size = True, 6
            length = remaining - header_size
        if long_header:
            header = struct.pack("<HI", DEFINE_BINARY_DATA << 6 | 0x3F, length)
        else:
            header = struct.pack("<H", DEFINE_BINARY_DATA << 6 | length)
        at = rng.randrange(PATTERN_SIZE - length)
        out += header + data[at:at + length]
        remaining -= header_size + length
        if len(out) >= 1 << 20:
            yield bytes(out)
            out.clear()
    yield bytes(out)
    yield tail


def write_movie(kind, size, path, level=6, window_bits=15):
    header = (b"CWS" if kind == "cws" else b"FWS") + b"\x08" + struct.pack("<I", size + 8)
    with open(path, "wb") as out:
        out.write(header)
        if kind == "cws":
            compressor = zlib.compressobj(level, zlib.DEFLATED, window_bits)
            for piece in body_chunks(size):
                out.write(compressor.compress(piece))
            out.write(compressor.flush())
        else:
            for piece in body_chunks(size):
                out.write(piece)


def main():
    if sys.argv[1] == "many":
        kind, count, directory = sys.argv[2], int(sys.argv[3]), sys.argv[4]
        os.makedirs(directory, exist_ok=True)
        rng = random.Random(2000)
        for index in range(count):
            size = int(4000 * (200000 / 4000) ** rng.random())
            write_movie(kind, size, os.path.join(directory, "%04d.swf" % index))
        return
    kind, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if kind == "small-tags":
        with open(path, "wb") as out:
            out.write(b"FWS\x08" + struct.pack("<I", size + 8))
            for piece in small_tag_chunks(size):
                out.write(piece)
        return
    write_movie(kind, size, path, int(sys.argv[4]) if len(sys.argv) > 4 else 6,
                int(sys.argv[5]) if len(sys.argv) > 5 else 15)


if __name__ == "__main__":
    main()
