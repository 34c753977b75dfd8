"""Builds and takes apart SWF files for the tests, independently of the program."""
import lzma
import struct
import zlib

FILE_ATTRIBUTES = 69
AS3 = 0x08  # the ActionScript3 bit of the FileAttributes flags
SHOW_FRAME = 1  # ends a frame: the tags before the first one are the first frame
FIRST_CHUNK = 1024  # the program edits the first chunk of a body only
# What /A inserts when there is no FileAttributes tag to move first.
INSERTED_FILE_ATTRIBUTES = b"\x44\x11\x08\x00\x00\x00"


def rect(nbits, xmin=0, xmax=0, ymin=0, ymax=0):
    """A RECT: 5 bits of Nbits, four signed fields of Nbits bits, padded."""
    bits = format(nbits, "05b")
    for value in (xmin, xmax, ymin, ymax):
        if nbits:
            bits += format(value & ((1 << nbits) - 1), "0%db" % nbits)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def tag(code, payload=b"", long_header=False):
    if long_header or len(payload) >= 0x3F:
        return struct.pack("<HI", code << 6 | 0x3F, len(payload)) + payload
    return struct.pack("<H", code << 6 | len(payload)) + payload


def file_attributes(flags, long_header=False):
    return tag(FILE_ATTRIBUTES, bytes([flags, 0, 0, 0]), long_header)


def body(tags=(), frame_rect=None, frame_rate=24, frame_count=1):
    if frame_rect is None:
        frame_rect = rect(15, 0, 11000, 0, 8000)  # 9 bytes, the usual size
    return frame_rect + struct.pack("<HH", frame_rate << 8, frame_count) + b"".join(tags)


def movie(tags=(), **kwargs):
    """A body with the given tags, a ShowFrame and an End tag. Nothing in it
    depends on the Version of the file it goes into."""
    return body(list(tags) + [tag(1), tag(0)], **kwargs)


def fws(version, payload, file_length=None):
    if file_length is None:
        file_length = len(payload) + 8
    return b"FWS" + bytes([version]) + struct.pack("<I", file_length & 0xFFFFFFFF) + payload


def cws(version, payload, file_length=None, stream=None):
    if file_length is None:
        file_length = len(payload) + 8
    if stream is None:
        stream = zlib.compress(payload)
    return b"CWS" + bytes([version]) + struct.pack("<I", file_length & 0xFFFFFFFF) + stream


# ZWS: the LZMA header after the 8 bytes: the compressed length, then 5
# property bytes (lc, lp and pb in one; the dictionary size in four).
LZMA_HEADER = 17


def lzma_properties(lc=3, lp=0, pb=2, dict_size=1 << 16):
    return bytes([(pb * 5 + lp) * 9 + lc]) + struct.pack("<I", dict_size)


def split_properties(properties):
    """(lc, lp, pb, dict_size) of 5 property bytes."""
    d = properties[0]
    return d % 9, d // 9 % 5, d // 45, struct.unpack("<I", properties[1:5])[0]


class RangeEncoder:
    def __init__(self):
        self.low = 0; self.range = 0xFFFFFFFF; self.cache = 0; self.cache_size = 1; self.out = bytearray()
    def shift_low(self):
        if self.low < 0xFF000000 or self.low >= 1 << 32:
            carry = self.low >> 32
            temp = self.cache
            while True:
                self.out.append((temp + carry) & 0xFF)
                temp = 0xFF
                self.cache_size -= 1
                if self.cache_size == 0: break
            self.cache = (self.low >> 24) & 0xFF
        self.cache_size += 1
        self.low = (self.low & 0x00FFFFFF) << 8
    def bit(self, probs, i, b):
        p = probs[i]
        bound = (self.range >> 11) * p
        if b == 0:
            self.range = bound; probs[i] = p + ((2048 - p) >> 5)
        else:
            self.low += bound; self.range -= bound; probs[i] = p - (p >> 5)
        while self.range < 1 << 24:
            self.range <<= 8; self.shift_low()
    def direct(self, value, count):
        for k in range(count - 1, -1, -1):
            self.range >>= 1
            if (value >> k) & 1: self.low += self.range
            while self.range < 1 << 24:
                self.range <<= 8; self.shift_low()
    def flush(self):
        for _ in range(5): self.shift_low()
        return bytes(self.out)

