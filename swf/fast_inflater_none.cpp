#include "swf/fast_inflater.h"

// Built without a second inflater: zlib reads every stream to its end.
std::unique_ptr<CFastInflater> CFastInflater::make() { return nullptr; }
