#include "driver/run.h"
#include "messages/messages.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  // Chosen once, before anything is printed: the console's encoding.
  msg::useEncoding(platform::messagesInShiftJis() ? msg::Encoding::Cp932
                   : platform::messagesInEucJp()  ? msg::Encoding::EucJp
                                                  : msg::Encoding::Utf8);
  return runQuillorn(argc, argv);
}