def literal_lzma(data, lc=3, lp=0, pb=2, end_marker=True):
    """Raw LZMA data of `data` as literals alone, the model's own coder."""
    rc = RangeEncoder()
    is_match = [1024] * (12 << 4)
    is_rep = [1024] * 12
    literal = [1024] * (0x300 << (lc + lp))
    prev = 0
    for pos, byte in enumerate(data):
        pos_state = pos & ((1 << pb) - 1)
        rc.bit(is_match, pos_state, 0)  # state 0 throughout: literals only
        base = 0x300 * (((pos & ((1 << lp) - 1)) << lc) + (prev >> (8 - lc)))
        symbol = 1
        for k in range(7, -1, -1):
            b = (byte >> k) & 1
            rc.bit(literal, base + symbol, b)
            symbol = symbol << 1 | b
        prev = byte
    if end_marker:
        pos_state = len(data) & ((1 << pb) - 1)
        rc.bit(is_match, pos_state, 1)
        rc.bit(is_rep, 0, 0)
        choice = [1024] * 2; low = [1024] * (16 << 3)
        rc.bit(choice, 0, 0)
        m = 1
        for _ in range(3):
            rc.bit(low, (pos_state << 3) + m, 0); m <<= 1
        slot = [1024] * 64
        m = 1
        for _ in range(6):
            rc.bit(slot, m, 1); m = m << 1 | 1
        rc.direct((1 << 26) - 1, 26)
        align = [1024] * 16
        m = 1
        for _ in range(4):
            rc.bit(align, m, 1); m = m << 1 | 1
    return rc.flush()


def raw_lzma(payload, lc=3, lp=0, pb=2, dict_size=1 << 16, end_marker=True):
    """The raw LZMA data of `payload`: made by liblzma (which always ends it
    with an end marker), or without one by the literal coder above."""
    if not end_marker:
        return literal_lzma(payload, lc, lp, pb, end_marker=False)
    return lzma.compress(payload, format=lzma.FORMAT_RAW,
                         filters=[{"id": lzma.FILTER_LZMA1, "lc": lc, "lp": lp, "pb": pb,
                                   "dict_size": max(dict_size, 4096) if dict_size < 1 << 30 else 1 << 20}])


def zws(version, payload, lc=3, lp=0, pb=2, dict_size=1 << 16, end_marker=True, file_length=None,
        compressed_length=None, data=None, properties=None):
    if file_length is None:
        file_length = len(payload) + 8
    if data is None:
        data = raw_lzma(payload, lc, lp, pb, dict_size, end_marker)
    if compressed_length is None:
        compressed_length = len(data)
    if properties is None:
        properties = lzma_properties(lc, lp, pb, dict_size)
    return (b"ZWS" + bytes([version]) + struct.pack("<II", file_length & 0xFFFFFFFF, compressed_length) +
            properties + data)


def decode_lzma(data, properties, length):
    """(body, whether it ended with an end marker, bytes after it) of raw
    LZMA data whose body is `length` bytes."""
    lc, lp, pb, dict_size = split_properties(properties)
    # liblzma makes the dictionary it is told; no match of a body reaches
    # further back than its length.
    dict_size = max(4096, min(dict_size, max(length, 1)))
    decoder = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[
        {"id": lzma.FILTER_LZMA1, "lc": lc, "lp": lp, "pb": pb, "dict_size": dict_size}])
    body = decoder.decompress(data, max_length=length)
    if decoder.eof or len(body) == length:
        return body, decoder.eof, decoder.unused_data if decoder.eof else b""
    # Without an end marker liblzma holds the last bytes back until it sees
    # more input: the bytes it is given after the data only let it go on.
    decoder = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[
        {"id": lzma.FILTER_LZMA1, "lc": lc, "lp": lp, "pb": pb, "dict_size": dict_size}])
    try:
        body = decoder.decompress(data + bytes(64), max_length=length)
    except lzma.LZMAError:
        pass
    return body, False, b""


