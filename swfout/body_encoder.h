#ifndef QUILLORN_SWFOUT_BODY_ENCODER_H
#define QUILLORN_SWFOUT_BODY_ENCODER_H

#include <cstddef>
#include <cstdint>

#include "result/result.h"

class COriginalRest;

/// Where an encoder's bytes go: the output file, right after what went
/// before. Counts nothing: the body's length is the stream's business.
class CEncodedSink {
 public:
  /// Writes `length` bytes. @returns false on a short write; failureText()
  /// then says why, in the system's words.
  virtual bool put(const void* data, size_t length) = 0;
  /// The reason of the last failed put, as the stream reports it.
  virtual const char* failureText() const = 0;

 protected:
  ~CEncodedSink() = default;
};

/// Turns body bytes into the bytes stored after the header. Every failure
/// of its own is thrown as CStreamException (the stream catches it); a
/// rest that splice pulls fails with its own report.
class CBodyEncoder {
 public:
  virtual ~CBodyEncoder() = default;
  /// Takes `length` body bytes; what is ready goes to the sink.
  virtual void encode(const unsigned char* data, size_t length) = 0;
  /// Ends the body (for zlib: the last block and the Adler-32). Once; the
  /// encoder takes nothing after it.
  virtual void finish() = 0;
  /// Before the first body byte, with `written` bytes in the file already:
  /// the original stream the body may be spliced on to was made at `level`.
  /// Nothing for an encoder that cannot splice.
  virtual void matchLevel(int /*level*/, uint64_t /*written*/) {}
  /// Ends the body with the original's rest, pulled from `rest` block by
  /// block. Fails with the report of `rest` where that failed; the body is
  /// unfinished then. An encoder that cannot splice throws.
  virtual Result<> splice(COriginalRest& rest);
};

/// "FWS": the body is stored as it is.
class CPlainEncoder : public CBodyEncoder {
 public:
  explicit CPlainEncoder(CEncodedSink& sink) : sink(sink) {}
  void encode(const unsigned char* data, size_t length) override;
  void finish() override {}

 private:
  CEncodedSink& sink;
};

#endif  // QUILLORN_SWFOUT_BODY_ENCODER_H
