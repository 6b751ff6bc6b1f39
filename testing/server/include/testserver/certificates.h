// Certificates made at test time: a certificate authority of its own and a server certificate it
// signed for 127.0.0.1 and localhost. Nothing is written to disk.
#pragma once

#include <string>

namespace testserver {

struct TestCertificates {
    std::string caPem;         // what a client trusts
    std::string serverCertPem;
    std::string serverKeyPem;

    // Each call makes a new authority, so two sets do not trust each other.
    static TestCertificates Generate();
};

} // namespace testserver
