#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus into fuzz/seeds/: small valid movies,
plain and compressed, with short and long tag headers and every RECT width,
plus a few of the shapes a crafted file takes. The files are committed; run
this again only to change them (it replaces the directory's content)."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from swfkit import cws, file_attributes, fws, movie, rect, tag  # noqa: E402


def blocks(level, pieces):
    """A zlib stream of the pieces, each ended by its flush mode: block
    boundaries where the splice may join the original on."""
    encoder = zlib.compressobj(level)
    return b"".join(encoder.compress(data) + encoder.flush(mode) for data, mode in pieces) + encoder.flush()


def seeds():
    fa8 = movie([file_attributes(0x00)])
    fa9 = movie([file_attributes(0x19)])
    yield "fws_v8_file_attributes", fws(8, fa8)
    yield "fws_v9_file_attributes", fws(9, fa9)
    yield "fws_v8_long_header", fws(8, movie([file_attributes(0x00, long_header=True)]))
    yield "fws_v10_long_header", fws(10, movie([file_attributes(0x08, long_header=True)]))
    yield "fws_v8_tag_before", fws(8, movie([tag(9, b"\xff\xff\xff"), tag(2, b"x" * 70),
                                              file_attributes(0x00)]))
    yield "fws_v8_no_file_attributes", fws(8, movie([tag(9, b"\x00\x00\x00")]))
    yield "fws_v8_empty_file_attributes", fws(8, movie([tag(69), tag(9, b"\x00\x00\x00")]))
    yield "cws_v8_file_attributes", cws(8, fa8)
    yield "cws_v10_file_attributes", cws(10, fa9)
    yield "cws_v8_long_header", cws(8, movie([file_attributes(0x00, long_header=True)]))
    yield "cws_v8_two_chunks", cws(8, fa8 + bytes(range(256)) * 6)
    yield "cws_v8_trailing_bytes", cws(8, fa8) + b"after the stream"
    yield "cws_v8_expands", cws(8, fa8 + b"\x00" * 60000)
    # Long enough for the splice: a block boundary 32 KiB after the edit.
    for name, head, mode in (("cws_v8_spliced", fa8, zlib.Z_BLOCK),
                             ("cws_v8_spliced_no_file_attributes", movie([tag(9, b"\x01\x02\x03")]), zlib.Z_BLOCK),
                             ("cws_v8_spliced_at_a_byte", fa8, zlib.Z_FULL_FLUSH)):
        pieces = [(head + b"a" * 500, mode), (b"\x00" * 33000 + b"odd", mode), (b"fixed", mode),
                  (b"b" * 3000, zlib.Z_NO_FLUSH)]
        body = b"".join(data for data, _ in pieces)
        yield name, cws(8, body, stream=blocks(6, pieces))
    yield "zws_v8", b"ZWS\x08" + bytes(20)
    for nbits in range(32):
        top = (1 << (nbits - 1)) - 1 if nbits > 1 else 0
        yield "fws_v8_rect_%02d" % nbits, fws(8, movie([file_attributes(0x00)],
                                                       frame_rect=rect(nbits, 0, top, 0, top)))
    # Near the end of the first 1024-byte chunk.
    pad = 1024 - 13 - 6 - 2
    yield "fws_v8_file_attributes_at_chunk_end", fws(8, movie([tag(2, b"p" * pad),
                                                                  file_attributes(0x00)]))
    yield "fws_v8_long_header_cut", fws(8, movie([])[:13] + b"\xff\x11\x10")
    huge_header = struct.pack("<HI", 2 << 6 | 0x3F, 0xFFFFFFF0)
    yield "fws_v8_huge_tag_length", fws(8, movie([huge_header, file_attributes(0x00)]))
    yield "fws_v8_file_length_4gib", fws(8, fa8, file_length=0xFFFFFFFF)
    yield "short_header", b"FWS\x08\x10\x00"
    yield "cws_short_header", b"CWS\x08"
    yield "cws_damaged", b"CWS\x08\x00\x00\x00\x00" + zlib.compress(fa8)[:-5] + b"\x00" * 5
    # AVM1 code of every kind the listing looks for, in a sprite and not.
    button = struct.pack("<H", 3) + b"\x0f\x02\x00\x01\x00\xc4\x40\x00\x00\x00" + b"\x00\x07\x00"
    button2 = struct.pack("<HBH", 4, 0, 12) + b"\x0f\x02\x00\x01\x00\x00" + b"\x00" * 6
    place2 = b"\x86\x01\x00\x01\x00" + b"\x00" * 12
    place3 = b"\x86\x00\x01\x00\x01\x00" + b"\x00" * 12
    code = [tag(12, b"\x07\x00"), tag(59, b"\x01\x00\x07\x00"), tag(26, place2), tag(70, place3),
            tag(7, button), tag(34, button2)]
    sprite = tag(39, struct.pack("<HH", 5, 1) + b"".join(code) + tag(1) + tag(0))
    yield "fws_v8_code", fws(8, movie([file_attributes(0x00)] + code + [sprite]))
    yield "cws_v9_sprite_abc", cws(9, movie([file_attributes(0x08), sprite, tag(82, b"\x01\x00\x00\x00a\x00")]))


def main():
    target = os.path.join(HERE, "seeds")
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(target):
        os.remove(os.path.join(target, name))
    for name, data in seeds():
        with open(os.path.join(target, name + ".swf"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
