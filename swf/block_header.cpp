#include "swf/block_header.h"

namespace {

/// Reads bits in order, each at most once, and says when they run out.
class CBitReader {
 public:
  explicit CBitReader(const HeaderBits& bits) : bits(bits) {}
  /// `count` bits (at most 16), least significant first; false when they
  /// run out.
  bool get(int count, uint32_t& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      int bit = 0;
      if (!one(bit)) return false;
      value |= static_cast<uint32_t>(bit) << i;
    }
    return true;
  }
  /// Skips to the next byte boundary of the stream: the held bits end at one.
  void align() {
    while ((position + 8 - static_cast<uint32_t>(bits.count) % 8) % 8 != 0) {
      int bit = 0;
      if (!one(bit)) return;
    }
  }
  uint32_t read() const { return position; }

 private:
  bool one(int& bit) {
    const uint32_t at = position;
    if (at < static_cast<uint32_t>(bits.count)) {
      bit = static_cast<int>((bits.held >> at) & 1);
    } else {
      const uint32_t byte = (at - static_cast<uint32_t>(bits.count)) / 8;
      const unsigned char* from = nullptr;
      if (byte < bits.firstLength) {
        from = bits.first + byte;
      } else if (byte - bits.firstLength < bits.secondLength) {
        from = bits.second + (byte - bits.firstLength);
      } else {
        return false;
      }
      bit = (*from >> ((at - static_cast<uint32_t>(bits.count)) % 8)) & 1;
    }
    ++position;
    return true;
  }

  const HeaderBits& bits;
  uint32_t position = 0;
};

const int kMaxBits = 15;

enum class Kind { CodeLengths, LiteralLengths, Distances };

/// zlib's test of a set of code lengths (inftrees.c): never
/// over-subscribed, and complete but where one code of length 1 is all a
/// literal/length or distance code has, or where a distance code is empty.
bool soundLengths(const unsigned char* lengths, int count, Kind kind) {
  int counts[kMaxBits + 1] = {};
  for (int i = 0; i < count; ++i) ++counts[lengths[i]];
  int max = kMaxBits;
  while (max >= 1 && counts[max] == 0) --max;
  // None at all: zlib takes it for distances; a code-length code like that
  // is one this check does not vouch for.
  if (max == 0) return kind == Kind::Distances;
  int left = 1;
  for (int length = 1; length <= kMaxBits; ++length) {
    left <<= 1;
    left -= counts[length];
    if (left < 0) return false;
  }
  return left == 0 || (kind != Kind::CodeLengths && max == 1);
}

/// A canonical Huffman decoder read bit by bit, so that it never takes a
/// bit past the code it reads (puff's way).
class CDecoder {
 public:
  CDecoder(const unsigned char* lengths, int count) {
    for (int i = 0; i < count; ++i) ++counts[lengths[i]];
    int offsets[kMaxBits + 2] = {};
    for (int length = 1; length <= kMaxBits; ++length) offsets[length + 1] = offsets[length] + counts[length];
    for (int i = 0; i < count; ++i) {
      if (lengths[i] != 0) symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
    }
  }
  /// false when the bits run out; a complete code has no other failure.
  bool decode(CBitReader& reader, int& symbol) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kMaxBits; ++length) {
      uint32_t bit = 0;
      if (!reader.get(1, bit)) return false;
      code |= static_cast<int>(bit);
      const int count = counts[length];
      if (code - count < first) {
        symbol = symbols[index + (code - first)];
        return true;
      }
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    symbol = -1;
    return true;
  }

 private:
  int counts[kMaxBits + 1] = {};
  uint16_t symbols[19] = {};
};

const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

HeaderVerdict readDynamic(CBitReader& reader) {
  uint32_t hlit = 0;
  uint32_t hdist = 0;
  uint32_t hclen = 0;
  if (!reader.get(5, hlit) || !reader.get(5, hdist) || !reader.get(4, hclen)) return HeaderVerdict::Short;
  const int literalCount = static_cast<int>(hlit) + 257;
  const int distanceCount = static_cast<int>(hdist) + 1;
  // "too many length or distance symbols"
  if (literalCount > 286 || distanceCount > 30) return HeaderVerdict::Unsound;
  unsigned char codeLengths[19] = {};
  for (uint32_t i = 0; i < hclen + 4; ++i) {
    uint32_t length = 0;
    if (!reader.get(3, length)) return HeaderVerdict::Short;
    codeLengths[kOrder[i]] = static_cast<unsigned char>(length);
  }
  // "invalid code lengths set"
  if (!soundLengths(codeLengths, 19, Kind::CodeLengths)) return HeaderVerdict::Unsound;
  const CDecoder decoder(codeLengths, 19);
  unsigned char lengths[286 + 30] = {};
  const int total = literalCount + distanceCount;
  int have = 0;
  while (have < total) {
    int symbol = 0;
    if (!decoder.decode(reader, symbol)) return HeaderVerdict::Short;
    if (symbol < 0) return HeaderVerdict::Unsound;
    if (symbol < 16) {
      lengths[have++] = static_cast<unsigned char>(symbol);
      continue;
    }
    unsigned char repeated = 0;
    uint32_t extra = 0;
    int copies = 0;
    if (symbol == 16) {
      // "invalid bit length repeat": nothing to repeat
      if (have == 0) return HeaderVerdict::Unsound;
      repeated = lengths[have - 1];
      if (!reader.get(2, extra)) return HeaderVerdict::Short;
      copies = 3 + static_cast<int>(extra);
    } else if (symbol == 17) {
      if (!reader.get(3, extra)) return HeaderVerdict::Short;
      copies = 3 + static_cast<int>(extra);
    } else {
      if (!reader.get(7, extra)) return HeaderVerdict::Short;
      copies = 11 + static_cast<int>(extra);
    }
    // "invalid bit length repeat": past the last length
    if (have + copies > total) return HeaderVerdict::Unsound;
    while (copies-- > 0) lengths[have++] = repeated;
  }
  // "invalid code -- missing end-of-block"
  if (lengths[256] == 0) return HeaderVerdict::Unsound;
  // "invalid literal/lengths set", "invalid distances set"
  if (!soundLengths(lengths, literalCount, Kind::LiteralLengths)) return HeaderVerdict::Unsound;
  if (!soundLengths(lengths + literalCount, distanceCount, Kind::Distances)) return HeaderVerdict::Unsound;
  return HeaderVerdict::Sound;
}

}  // namespace

HeaderVerdict readBlockHeader(const HeaderBits& bits, bool& final, uint32_t& length) {
  CBitReader reader(bits);
  uint32_t last = 0;
  uint32_t type = 0;
  if (!reader.get(1, last) || !reader.get(2, type)) return HeaderVerdict::Short;
  HeaderVerdict verdict = HeaderVerdict::Sound;
  if (type == 0) {
    reader.align();
    uint32_t len = 0;
    uint32_t nlen = 0;
    if (!reader.get(16, len) || !reader.get(16, nlen)) return HeaderVerdict::Short;
    // "invalid stored block lengths"
    if (len != (~nlen & 0xFFFF)) verdict = HeaderVerdict::Unsound;
  } else if (type == 2) {
    verdict = readDynamic(reader);
  } else if (type == 3) {
    verdict = HeaderVerdict::Unsound;  // "invalid block type"
  }
  final = last != 0;
  length = reader.read();
  return verdict;
}
