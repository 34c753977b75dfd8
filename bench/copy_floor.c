/* The floor of an uncompressed conversion: the 8 header bytes and the first
 * 1024 body bytes read, edited and written, then the rest of the input copied
 * by the kernel (copy_file_range) and never through this process. bench/run
 * builds it and times the converter against it.
 *
 * usage: copy_floor IN OUT
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: copy_floor IN OUT\n");
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  struct stat info;
  if (in < 0 || out < 0 || fstat(in, &info) != 0) {
    perror("copy_floor");
    return 1;
  }
  unsigned char first[8 + 1024];
  ssize_t got = read(in, first, sizeof first);
  if (got < 8) {
    fprintf(stderr, "copy_floor: no SWF header\n");
    return 1;
  }
  first[3] = 9;             /* Version */
  if (got > 23) first[23] |= 0x08; /* the flags byte of swfgen.py's FileAttributes */
  if (write(out, first, (size_t)got) != got) {
    perror("copy_floor");
    return 1;
  }
  off_t left = info.st_size - got;
  while (left > 0) {
    ssize_t done = copy_file_range(in, NULL, out, NULL, (size_t)left, 0);
    if (done <= 0) {
      perror("copy_floor: copy_file_range");
      return 1;
    }
    left -= done;
  }
  if (close(out) != 0) {
    perror("copy_floor");
    return 1;
  }
  return 0;
}
