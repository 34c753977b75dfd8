#include "platform/console.h"

// The C runtime splits the wide command line into the arguments of wmain
// (driver/main_win32.cpp); with _dowildcard set it
// would also expand "*" and "?" in arguments into matching file names, so
// that "quillorn *.swf out.swf" would convert some other file than the one
// named. Debian's mingw-w64 runtime (libmingw32.a, wildcard.o) already
// defaults to 0, but that is a build choice of the runtime (CRT_glob.o or a
// runtime configured with --enable-wildcard turns it on), so the program
// says what it needs itself.
extern "C" int _dowildcard;
int _dowildcard = 0;

namespace platform {

// The console program keeps its own options, usage text and streams: the
// batch files and programs that call it read them.
bool posixConventions() { return false; }

void openClosedStandardStreams() {
  // A console program's standard handles are the console's or the caller's
  // redirections; the C runtime never gives a closed one's number to a file.
}

}  // namespace platform
