#include "platform/shared_library.h"

#include <windows.h>

#include <string>

namespace platform {

void* loadLibrary(const char* name) {
  // The names are ASCII; from the System32 folder and the program's own
  // alone, never the current folder.
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  return reinterpret_cast<void*>(
      LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
}

void* librarySymbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace platform
