#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

// Bound at once: a library missing a function fails here, not in the
// middle of a body.
void* loadLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* librarySymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

}  // namespace platform
