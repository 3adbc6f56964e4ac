#pragma once
// Names the calling thread for debuggers and `top`; Linux keeps at most 15 bytes of a name.

#include <string_view>

namespace sondrel {

inline constexpr std::size_t kThreadNameBytes = 15;

// "sondrel-recorder" becomes "sondrel-recorde".
void name_this_thread(std::string_view name);

}  // namespace sondrel
