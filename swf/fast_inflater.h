#ifndef QUILLORN_SWF_FAST_INFLATER_H
#define QUILLORN_SWF_FAST_INFLATER_H

#include <cstdint>
#include <memory>

/// A second, faster inflater for the rest of a zlib stream, from a block
/// boundary that zlib's walk reached to the stream's end, its Adler-32
/// trailer included. It only says whether the rest is sound: on anything
/// else (damage, a cut, a wrong check, a state it cannot account for) it
/// stops, and zlib reads the rest again to say why, so that every message
/// is zlib's own.
class CFastInflater {
 public:
  enum class Status {
    More,    // all input taken, or the output full: call again
    End,     // the trailer was read and matches
    Anomaly  // stopped; zlib must judge the rest
  };

  /// One where the build has one, its library is found at run time and
  /// QUILLORN_INFLATER (read by the tests only) is not "zlib"; null
  /// elsewhere.
  static std::unique_ptr<CFastInflater> make();
  virtual ~CFastInflater() = default;

  /// Starts at a block boundary. `window` holds the last `windowLength`
  /// decoded bytes (the whole of them when fewer than 32 KiB were
  /// decoded), `pending` the `pendingCount` bits (under 8) of the last byte
  /// taken that the next block begins with, `adler` the Adler-32 of
  /// everything decoded so far.
  virtual void begin(const unsigned char* window, uint32_t windowLength, uint32_t pending, int pendingCount,
                     uint32_t adler) = 0;
  /// What a step did: its status, the input bytes it used and the bytes
  /// it decoded into `out`.
  struct Step {
    Status status = Status::More;
    uint32_t used = 0;
    uint32_t produced = 0;
  };
  /// Decodes from the `length` bytes at `in` (each byte given once) into
  /// `out`, up to `capacity` bytes. `used` says how many of them belong to
  /// the stream: at End, those up to its last byte; `deflateLength` then
  /// says how many bytes of the whole input handed over, counted from the
  /// first byte after the shared one, are deflate data before the 4 trailer bytes.
  virtual Step step(const unsigned char* in, uint32_t length, unsigned char* out, uint32_t capacity) = 0;
  /// The Adler-32 of everything decoded so far; at End, of the whole
  /// stream, checked against its trailer.
  virtual uint32_t adler() const = 0;
  /// At End: the deflate data's length, as said at step.
  virtual uint64_t deflateLength() const = 0;
};

#endif  // QUILLORN_SWF_FAST_INFLATER_H
