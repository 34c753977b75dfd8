#include "platform/interrupts.h"

#include <string>

namespace platform {

void setUpInterrupts() {}

void keepOnInterrupt(const std::string&) {}

}  // namespace platform
