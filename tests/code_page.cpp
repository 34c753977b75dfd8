// Prints the ANSI and OEM code pages that Windows gives this process, so
// that the Windows tests can tell whether they run as on a Japanese system.
#include <windows.h>

#include <cstdio>

int main() {
  std::printf("%u %u\n", GetACP(), GetOEMCP());
  return 0;
}
