// Holds a shared lock on the whole of a file, as a reader may, so that the
// Windows tests can show what /O does while another program holds one:
// prints "locked" once the lock is held and lets go when standard input
// ends or gives a line.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  OVERLAPPED whole = {};
  if (!LockFileEx(file, 0, 0, MAXDWORD, MAXDWORD, &whole)) return 1;
  std::printf("locked\n");
  std::fflush(stdout);
  std::getchar();
  CloseHandle(file);
  return 0;
}
