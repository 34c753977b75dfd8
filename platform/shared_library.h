// A shared library loaded while the program runs, where a part of it is
// wanted only by some runs: the start never pays for mapping it.
#ifndef QUILLORN_PLATFORM_SHARED_LIBRARY_H
#define QUILLORN_PLATFORM_SHARED_LIBRARY_H

namespace platform {

/// Loads the library `name` (POSIX: a soname, found as the dynamic linker
/// finds it; Windows: a DLL's name) for the rest of the process.
/// @returns its handle, or null where it is missing or cannot be loaded.
void* loadLibrary(const char* name);

/// @returns the address of `symbol` in `library`, or null where it has none.
void* librarySymbol(void* library, const char* symbol);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_SHARED_LIBRARY_H