class Swf:
    """A file taken apart: magic, version, FileLength and the decoded body."""

    def __init__(self, data):
        self.data = data
        self.magic = data[:3]
        self.version = data[3]
        self.file_length = struct.unpack("<I", data[4:8])[0]
        self.stream = data[8:]
        if self.magic == b"ZWS":
            self.compressed_length = struct.unpack("<I", data[8:12])[0]
            self.properties = data[12:17]
            self.stream = data[17:]
            self.body, self.end_marker, self.unused = decode_lzma(self.stream, self.properties,
                                                                  self.file_length - 8)
            if len(self.body) != self.file_length - 8:
                raise ValueError("the LZMA data does not decode to FileLength")
        elif self.magic == b"CWS":
            decoder = zlib.decompressobj()
            self.body = decoder.decompress(self.stream) + decoder.flush()
            if not decoder.eof:
                raise ValueError("the zlib stream does not end")
            self.unused = decoder.unused_data
        else:
            self.body = self.stream
            self.unused = b""

    @classmethod
    def read(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())


def decoded_body(data):
    """The body of a file as the converter must see it: the rest of the file,
    or for "CWS" its whole zlib stream decoded, for "ZWS" its LZMA data to
    FileLength; None if that cannot be done."""
    if data[:3] == b"ZWS":
        try:
            return Swf(data).body
        except (ValueError, lzma.LZMAError, struct.error, IndexError):
            return None
    if data[:3] != b"CWS":
        return data[8:]
    decoder = zlib.decompressobj()
    try:
        body = decoder.decompress(data[8:])
    except zlib.error:
        return None
    return body if decoder.eof else None


def decodes_first_chunk(data):
    """Whether the zlib stream of the CWS `data` gives its first FIRST_CHUNK
    bytes (or ends whole) before any damage: the program reads that much
    before it makes an output, so that damage before it leaves none."""
    decoder = zlib.decompressobj()
    decoded = 0
    try:
        for at in range(8, len(data)):
            decoded += len(decoder.decompress(data[at:at + 1]))
            if decoded >= FIRST_CHUNK or decoder.eof:
                return True
    except zlib.error:
        return False
    return False


def first_tag_offset(payload):
    nbits = payload[0] >> 3
    return (5 + 4 * nbits + 7) // 8 + 4


def tags_of(payload):
    """(code, header offset, payload offset, length) of each tag, in order."""
    position = first_tag_offset(payload)
    found = []
    while position + 2 <= len(payload):
        value = struct.unpack_from("<H", payload, position)[0]
        code, length, header = value >> 6, value & 0x3F, 2
        if length == 0x3F:
            if position + 6 > len(payload):
                break
            length = struct.unpack_from("<I", payload, position + 2)[0]
            header = 6
        found.append((code, position, position + header, length))
        position += header + length
    return found


def movie_tags(window):
    """The tags of `window` up to the End tag: what follows End is no tag of
    the movie."""
    found = []
    for tag_ in tags_of(window):
        if tag_[0] == 0:
            break
        found.append(tag_)
    return found


def flags_offset(body):
    """Body offset of the flags byte the program edits, or None: that of the
    first FileAttributes tag, followed tag by tag up to End within the first
    chunk, when its header and its flags byte both lie in that chunk."""
    window = min(len(body), FIRST_CHUNK)
    if window == 0:
        return None
    at = first_tag_offset(body)
    while at + 2 <= window:
        value = body[at] | body[at + 1] << 8
        length, header = value & 0x3F, 2
        if length == 0x3F:
            if at + 6 > window:
                return None
            length, header = struct.unpack_from("<I", body, at + 2)[0], 6
        if value >> 6 == 0:
            return None
        if value >> 6 == FILE_ATTRIBUTES:
            return at + header if length and at + header < window else None
        at += header + length
    return None


