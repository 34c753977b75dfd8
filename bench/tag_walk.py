"""The least a listing of an uncompressed movie can do, in Python: read the
header, then each tag's header, seeking over every tag's body. It prints the
number of tags, so that its work cannot be left out.

usage: tag_walk.py FWS_FILE
"""
import struct
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        header = f.read(9)
        if header[:3] != b"FWS":
            sys.exit("not an uncompressed movie")
        # The RECT's 5-bit field count, four fields, whole bytes; then the
        # frame rate and count.
        nbits = header[8] >> 3
        f.seek(8 + (5 + 4 * nbits + 7) // 8 + 4)
        tags = 0
        while True:
            code = f.read(2)
            if len(code) < 2:
                break
            value = struct.unpack("<H", code)[0]
            length = value & 0x3F
            if length == 0x3F:
                long_length = f.read(4)
                if len(long_length) < 4:
                    break
                length = struct.unpack("<I", long_length)[0]
            tags += 1
            if value >> 6 == 0:
                break
            f.seek(length, 1)
    print(tags)


if __name__ == "__main__":
    main()
