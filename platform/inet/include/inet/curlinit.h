// The HTTP library (libcurl) is set up once per process, for every layer that uses it.
#pragma once

namespace inet {

// Sets the library up on the first call; false, on that call and every later one, when it could
// not be. Safe to call from any thread.
bool InitialiseCurl();

} // namespace inet
