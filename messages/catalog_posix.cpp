// The POSIX catalog: gettext, with the locale of the environment and the
// catalogs installed beside the program.
#include <langinfo.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/messages.h"
#include "quillorn_catalog.h"

namespace msg {

namespace {

const char kDomain[] = "quillorn";
bool textsTranslated = false;

const char* translate(const char* english) { return dgettext(kDomain, english); }

bool isDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The catalogs' directory, found from where the program itself lies, so
// that a program installed under any prefix, and the one in the build
// tree, each find their own: the build tree's layout first (the program
// beside share/locale), then the installed one (bin/ beside share/).
std::string catalogDirectory() {
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", &self[0], self.size());
  if (length <= 0 || static_cast<size_t>(length) >= self.size()) return std::string();
  self.resize(static_cast<size_t>(length));
  const std::string directory = self.substr(0, self.rfind('/') + 1);
  for (const char* relative : {"share/locale", QUILLORN_LOCALE_FROM_BIN}) {
    const std::string candidate = directory + relative;
    if (isDirectory(candidate)) return candidate;
  }
  return std::string();
}

// glibc's SHIFT_JIS differs from CP932, the encoding that the Windows build
// prints and Japanese consoles on Shift_JIS read: it lacks the NEC and IBM
// extensions and maps the wave dash and a few signs elsewhere. Under such a
// locale the texts are converted to CP932 instead.
bool shiftJisCodeset() {
  std::string name;
  for (const char* c = nl_langinfo(CODESET); c != nullptr && *c != '\0'; ++c) {
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return name == "SHIFT_JIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS-31J" ||
         name == "SHIFT_JISX0213";
}

bool namesJapanese(const char* name) { return std::strncmp(name, "ja", 2) == 0; }

// Whether gettext could find a Japanese catalog, the only one there is, for
// the environment's locale: its messages locale is the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty; outside C and POSIX a
// LANGUAGE that is not empty stands in its place, its languages tried in
// turn. ("ja" also begins the locale.alias name "japanese".) Anything else
// prints the English texts as they are, so that the start reads no locale
// and no catalog.
bool asksForJapanese() {
  const char* locale = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return false;
  const char* languages = std::getenv("LANGUAGE");
  if (languages == nullptr || *languages == '\0') return namesJapanese(locale);
  for (const char* language = languages; *language != '\0';) {
    if (namesJapanese(language)) return true;
    const char* colon = std::strchr(language, ':');
    if (colon == nullptr) break;
    language = colon + 1;
  }
  return false;
}

}  // namespace

void useCatalog() {
  // Where it asks for Japanese, gettext itself decides, as it always did.
  if (!asksForJapanese()) return;
  std::setlocale(LC_ALL, "");
  const std::string directory = catalogDirectory();
  // Without its directory gettext would look under the system's prefix,
  // where another build's catalog may lie.
  if (directory.empty()) return;
  bindtextdomain(kDomain, directory.c_str());
  if (shiftJisCodeset()) bind_textdomain_codeset(kDomain, "CP932");
  const char* const english = kHelp;
  translateAll(translate);
  textsTranslated = kHelp != english;
}

bool translated() { return textsTranslated; }

}  // namespace msg
