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


# Building deflate blocks by hand, sound or breaking one rule of zlib's.

_LENGTH_EXTRA_OF = dict(zip(range(257, 286), _LENGTH_EXTRA))
_DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577]
FIXED_LITERAL_LENGTHS = [8] * 144 + [9] * 112 + [7] * 24 + [8] * 8
FIXED_DISTANCE_LENGTHS = [5] * 32
# A complete code-length code over all 19 symbols; the lengths 10 to 15 have
# the longest codes, and those sort last.
COMPLETE_CODE_LENGTHS = [4] * 10 + [5] * 6 + [4] * 3


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        """`count` bits of `value`, least significant first."""
        self.bits += [(value >> i) & 1 for i in range(count)]

    def put_code(self, code, length):
        """A Huffman code, most significant bit first."""
        self.bits += [(code >> (length - 1 - i)) & 1 for i in range(length)]

    def align(self):
        self.bits += [0] * (-len(self.bits) % 8)

    def data(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(padded[i + j] << j for j in range(8)) for i in range(0, len(padded), 8))


def codes(lengths):
    """{symbol: (code, length)} of the canonical code of `lengths`; codes
    past a full set are left out."""
    out = {}
    code = 0
    for length in range(1, 16):
        for symbol, symbol_length in enumerate(lengths):
            if symbol_length == length and code < 1 << length:
                out[symbol] = (code, length)
                code += 1
        code <<= 1
    return out


def _length_symbol(length):
    for symbol in range(284, 256, -1):
        if _LENGTH_BASE[symbol - 257] <= length:
            if symbol == 284 and length == 258:
                return 285, 0
            return symbol, length - _LENGTH_BASE[symbol - 257]
    raise ValueError(length)


def _distance_symbol(distance):
    for symbol in range(29, -1, -1):
        if _DISTANCE_BASE[symbol] <= distance:
            return symbol, distance - _DISTANCE_BASE[symbol]
    raise ValueError(distance)


def literals(data):
    return [("literal", byte) for byte in data]


def put_symbols(writer, items, literal_codes, distance_codes):
    """Each item: ("literal", byte), ("match", length, distance), or
    ("raw", literal/length symbol, extra, distance symbol, extra) for
    symbols no encoder would use; the end-of-block code follows, where
    there is one."""
    for item in items:
        if item[0] == "literal":
            writer.put_code(*literal_codes[item[1]])
            continue
        if item[0] == "match":
            symbol, extra = _length_symbol(item[1])
            distance, distance_extra = _distance_symbol(item[2])
        else:
            _, symbol, extra, distance, distance_extra = item
        writer.put_code(*literal_codes[symbol])
        writer.put(extra, _LENGTH_EXTRA_OF.get(symbol, 0))
        writer.put_code(*distance_codes[distance])
        writer.put(distance_extra, _DISTANCE_EXTRA[distance] if distance < 30 else 0)
    if 256 in literal_codes:
        writer.put_code(*literal_codes[256])


def code_length_symbols(lengths):
    """The code-length symbols that write `lengths`: (symbol, extra) pairs,
    runs of zeros as 17 and 18, nothing repeated with 16."""
    out = []
    at = 0
    while at < len(lengths):
        run = 1
        while at + run < len(lengths) and lengths[at + run] == lengths[at] and run < 138:
            run += 1
        if lengths[at] == 0 and run >= 11:
            out.append((18, run - 11))
        elif lengths[at] == 0 and run >= 3:
            out.append((17, run - 3))
        else:
            run = 1
            out.append((lengths[at], 0))
        at += run
    return out


def dynamic_block(writer, items, literal_lengths, distance_lengths, final=False,
                  symbols=None, code_lengths=None, hlit=None, hdist=None, data_distances=None):
    """A dynamic block of `items` with the given codes. `symbols` (the
    code-length symbols), `code_lengths` (the code-length code's lengths,
    19 in symbol order), `hlit` and `hdist` replace what would be written,
    to break a rule; `data_distances` gives the distance code the data is
    written with, where that is not the one the header says."""
    if symbols is None:
        symbols = code_length_symbols(list(literal_lengths) + list(distance_lengths))
    if code_lengths is None:
        code_lengths = COMPLETE_CODE_LENGTHS
    writer.put(1 if final else 0, 1)
    writer.put(2, 2)
    writer.put((len(literal_lengths) if hlit is None else hlit) - 257, 5)
    writer.put((len(distance_lengths) if hdist is None else hdist) - 1, 5)
    writer.put(19 - 4, 4)
    for symbol in _CODE_LENGTH_ORDER:
        writer.put(code_lengths[symbol], 3)
    length_codes = codes(code_lengths)
    for symbol, extra in symbols:
        writer.put_code(*length_codes[symbol])
        writer.put(extra, {16: 2, 17: 3, 18: 7}.get(symbol, 0))
    put_symbols(writer, items, codes(literal_lengths),
                codes(distance_lengths if data_distances is None else data_distances))


def fixed_block(writer, items, final=False):
    writer.put(1 if final else 0, 1)
    writer.put(1, 2)
    put_symbols(writer, items, codes(FIXED_LITERAL_LENGTHS), codes(FIXED_DISTANCE_LENGTHS))


def stored_block(writer, data, final=False, nlen=None):
    writer.put(1 if final else 0, 1)
    writer.put(0, 2)
    writer.align()
    writer.put(len(data), 16)
    writer.put((~len(data) & 0xFFFF) if nlen is None else nlen, 16)
    for byte in data:
        writer.put(byte, 8)
