// The Windows catalog: the Japanese one, converted to CP932 at build time
// and linked in (messages_catalog.cpp, made by cmake/EmbedCatalog.cmake).
// The Windows console program speaks Japanese whatever the environment
// says: its callers read and compare its messages.
#include <cstdint>
#include <cstring>

#include "messages/messages.h"

namespace msg {

extern const unsigned char kEmbeddedCatalog[];
extern const unsigned long kEmbeddedCatalogSize;

namespace {

bool textsTranslated = false;

uint32_t word(unsigned long offset) {
  if (offset + 4 > kEmbeddedCatalogSize) return 0;
  const unsigned char* p = kEmbeddedCatalog + offset;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The string that the table at `table` holds as its entry `index`, or
// null when the catalog does not hold it whole.
const char* entry(uint32_t table, uint32_t index) {
  const uint32_t length = word(table + 8 * index);
  const uint32_t offset = word(table + 8 * index + 4);
  if (offset == 0 || static_cast<unsigned long>(offset) + length >= kEmbeddedCatalogSize) return nullptr;
  return reinterpret_cast<const char*>(kEmbeddedCatalog + offset);
}

// A GNU message catalog (little-endian, as msgfmt writes on the build
// machine): its originals sorted, each with its translation at the same
// index.
const char* translate(const char* english) {
  if (word(0) != 0x950412deu) return english;
  const uint32_t count = word(8);
  const uint32_t originals = word(12);
  const uint32_t translations = word(16);
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const char* original = entry(originals, middle);
    if (original == nullptr) return english;
    const int order = std::strcmp(english, original);
    if (order == 0) {
      const char* text = entry(translations, middle);
      return text != nullptr ? text : english;
    }
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return english;
}

}  // namespace

void useCatalog() {
  const char* const english = kHelp;
  translateAll(translate);
  textsTranslated = kHelp != english;
}

bool translated() { return textsTranslated; }

}  // namespace msg