DEFINE_SPRITE = 39
DO_ABC = 72
DO_ABC2 = 82


def plays_as_avm2(payload):
    """The player's rule: whether a player runs the movie with this body as
    AVM2, whatever its Version: its first tag is a FileAttributes tag with a
    flags byte (within the first chunk) whose ActionScript3 bit is set."""
    window = payload[:FIRST_CHUNK]
    if not window:
        return False
    tags = movie_tags(window)
    return bool(tags) and _has_flags_byte(tags[0], len(window)) and bool(window[tags[0][2]] & AS3)


def holds_abc(payload, max_depth=64):
    """Whether DoABC or DoABC2 stands in the body, at the top level (up to
    its End tag) or inside DefineSprite, sprites within sprites up to
    `max_depth` deep; a sprite ends at its End tag or its length."""
    def walk(at, end, depth):
        while at + 2 <= end:
            value = struct.unpack_from("<H", payload, at)[0]
            code, length, header = value >> 6, value & 0x3F, 2
            if length == 0x3F:
                if at + 6 > end:
                    return False
                length, header = struct.unpack_from("<I", payload, at + 2)[0], 6
            if code == 0:
                return False
            start = at + header
            tag_end = min(end, start + length)
            if code in (DO_ABC, DO_ABC2):
                return True
            if code == DEFINE_SPRITE and depth < max_depth and tag_end - start >= 4:
                if walk(start + 4, tag_end, depth + 1):
                    return True
            at = tag_end
        return False
    return bool(payload) and walk(first_tag_offset(payload), len(payload), 0)


def with_flag(body, offset, revert):
    """`body` with the AS3 bit at `offset` cleared (revert) or set; the body
    itself where `offset` is None."""
    if offset is None:
        return body
    flags = body[offset] & ~AS3 if revert else body[offset] | AS3
    return body[:offset] + bytes([flags]) + body[offset + 1:]


def _has_flags_byte(tag, window):
    code, _, payload, length = tag
    return code == FILE_ATTRIBUTES and length != 0 and payload < window


def plain_conversion_warns(payload):
    """Whether a conversion without /A must warn that players will still
    take the output for AVM1: the first chunk holds the first tag's header,
    and that tag is not a FileAttributes tag with a flags byte."""
    window = payload[:FIRST_CHUNK]
    if not window or first_tag_offset(window) + 2 > len(window):
        return False
    tags = movie_tags(window)
    return not (tags and _has_flags_byte(tags[0], len(window)))


def file_attributes_first(payload):
    """The body that /A makes of `payload`: the movie's FileAttributes tag,
    the first one with a flags byte in the first frame (before the first
    ShowFrame, or End), however far into the body, first with its
    ActionScript3 bit set: where it is first already only the bit, else its
    bytes as they are moved there; where the first frame has none (or the
    body cuts it off) the 6 bytes inserted there. A body with no room for a
    tag stays as it is, and so does every other tag."""
    if not payload or first_tag_offset(payload) > len(payload):
        return payload
    first = first_tag_offset(payload)
    for code, at, data_at, length in movie_tags(payload):
        if code == SHOW_FRAME:
            break
        if code != FILE_ATTRIBUTES or length == 0:
            continue
        end = data_at + length
        if at == first and data_at < len(payload):
            return payload[:data_at] + bytes([payload[data_at] | AS3]) + payload[data_at + 1:]
        if end <= len(payload):
            moved = bytearray(payload[at:end])
            moved[data_at - at] |= AS3
            return payload[:first] + bytes(moved) + payload[first:at] + payload[end:]
        break
    return payload[:first] + INSERTED_FILE_ATTRIBUTES + payload[first:]


def differing_offsets(a, b):
    return [i for i in range(max(len(a), len(b))) if i >= len(a) or i >= len(b) or a[i] != b[i]]
