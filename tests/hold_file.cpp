// Holds a file open as another program may, so that the Windows tests can
// show what /O does meanwhile: "lock PATH" holds a shared lock on the whole
// file, as a reader may; "open PATH" holds it open without delete sharing,
// so that it cannot be renamed or replaced. Prints "held" once it holds the
// file and lets go when standard input ends or gives a line.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const bool lock = std::wcscmp(argv[1], L"lock") == 0;
  const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | (lock ? FILE_SHARE_DELETE : 0);
  const HANDLE file = CreateFileW(argv[2], GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  OVERLAPPED whole = {};
  if (lock && !LockFileEx(file, 0, 0, MAXDWORD, MAXDWORD, &whole)) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  std::getchar();
  CloseHandle(file);
  return 0;
}
