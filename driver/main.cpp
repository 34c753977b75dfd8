#include "driver/run.h"
#include "messages/messages.h"

int main(int argc, char** argv) {
  // Chosen once, before anything is printed: the language and encoding.
  msg::useCatalog();
  return runQuillorn(argc, argv);
}
