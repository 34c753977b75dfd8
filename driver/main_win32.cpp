// The Windows entry: the arguments of the wide command line, split by the C
// runtime exactly as for main() and never expanded, reach the run as WTF-8,
// so that a name the ANSI code page lacks is still the name typed.
#include <string>
#include <vector>

#include "driver/run.h"
#include "messages/messages.h"
#include "platform/paths.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(platform::wtf8FromWide(argv[i]));
  std::vector<char*> vector;
  for (std::string& argument : arguments) vector.push_back(&argument[0]);
  vector.push_back(nullptr);
  // Chosen once, before anything is printed: Japanese in CP932.
  msg::useCatalog();
  return runQuillorn(argc, vector.data());
}
