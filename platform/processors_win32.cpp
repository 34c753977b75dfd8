/*
 * Answers a constant without asking the system, so no failure needs a fallback.
 */
#include "platform/processors.h"

namespace platform {

unsigned processorsAvailable() { return 1; }

}  // namespace platform
