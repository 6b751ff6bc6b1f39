// Which certificate authorities a libcurl request trusts: one rule for every layer that makes one.
#pragma once

#include <string>

namespace inet {

// Sets the authorities of `easy` (a libcurl easy handle, CURL *). PEM certificates in
// `trustedCaPem` (tests with their own authority) replace every other store. Without them, the file
// and folder that SSL_CERT_FILE and SSL_CERT_DIR name take the place of the system's, as for
// OpenSSL's own tools: a private certificate authority has no other way in short of the system's
// store, for a program started as the user starts it.
void TrustAuthorities(void *easy, const std::string &trustedCaPem);

} // namespace inet
