"""The blocks of a zlib stream, walked bit by bit, independently of zlib and
of the program: where each begins and ends in the compressed bits and in
the decoded bytes."""
import collections

Block = collections.namedtuple("Block", "kind start_bit end_bit decoded_start decoded_end final")

_LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
                67, 83, 99, 115, 131, 163, 195, 227, 258]
_LENGTH_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
_DISTANCE_EXTRA = [0, 0, 0, 0] + [n // 2 for n in range(2, 28)]
_CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


class _Bits:
    def __init__(self, data, position):
        self.data = data
        self.position = position

    def get(self, count):
        value = 0
        for i in range(count):
            byte = self.data[self.position >> 3]
            value |= ((byte >> (self.position & 7)) & 1) << i
            self.position += 1
        return value


def _decoder(lengths):
    """{(code length, code): symbol} of a canonical Huffman code."""
    table = {}
    code = 0
    for length in range(1, 16):
        for symbol, symbol_length in enumerate(lengths):
            if symbol_length == length:
                table[(length, code)] = symbol
                code += 1
        code <<= 1
    return table


def _symbol(bits, table):
    code = length = 0
    while True:
        code = code << 1 | bits.get(1)
        length += 1
        if (length, code) in table:
            return table[(length, code)]
        if length > 15:
            raise ValueError("no such code")


_FIXED_LITERALS = _decoder([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8)
_FIXED_DISTANCES = _decoder([5] * 30)


def _dynamic_tables(bits):
    literals = bits.get(5) + 257
    distances = bits.get(5) + 1
    lengths_of_lengths = [0] * 19
    for i in range(bits.get(4) + 4):
        lengths_of_lengths[_CODE_LENGTH_ORDER[i]] = bits.get(3)
    table = _decoder(lengths_of_lengths)
    lengths = []
    while len(lengths) < literals + distances:
        symbol = _symbol(bits, table)
        if symbol < 16:
            lengths.append(symbol)
        elif symbol == 16:
            lengths += [lengths[-1]] * (3 + bits.get(2))
        elif symbol == 17:
            lengths += [0] * (3 + bits.get(3))
        else:
            lengths += [0] * (11 + bits.get(7))
    return _decoder(lengths[:literals]), _decoder(lengths[literals:])


def _is_empty(stream, position):
    bits = _Bits(stream, position + 1)
    kind = bits.get(2)
    if kind == 0:
        bits.position = (bits.position + 7) & ~7
        return bits.get(16) == 0
    literals, _ = (_FIXED_LITERALS, None) if kind == 1 else _dynamic_tables(bits)
    return _symbol(bits, literals) == 256


def blocks(stream, stop_after=None, past_empty=False):
    """The blocks of the deflate data behind a 2-byte zlib header, up to the
    last one, or up to the first that begins at decoded offset `stop_after`
    or later (that one's end then left as None); `past_empty`: the first
    such block that is not empty."""
    bits = _Bits(stream, 16)
    decoded = 0
    found = []
    while True:
        start = bits.position
        final = bits.get(1)
        kind = ("stored", "fixed", "dynamic", "reserved")[bits.get(2)]
        if (stop_after is not None and decoded >= stop_after and
                not (past_empty and _is_empty(stream, start))):
            found.append(Block(kind, start, None, decoded, None, final))
            return found
        begin = decoded
        if kind == "stored":
            bits.position = (bits.position + 7) & ~7
            length = bits.get(16)
            bits.get(16)
            bits.position += 8 * length
            decoded += length
        elif kind == "reserved":
            raise ValueError("reserved block type")
        else:
            literals, distances = ((_FIXED_LITERALS, _FIXED_DISTANCES) if kind == "fixed"
                                   else _dynamic_tables(bits))
            while True:
                symbol = _symbol(bits, literals)
                if symbol < 256:
                    decoded += 1
                elif symbol == 256:
                    break
                else:
                    decoded += _LENGTH_BASE[symbol - 257] + bits.get(_LENGTH_EXTRA[symbol - 257])
                    bits.get(_DISTANCE_EXTRA[_symbol(bits, distances)])
        found.append(Block(kind, start, bits.position, begin, decoded, final))
        if final:
            return found


def splice_point(stream, target):
    """The first block boundary at decoded offset `target` or later that is
    not after the last block: (the block that begins there, its bit position,
    its decoded offset); None when there is none."""
    for block in blocks(stream, stop_after=target):
        if block.decoded_start >= target and block.decoded_start > 0 and block.end_bit is None:
            return block
    return None
