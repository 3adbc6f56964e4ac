/*
 * Rewrites the environment of the running process itself, so it has to run before the code under
 * test reads these variables.
 */
#include <cstdlib>

#include "support/fake_discogs.hpp"
#include "support/test_main.hpp"

namespace sondrel::test {

void isolate_from_network() {
    const std::string refused = closed_loopback_url();
    ::setenv("SONDREL_DISCOGS_URL", refused.c_str(), 1);
    ::setenv("TAMSEL_DISCOGS_URL", refused.c_str(), 1);
    // The proxy names are cleared in both spellings because programs differ in which one they
    // read.
    for (const char* name : {"SONDREL_DISCOGS_TOKEN", "TAMSEL_DISCOGS_TOKEN", "http_proxy",
                             "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
}

}  // namespace sondrel::test
