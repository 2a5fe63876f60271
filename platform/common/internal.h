// Shared by the portable code and each system's implementation, never seen above the layer.
#pragma once

#include <string>

namespace platform::detail {

// The system's own words for one of its error numbers.
std::string systemMessage(int reason);

} // namespace platform::detail
