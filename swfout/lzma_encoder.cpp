#include "swfout/lzma_encoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "LzmaEnc.h"
#include "messages/messages.h"
#include "platform/threads.h"
#include "swf/little_endian.h"
#include "swfout/stream_exception.h"

namespace {

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc sdkAlloc = {allocate, release};

// The smallest dictionary a decoder makes, whatever the properties say.
const uint32_t kSmallestDictionary = 1u << 12;
// The largest dictionary made: a larger one that the properties name (the
// SDK's encoder takes up to 1 GiB) is made this large. The data stays right
// for the properties it is written with, and the encoder's memory, about
// 11.5 times its dictionary, stays within bounds whatever a header claims.
const uint32_t kLargestDictionary = 1u << 26;

}  // namespace

struct CLzmaEncoder::Worker {
  // The SDK hands its callbacks the address of the interface: each is the
  // first member of a struct that leads back here.
  struct In {
    ISeqInStream stream;
    Worker* worker;
  };
  struct Out {
    ISeqOutStream stream;
    Worker* worker;
  };

  CEncodedSink& sink;
  CLzmaEncHandle handle = nullptr;
  CLzmaEncProps props;
  In in;
  Out out;

  std::mutex mutex;
  std::condition_variable changed;
  const unsigned char* pending = nullptr;  // handed by encode(), not yet taken
  size_t pendingLength = 0;
  bool waiting = false;   // the encoder waits for input
  bool ended = false;     // finish(): no more input
  bool stopping = false;  // destroyed unfinished
  bool done = false;      // the encoder has returned
  bool endApplied = false;
  SRes result = SZ_OK;
  std::string failure;    // the sink's reason for a failed write
  std::thread thread;

  explicit Worker(CEncodedSink& sink) : sink(sink) {
    in.stream.Read = &Worker::read;
    in.worker = this;
    out.stream.Write = &Worker::write;
    out.worker = this;
  }
  ~Worker() {
    if (handle != nullptr) LzmaEnc_Destroy(handle, &sdkAlloc, &sdkAlloc);
  }

  void run() {
    const SRes encoded = LzmaEnc_Encode(handle, &out.stream, &in.stream, nullptr, &sdkAlloc, &sdkAlloc);
    std::lock_guard<std::mutex> lock(mutex);
    result = encoded;
    done = true;
    changed.notify_all();
  }

  static SRes read(void* self, void* buffer, size_t* size) {
    Worker& w = *reinterpret_cast<In*>(self)->worker;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.waiting = true;
    w.changed.notify_all();
    w.changed.wait(lock, [&w] { return w.pendingLength != 0 || w.ended || w.stopping; });
    w.waiting = false;
    if (w.stopping) return SZ_ERROR_READ;
    if (w.pendingLength == 0) {
      // The end: only now is it known whether the data ends with a
      // marker. The SDK reads the flag only when it ends the data; the
      // other properties are set again as they were.
      if (!w.endApplied) {
        w.endApplied = true;
        LzmaEnc_SetProps(w.handle, &w.props);
      }
      *size = 0;
      return SZ_OK;
    }
    const size_t taken = std::min(*size, w.pendingLength);
    std::memcpy(buffer, w.pending, taken);
    w.pending += taken;
    w.pendingLength -= taken;
    *size = taken;
    return SZ_OK;
  }

  static size_t write(void* self, const void* data, size_t size) {
    Worker& w = *reinterpret_cast<Out*>(self)->worker;
    // The caller waits meanwhile: the sink is this thread's alone.
    if (w.stopping) return 0;
    if (!w.sink.put(data, size)) {
      w.failure = w.sink.failureText();
      return 0;
    }
    return size;
  }

  // After the encoder returned, or while it waits: what it failed with.
  [[noreturn]] void throwFailure() {
    if (result == SZ_ERROR_MEM) throw std::bad_alloc();
    if (result == SZ_ERROR_WRITE && !failure.empty()) throw CStreamException(failure);
    throw CStreamException(msg::kStreamLzmaFailed);
  }
};

CLzmaEncoder::CLzmaEncoder(CEncodedSink& sink, const unsigned char (&properties)[kLzmaPropertiesSize],
                           uint64_t expectedLength)
    : worker(new Worker(sink)) {
  Worker& w = *worker;
  unsigned d = properties[0];
  LzmaEncProps_Init(&w.props);
  w.props.lc = static_cast<int>(d % 9);
  d /= 9;
  w.props.lp = static_cast<int>(d % 5);
  w.props.pb = static_cast<int>(d / 5);
  const uint64_t named = readLittleEndian32(properties + 1);
  w.props.dictSize = static_cast<uint32_t>(std::max<uint64_t>(
      kSmallestDictionary, std::min<uint64_t>({named, expectedLength, kLargestDictionary})));
  w.props.writeEndMark = 1;
  w.props.numThreads = 1;
  w.handle = LzmaEnc_Create(&sdkAlloc);
  if (w.handle == nullptr) throw std::bad_alloc();
  if (w.props.pb > 4 || LzmaEnc_SetProps(w.handle, &w.props) != SZ_OK) throw CStreamException(msg::kStreamLzmaFailed);
  if (!platform::readyForThreads()) throw CStreamException(msg::kStreamLzmaFailed);
  try {
    w.thread = std::thread(&Worker::run, &w);
  } catch (const std::system_error&) {
    throw CStreamException(msg::kStreamLzmaFailed);
  }
}

CLzmaEncoder::~CLzmaEncoder() {
  Worker& w = *worker;
  if (!w.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.stopping = true;
    w.changed.notify_all();
  }
  w.thread.join();
}

void CLzmaEncoder::encode(const unsigned char* data, size_t length) {
  Worker& w = *worker;
  if (length == 0) return;
  std::unique_lock<std::mutex> lock(w.mutex);
  if (w.done || w.ended) w.throwFailure();
  w.pending = data;
  w.pendingLength = length;
  w.changed.notify_all();
  // Back only once every byte is taken and the encoder asks for more: the
  // caller may then reuse `data`, and nothing else writes the sink.
  w.changed.wait(lock, [&w] { return (w.pendingLength == 0 && w.waiting) || w.done; });
  if (w.done) {
    w.pendingLength = 0;
    w.throwFailure();
  }
}

void CLzmaEncoder::setEndMarker(bool endMarker) {
  std::lock_guard<std::mutex> lock(worker->mutex);
  worker->props.writeEndMark = endMarker ? 1 : 0;
}

void CLzmaEncoder::finish() {
  Worker& w = *worker;
  if (!w.thread.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(w.mutex);
    w.ended = true;
    w.changed.notify_all();
    w.changed.wait(lock, [&w] { return w.done; });
  }
  w.thread.join();
  if (w.result != SZ_OK) w.throwFailure();
}
