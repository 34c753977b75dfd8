// Paths are WTF-8 inside the program and become UTF-16 at each call into
// the system, so that every name Windows can hold opens exactly that file:
// the ANSI entry points would map a character the code page lacks to a
// look-alike (é to e) and name another file.
#include "platform/paths.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/paths_win32.h"

namespace platform {

// WTF-8 and UTF-16 both ways: UTF-8, except that an unpaired surrogate,
// which a Windows name may hold, travels as its three-byte form, so every
// name comes back as it was given.
std::wstring wideFromWtf8(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    unsigned length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (unsigned k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      point = point << 6 | (next & 0x3F);
    }
    if (!valid) {
      // Not WTF-8 (no name of ours is): the byte stands for itself.
      wide.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    if (point >= 0x10000) {
      point -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (point >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (point & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(point));
    }
    i += length;
  }
  return wide;
}

std::string wtf8From(const wchar_t* wide, size_t units) {
  std::string text;
  text.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    uint32_t point = static_cast<uint16_t>(wide[i]);
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < units && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint16_t>(wide[i + 1]) - 0xDC00);
      ++i;
    }
    if (point < 0x80) {
      text.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      text.push_back(static_cast<char>(0xC0 | point >> 6));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | point >> 12));
      text.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | point >> 18));
      text.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return text;
}

std::string wtf8From(const std::wstring& wide) { return wtf8From(wide.data(), wide.size()); }

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// From this length on a path goes through the \\?\ form: the plain form
// stops at MAX_PATH, a folder's at MAX_PATH - 12.
const size_t kLongPath = MAX_PATH - 12;

}  // namespace

// The form in which `path` (WTF-8) is handed to the system: UTF-16, and a
// long qualified path through \\?\ (a network path through \\?\UNC\).
// Only qualified paths are made long: the prefix turns off the folding of
// "." and "..", which GetFullPathNameW has already done.
std::wstring systemPath(const std::string& path) {
  const std::wstring wide = wideFromWtf8(path);
  if (wide.size() < kLongPath || startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) {
    return wide;
  }
  if (startsWith(wide, L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  return wide;
}

std::string wtf8FromWide(const wchar_t* text) { return wtf8From(text, std::wcslen(text)); }

Result<std::FILE*> openFile(const std::string& path, const char* mode) {
  std::FILE* stream = _wfopen(systemPath(path).c_str(), wideFromWtf8(mode).c_str());
  if (stream == nullptr) return Report{MessageId::InputNotOpened, std::string(), static_cast<int>(GetLastError())};
  return stream;
}

std::string displayPath(const std::string& path) {
  std::wstring wide = wideFromWtf8(path);
  if (startsWith(wide, L"\\\\?\\UNC\\")) {
    wide = L"\\\\" + wide.substr(8);
  } else if (startsWith(wide, L"\\\\?\\")) {
    wide = wide.substr(4);
  }
  // One character at a time, so that each one CP932 lacks becomes one "?"
  // and none is mapped to a look-alike.
  std::string shown;
  for (size_t i = 0; i < wide.size();) {
    const size_t units = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() &&
                                 wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000
                             ? 2
                             : 1;
    char bytes[8];
    BOOL missing = FALSE;
    const int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &wide[i], static_cast<int>(units), bytes,
                                           sizeof bytes, "?", &missing);
    // The bytes must also read back as the same character.
    wchar_t back[4];
    const int backLength = length > 0 ? MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, back, 4) : 0;
    if (length <= 0 || missing || backLength != static_cast<int>(units) ||
        std::wmemcmp(back, &wide[i], units) != 0) {
      shown.push_back('?');
    } else {
      shown.append(bytes, static_cast<size_t>(length));
    }
    i += units;
  }
  return shown;
}

Result<std::string> qualifyPath(const std::string& path) {
  // GetFullPathNameW qualifies against the current directory alone.
  // PathSearchAndQualify first searches the program's folder, System32 and
  // PATH for the name, so an output name found there would be overwritten
  // there, and an input missing here would be taken from there.
  const std::wstring wide = wideFromWtf8(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return Report{MessageId::PathNotResolved, path};
  std::wstring buffer(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, &buffer[0], nullptr);
  if (length == 0 || length >= size) return Report{MessageId::PathNotResolved, path};
  buffer.resize(length);
  return wtf8From(buffer);
}

std::string pathToOpen(const std::string& /*given*/, const std::string& qualified) {
  return qualified;
}

Result<> pathExists(const std::string& path) {
  if (GetFileAttributesW(systemPath(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return Report{MessageId::InputNotFound, std::string(), static_cast<int>(GetLastError())};
  }
  return succeeded();
}

}  // namespace platform
