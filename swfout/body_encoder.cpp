/*
 * Passes plain body bytes straight to the sink, throwing its reason on failure; empty pieces never
 * reach it.
 */
#include "swfout/body_encoder.h"

#include "messages/messages.h"
#include "swfout/stream_exception.h"

void CPlainEncoder::encode(const unsigned char* data, size_t length) {
  if (length != 0 && !sink.put(data, length)) throw CStreamException(sink.failureText());
}

Result<> CBodyEncoder::splice(COriginalRest&) { throw CStreamException(msg::kStreamNotOpen); }
