/* The floor of a compressed conversion that keeps the original stream: the
 * zlib stream after the 8 header bytes inflated and checked to its end
 * (Adler-32 included), in 64 KiB reads, with nothing written. bench/run
 * builds it and times the converter against it.
 *
 * usage: inflate_floor IN
 */
#include <stdio.h>
#include <zlib.h>

#define BLOCK (64 * 1024)

int main(int argc, char** argv) {
  static unsigned char in[BLOCK], out[BLOCK];
  if (argc != 2) {
    fprintf(stderr, "usage: inflate_floor IN\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL || fread(in, 1, 8, file) != 8) {
    perror("inflate_floor");
    return 1;
  }
  z_stream stream = {0};
  if (inflateInit(&stream) != Z_OK) return 1;
  int result = Z_OK;
  unsigned long long decoded = 0;
  while (result == Z_OK) {
    if (stream.avail_in == 0) {
      stream.avail_in = (uInt)fread(in, 1, BLOCK, file);
      stream.next_in = in;
      if (stream.avail_in == 0) break;
    }
    stream.next_out = out;
    stream.avail_out = BLOCK;
    result = inflate(&stream, Z_NO_FLUSH);
    decoded += BLOCK - stream.avail_out;
  }
  inflateEnd(&stream);
  fclose(file);
  if (result != Z_STREAM_END) {
    fprintf(stderr, "inflate_floor: the zlib stream is damaged or cut\n");
    return 1;
  }
  printf("%llu\n", decoded);
  return 0;
}
