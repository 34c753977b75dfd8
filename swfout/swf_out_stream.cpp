/*
 * Passes each call on a stream to the implementation object that the public constructor allocates
 * and the destructor deletes. Calls go through checked(), which turns a failed allocation into an
 * exception at the first use, not at construction. Two calls look at the pointer themselves:
 * initialize on an open FILE, which has that file to close first, and abandon, which then does
 * nothing.
 */
#include "swfout/swf_out_stream.h"

#include <new>

#include "messages/messages.h"
#include "swfout/stream_exception.h"
#include "swfout/swf_file_out_stream.h"

namespace {

// A facade whose implementation could not be allocated reports that on
// every use instead of following a null pointer.
CSwfOutStream& checked(CSwfOutStream* implementation) {
  if (implementation == nullptr) throw CStreamException(msg::kStreamInconsistent, 0);
  return *implementation;
}

}  // namespace

CSwfOutStream::CSwfOutStream() : implementation(new (std::nothrow) CSwfFileOutStream()) {}

// The null pointer makes the destructor's delete do nothing.
CSwfOutStream::CSwfOutStream(NoImplementation) : implementation(nullptr) {}

CSwfOutStream::~CSwfOutStream() { delete implementation; }

bool CSwfOutStream::initialize(const char* path, uint8_t version, bool compressed) {
  return checked(implementation).initialize(path, version, compressed);
}

bool CSwfOutStream::initialize(FILE* file, uint8_t version, bool compressed) {
  if (implementation == nullptr) {
    // The stream owns the file even when this throws, so it is closed here, before checked()
    // throws.
    if (file != nullptr) std::fclose(file);
    // checked() throws on the null pointer, so isInitialized() is not reached; it only gives the
    // return its type.
    return checked(implementation).isInitialized();
  }
  return implementation->initialize(file, version, compressed);
}

bool CSwfOutStream::isInitialized() { return checked(implementation).isInitialized(); }

bool CSwfOutStream::write(const void* data, uint32_t length) {
  return checked(implementation).write(data, length);
}

bool CSwfOutStream::copyFrom(std::FILE* input) { return checked(implementation).copyFrom(input); }

uint32_t CSwfOutStream::spliceOriginal(uint64_t bit, unsigned char shared) {
  return checked(implementation).spliceOriginal(bit, shared);
}

bool CSwfOutStream::copySpliced(const unsigned char* bytes, uint32_t length) {
  return checked(implementation).copySpliced(bytes, length);
}

bool CSwfOutStream::countSpliced(uint32_t length) { return checked(implementation).countSpliced(length); }

void CSwfOutStream::endSplice(uint32_t adler) { checked(implementation).endSplice(adler); }

bool CSwfOutStream::terminate() { return checked(implementation).terminate(); }

void CSwfOutStream::abandon() {
  if (implementation != nullptr) implementation->abandon();
}
