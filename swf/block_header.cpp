#include "swf/block_header.h"

namespace {

/// Reads bits in order, and says when they run out. It takes a byte only
/// for a bit it is asked to read or to show.
class CBitReader {
 public:
  explicit CBitReader(const HeaderBits& bits) : bits(bits), hold(bits.held), holding(bits.count) {}
  /// `count` bits (at most 16), least significant first; false when they
  /// run out.
  bool get(int count, uint32_t& value) {
    if (!peek(count, value)) return false;
    hold >>= count;
    holding -= count;
    position += static_cast<uint32_t>(count);
    return true;
  }
  /// The next `count` bits (at most 16) without reading them; false where
  /// there are fewer.
  bool peek(int count, uint32_t& value) {
    while (holding < count) {
      unsigned char byte = 0;
      if (!nextByte(byte)) return false;
      hold |= static_cast<uint64_t>(byte) << holding;  // under 16 are held here
      holding += 8;
    }
    value = static_cast<uint32_t>(hold & ((uint64_t{1} << count) - 1));
    return true;
  }
  /// Skips to the next byte boundary of the stream: the held bits end at one.
  void align() {
    const uint32_t over = (position + 8 - static_cast<uint32_t>(bits.count) % 8) % 8;
    uint32_t ignored = 0;
    if (over != 0) get(static_cast<int>(8 - over), ignored);
  }

 private:
  bool nextByte(unsigned char& byte) {
    if (taken < bits.firstLength) {
      byte = bits.first[taken++];
      return true;
    }
    if (taken - bits.firstLength < bits.secondLength) {
      byte = bits.second[taken++ - bits.firstLength];
      return true;
    }
    return false;
  }

  const HeaderBits& bits;
  uint64_t hold;
  int holding;
  uint32_t taken = 0;     // bytes of the spans taken into hold
  uint32_t position = 0;  // bits read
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

const int kCodeLengthBits = 7;  // the longest code of the code-length code

/// The code-length code's decoder: a table of every 7 bits where they are
/// there, and bit by bit at the end of the bits (puff's way), so that it
/// never needs a bit past the code it reads. The code is complete.
class CDecoder {
 public:
  explicit CDecoder(const unsigned char* lengths) {
    for (int i = 0; i < 19; ++i) ++counts[lengths[i]];
    int offsets[kMaxBits + 2] = {};
    for (int length = 1; length <= kMaxBits; ++length) offsets[length + 1] = offsets[length] + counts[length];
    for (int i = 0; i < 19; ++i) {
      if (lengths[i] != 0) symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
    }
    // Canonical codes, first bit the most significant; the table is indexed
    // by the bits as read, first bit the least significant.
    int code = 0;
    int at = 0;
    for (int length = 1; length <= kCodeLengthBits; ++length) {
      for (int n = 0; n < counts[length]; ++n, ++code, ++at) {
        int reversed = 0;
        for (int bit = 0; bit < length; ++bit) reversed |= ((code >> bit) & 1) << (length - 1 - bit);
        for (int fill = reversed; fill < (1 << kCodeLengthBits); fill += 1 << length) {
          table[fill] = static_cast<uint16_t>(symbols[at] | length << 8);
        }
      }
      code <<= 1;
    }
  }
  /// false when the bits run out.
  bool decode(CBitReader& reader, int& symbol) const {
    uint32_t bits = 0;
    if (reader.peek(kCodeLengthBits, bits)) {
      const uint16_t entry = table[bits];
      symbol = entry & 0xFF;
      return reader.get(entry >> 8, bits);
    }
    int code = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kCodeLengthBits; ++length) {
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
    return false;  // not reached: the code is complete
  }

 private:
  int counts[kMaxBits + 1] = {};
  uint16_t symbols[19] = {};
  uint16_t table[1 << kCodeLengthBits] = {};  // symbol | length << 8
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
  const CDecoder decoder(codeLengths);
  unsigned char lengths[286 + 30] = {};
  const int total = literalCount + distanceCount;
  int have = 0;
  while (have < total) {
    int symbol = 0;
    if (!decoder.decode(reader, symbol)) return HeaderVerdict::Short;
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

BlockHeader readBlockHeader(const HeaderBits& bits) {
  CBitReader reader(bits);
  uint32_t last = 0;
  uint32_t type = 0;
  if (!reader.get(1, last) || !reader.get(2, type)) return BlockHeader{HeaderVerdict::Short, false};
  HeaderVerdict verdict = HeaderVerdict::Sound;
  if (type == 0) {
    reader.align();
    uint32_t len = 0;
    uint32_t nlen = 0;
    if (!reader.get(16, len) || !reader.get(16, nlen)) return BlockHeader{HeaderVerdict::Short, false};
    // "invalid stored block lengths"
    if (len != (~nlen & 0xFFFF)) verdict = HeaderVerdict::Unsound;
  } else if (type == 2) {
    verdict = readDynamic(reader);
  } else if (type == 3) {
    verdict = HeaderVerdict::Unsound;  // "invalid block type"
  }
  return BlockHeader{verdict, last != 0};
}
