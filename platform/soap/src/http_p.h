// One HTTP exchange for the SOAP client, its failures turned into the client's codes.
#pragma once

#include "soap/client.h"

#include <string>
#include <vector>

namespace soap::detail {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// A GET when `postBody` is null, else a POST of it. An answer with any status comes back; only a
// failed exchange throws com::Error with a ClientError number.
HttpAnswer Exchange(const std::string &url, const std::string *postBody, const std::vector<std::string> &headers,
                    const ConnectorProperties &connector, const std::string &trustedCaPem);

// The client's code for an answer's HTTP status that is not a success.
int32_t StatusError(long status);
// The client's code for a failed exchange, by libcurl's result code.
int32_t TransferError(int curlCode, bool viaProxy);

} // namespace soap::detail
