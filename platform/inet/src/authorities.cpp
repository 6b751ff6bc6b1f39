/*
 * Points a libcurl handle at the authorities to trust. Given PEM text is copied into the handle
 * and replaces every store, with the folder cleared. Otherwise a non-empty SSL_CERT_FILE or
 * SSL_CERT_DIR overrides only the setting it names.
 */
#include "inet/authorities.h"

#include <curl/curl.h>

#include <cstdlib>

namespace inet {

void TrustAuthorities(void *easy, const std::string &trustedCaPem)
{
    if (!trustedCaPem.empty()) {
        curl_blob blob{const_cast<char *>(trustedCaPem.data()), trustedCaPem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        return;
    }
    if (const char *file = std::getenv("SSL_CERT_FILE"); file && *file)
        curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    if (const char *folder = std::getenv("SSL_CERT_DIR"); folder && *folder)
        curl_easy_setopt(easy, CURLOPT_CAPATH, folder);
}

} // namespace inet
