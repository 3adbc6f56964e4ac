#pragma once
// The start of every test program: keeps tests away from the real Discogs and from proxies.

namespace sondrel::test {

// Points SONDREL_DISCOGS_URL (and its older twin) at a refused loopback port, drops the
// environment's Discogs tokens and proxy settings. A test that needs a server starts its own.
void isolate_from_network();

}  // namespace sondrel::test
