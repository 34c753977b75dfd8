/*
 * Gathers the side encoder's output in memory through put, until takeOver writes it to the real
 * sink and makes put forward there.
 */
#include "swfout/matched_level.h"

#include "swfout/stream_exception.h"

CMatchedLevel::CMatchedLevel(int level, size_t limit)
    : limit(limit), target(nullptr), encoder(new CZlibEncoder(*this, level)) {}

bool CMatchedLevel::encode(const unsigned char* data, size_t length) {
  try {
    encoder->encode(data, length);
  } catch (const CStreamException&) {
    return false;
  }
  return held.size() <= limit;
}

std::unique_ptr<CZlibEncoder> CMatchedLevel::takeOver(CEncodedSink& sink) {
  target = &sink;
  if (!held.empty() && !sink.put(held.data(), held.size())) throw CStreamException(sink.failureText());
  // The swap gives the memory back, which clear would not.
  std::vector<unsigned char>().swap(held);
  return std::move(encoder);
}

bool CMatchedLevel::put(const void* data, size_t length) {
  if (target != nullptr) return target->put(data, length);
  // Past the limit nothing more is kept: encode says it is of no use.
  if (held.size() <= limit) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // The size is tested before appending: with a limit of 100, 90 held bytes plus 20 become 110,
    // and encode then returns false.
    held.insert(held.end(), bytes, bytes + length);
  }
  return true;
}

const char* CMatchedLevel::failureText() const { return target != nullptr ? target->failureText() : ""; }
