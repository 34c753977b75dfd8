/* The floors of a ZWS conversion and listing, with the LZMA SDK alone (the
 * same sources the converter compiles in):
 *
 *   lzma_floor make FWS ZWS      the body of an FWS file LZMA-encoded into a
 *                                ZWS file (lc 3, lp 0, pb 2, a 16 MiB
 *                                dictionary, an end marker): the input
 *   lzma_floor decode ZWS        the LZMA data decoded, in 64 KiB pieces,
 *                                nothing written: what /L is paired with
 *   lzma_floor recode ZWS OUT    decoded and encoded again at the input's
 *                                properties (its dictionary made no larger
 *                                than the body), streamed, into OUT: what a
 *                                conversion is paired with
 *
 * bench/run builds it with the SDK's LzmaDec.c, LzmaEnc.c and LzFind.c.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "LzmaDec.h"
#include "LzmaEnc.h"

#define BLOCK (64 * 1024)

static void* allocate(void* p, size_t size) { (void)p; return malloc(size); }
static void release(void* p, void* address) { (void)p; free(address); }
static ISzAlloc sdk_alloc = {allocate, release};

static unsigned le32(const unsigned char* b) {
  return b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24;
}

static void fail(const char* what) {
  fprintf(stderr, "lzma_floor: %s\n", what);
  exit(1);
}

/* The decoder of a ZWS file, read as the converter reads it. */
struct source {
  ISeqInStream stream; /* first: the SDK hands its address back */
  FILE* file;
  CLzmaDec dec;
  unsigned char in[BLOCK];
  size_t in_pos, in_count;
  unsigned long long left; /* body bytes still to decode */
  int end_marker;
  unsigned char header[17];
};

static SRes source_read(void* p, void* buf, size_t* size) {
  struct source* s = (struct source*)p;
  size_t done = 0;
  while (done == 0 && s->left > 0) {
    if (s->in_pos == s->in_count) {
      s->in_count = fread(s->in, 1, BLOCK, s->file);
      s->in_pos = 0;
    }
    SizeT out = *size < s->left ? *size : (SizeT)s->left;
    SizeT in = s->in_count - s->in_pos;
    ELzmaStatus status;
    if (LzmaDec_DecodeToBuf(&s->dec, buf, &out, s->in + s->in_pos, &in,
                            out == s->left ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status) != SZ_OK)
      fail("the LZMA data is damaged");
    s->in_pos += in;
    done = out;
    s->left -= out;
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) s->end_marker = 1;
    if (done == 0 && in == 0 && s->in_count == 0) fail("the LZMA data ends too early");
  }
  *size = done;
  return SZ_OK;
}

static void open_source(struct source* s, const char* path) {
  memset(s, 0, sizeof *s);
  s->file = fopen(path, "rb");
  if (s->file == NULL || fread(s->header, 1, 17, s->file) != 17 || memcmp(s->header, "ZWS", 3) != 0)
    fail("not a ZWS file");
  s->left = le32(s->header + 4) - 8ull;
  LzmaDec_Construct(&s->dec);
  if (LzmaDec_Allocate(&s->dec, s->header + 12, 5, &sdk_alloc) != SZ_OK) fail("invalid properties");
  LzmaDec_Init(&s->dec);
  s->stream.Read = source_read;
}

struct sink {
  ISeqOutStream stream;
  FILE* file;
  unsigned long long written;
};

static size_t sink_write(void* p, const void* buf, size_t size) {
  struct sink* s = (struct sink*)p;
  s->written += size;
  return fwrite(buf, 1, size, s->file);
}

/* A plain file read as the body of an FWS file. */
struct plain {
  ISeqInStream stream;
  FILE* file;
};

static SRes plain_read(void* p, void* buf, size_t* size) {
  *size = fread(buf, 1, *size, ((struct plain*)p)->file);
  return SZ_OK;
}

static void encode(ISeqInStream* in, FILE* out, const unsigned char* header8, const unsigned char* props,
                   unsigned long long body, int end_marker) {
  CLzmaEncProps p;
  LzmaEncProps_Init(&p);
  unsigned d = props[0];
  p.lc = d % 9;
  p.lp = d / 9 % 5;
  p.pb = d / 45;
  unsigned long long dict = le32(props + 1);
  if (dict > body) dict = body;
  if (dict < 4096) dict = 4096;
  if (dict > (1u << 30)) dict = 1u << 30;
  p.dictSize = (UInt32)dict;
  p.writeEndMark = end_marker;
  p.numThreads = 1;
  CLzmaEncHandle enc = LzmaEnc_Create(&sdk_alloc);
  if (enc == NULL || LzmaEnc_SetProps(enc, &p) != SZ_OK) fail("the encoder cannot start");
  unsigned char head[17];
  memcpy(head, header8, 8);
  memset(head + 8, 0, 4);
  memcpy(head + 12, props, 5);
  fwrite(head, 1, 17, out);
  struct sink sink = {{sink_write}, out, 0};
  if (LzmaEnc_Encode(enc, &sink.stream, in, NULL, &sdk_alloc, &sdk_alloc) != SZ_OK) fail("encoding failed");
  LzmaEnc_Destroy(enc, &sdk_alloc, &sdk_alloc);
  unsigned char length[4] = {(unsigned char)sink.written, (unsigned char)(sink.written >> 8),
                             (unsigned char)(sink.written >> 16), (unsigned char)(sink.written >> 24)};
  fseek(out, 8, SEEK_SET);
  fwrite(length, 1, 4, out);
  if (fclose(out) != 0) fail("the output cannot be written");
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "make") == 0) {
    FILE* in = fopen(argv[2], "rb");
    FILE* out = fopen(argv[3], "wb");
    unsigned char header[8];
    if (in == NULL || out == NULL || fread(header, 1, 8, in) != 8) fail("cannot open the files");
    memcpy(header, "ZWS", 3);
    const unsigned char props[5] = {0x5d, 0, 0, 0, 1}; /* lc 3, lp 0, pb 2; 16 MiB */
    struct plain plain = {{plain_read}, in};
    encode(&plain.stream, out, header, props, le32(header + 4) - 8ull, 1);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "decode") == 0) {
    static unsigned char out[BLOCK];
    struct source s;
    open_source(&s, argv[2]);
    unsigned long long decoded = 0;
    for (;;) {
      size_t size = BLOCK;
      source_read(&s, out, &size);
      if (size == 0) break;
      decoded += size;
    }
    printf("%llu\n", decoded);
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "recode") == 0) {
    struct source s;
    open_source(&s, argv[2]);
    FILE* out = fopen(argv[3], "wb");
    if (out == NULL) fail("cannot create the output");
    /* The input's marker is known at its end only; the floor writes one. */
    encode(&s.stream, out, s.header, s.header + 12, s.left, 1);
    return 0;
  }
  fprintf(stderr, "usage: lzma_floor make FWS ZWS | decode ZWS | recode ZWS OUT\n");
  return 2;
}
