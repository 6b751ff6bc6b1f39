#include "inet/curlinit.h"

#include <curl/curl.h>

namespace inet {

bool InitialiseCurl()
{
    // Thread-safe since curl 7.84; the static keeps it to one call per process.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    return initialised == CURLE_OK;
}

} // namespace inet
