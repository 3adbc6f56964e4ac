/*
 * Formats the version text, which reads "0.4.0 (0000000)" unless the build defines the commit.
 */
#include <fmt/format.h>

#include "app/state/app.hpp"

#ifndef SONDREL_COMMIT
#define SONDREL_COMMIT "0000000"
#endif

namespace sondrel {

std::string app_version() {
    return fmt::format("0.4.0 ({})", SONDREL_COMMIT);
}

}  // namespace sondrel
