"""The floor that zlib itself sets for a compressed conversion: the same
8-byte header, the zlib stream after it decoded and encoded again at level
6, in 1 MiB blocks, with nothing else done to the bytes.

usage: zlib_floor.py IN OUT
"""
import struct
import sys
import zlib

BLOCK = 1 << 20


def main():
    with open(sys.argv[1], "rb", buffering=0) as source, \
            open(sys.argv[2], "wb", buffering=0) as target:
        header = source.read(8)
        target.write(header[:3] + b"\x09\x00\x00\x00\x00")
        decoder = zlib.decompressobj()
        encoder = zlib.compressobj(6)
        length = 8
        while not decoder.eof:
            block = source.read(BLOCK)
            if not block:
                raise SystemExit("the zlib stream ends early")
            # max_length keeps each decoded piece to one block as well.
            piece = decoder.decompress(block, BLOCK)
            while True:
                length += len(piece)
                target.write(encoder.compress(piece))
                if not decoder.unconsumed_tail:
                    break
                piece = decoder.decompress(decoder.unconsumed_tail, BLOCK)
        target.write(encoder.flush())
        target.seek(4)
        target.write(struct.pack("<I", length & 0xFFFFFFFF))


if __name__ == "__main__":
    main()
