/*
 * Builds the output stream's exception, storing a null message as empty text.
 */
#include "swfout/stream_exception.h"

CStreamException::CStreamException(const char* message, int32_t code)
    : code(code), message(message != nullptr ? message : "") {}
