/*
 * Performs one HTTP GET or POST with libcurl and turns its failures into the SOAP client's error
 * numbers. Exchange sets up an easy handle whose header and body callbacks share one Received on
 * its stack. The body is capped at MaxAnswer, and header and trailer lines go through
 * inet::HeadLines. After the transfer, Exchange checks its own refusals before libcurl's result
 * code. Only then does it read the status, which it returns for the caller to judge with
 * StatusError.
 */
#include "http_p.h"

#include "soap/envelope.h"

#include "com/error.h"
#include "inet/authorities.h"
#include "inet/curlinit.h"
#include "inet/headlines.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace soap::detail {

namespace {

// Reached through the pointer given as WRITEDATA and HEADERDATA; it lives on Exchange's stack, so
// it is valid only while curl_easy_perform runs.
struct Received {
    std::string body;
    bool tooLarge = false;
    // The head and the trailer fields are read past, but bounded as a file transfer's are: a server
    // whose fields never end would otherwise hold the call, and grow its memory, for ever when the
    // connector has no time-out. An answer that switched protocols is refused as a transfer's is.
    inet::HeadLines lines;
    // Set before the transfer so that OnHeader can hand the handle to HeadLines::Take.
    CURL *easy = nullptr;
};

size_t OnHeader(char *data, size_t size, size_t count, void *self)
{
    auto *received = static_cast<Received *>(self);
    // When Take returns false, returning 0 instead of size * count makes libcurl abort the
    // transfer with a write error; Exchange then reports the reason recorded in lines.
    return received->lines.Take(std::string_view(data, size * count), received->easy) ? size * count : 0;
}

size_t OnBody(char *data, size_t size, size_t count, void *self)
{
    auto *received = static_cast<Received *>(self);
    // Checked before appending, so the body never passes MaxAnswer: with 10 bytes held and a bound
    // of 12, a piece of 3 bytes is refused whole. The flag lets Exchange name the size instead of
    // libcurl's write error.
    if (received->body.size() + size * count > MaxAnswer) {
        received->tooLarge = true;
        return 0;
    }
    received->body.append(data, size * count);
    return size * count;
}

} // namespace

int32_t TransferError(int curlCode, bool viaProxy)
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return EndpointNotLocated;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return ProxyFailure;
    case CURLE_COULDNT_RESOLVE_HOST:
        return NameNotResolved;
    case CURLE_COULDNT_CONNECT:
        // A failed connect through a proxy is a connect to the proxy itself.
        return viaProxy ? ProxyFailure : CouldNotContact;
    case CURLE_OPERATION_TIMEDOUT:
        return TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return ConnectionError;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return ConnectionDropped;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        return ServerFault;
    // Codes not listed, such as CURLE_OK, fall to CouldNotContact.
    default:
        return CouldNotContact;
    }
}

namespace {

struct EasyFree {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

int32_t StatusError(long status)
{
    switch (status) {
    case 401: return AccessDenied;
    case 403: return Forbidden;
    case 404: return ResourceNotFound;
    case 407: return ProxyFailure;
    default: break;
    }
    // The listed statuses come first, then the ranges: 503 gives ServerFault, 302 gives
    // EndpointNotLocated, and 400 gives InvalidCall.
    if (status >= 500)
        return ServerFault;
    if (status >= 300 && status < 400)
        return EndpointNotLocated; // redirects are not followed
    return InvalidCall;
}

HttpAnswer Exchange(const std::string &url, const std::string *postBody, const std::vector<std::string> &headers,
                    const ConnectorProperties &connector, const std::string &trustedCaPem)
{
    if (!inet::InitialiseCurl())
        throw com::Error(CouldNotContact, "soap", "The HTTP library could not be initialised");
    const std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy)
        throw com::Error(CouldNotContact, "soap", "The HTTP request could not be created");
    std::unique_ptr<curl_slist, ListFree> list;
    for (const auto &h : headers) {
        // curl_slist_append returns the head of the grown list, which is the pointer list already
        // holds once it has a node, or null on failure.
        curl_slist *grown = curl_slist_append(list.get(), h.c_str());
        if (!grown)
            throw com::Error(CouldNotContact, "soap", "The HTTP request could not be created");
        // Release comes before reset because reset with the same pointer would free nodes that
        // grown still heads.
        list.release();
        list.reset(grown);
    }
    Received received;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *e = easy.get();
    received.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Any other scheme, such as file:, fails as CURLE_UNSUPPORTED_PROTOCOL, which maps to
    // EndpointNotLocated.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    inet::TrustAuthorities(e, trustedCaPem);
    // With no positive time-out, only the header bound and MaxAnswer end a server that never stops
    // sending.
    if (connector.Timeout > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(connector.Timeout));
    if (connector.UseProxy) {
        curl_easy_setopt(e, CURLOPT_PROXY, connector.ProxyServer.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(connector.ProxyPort));
    } else {
        curl_easy_setopt(e, CURLOPT_PROXY, ""); // direct, even when the environment names a proxy
    }
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &received);
    if (postBody) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The body is not copied here; it must stay alive until curl_easy_perform returns.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    const CURLcode rc = curl_easy_perform(e);
    // The callbacks' refusals are checked first because they surface as a generic libcurl error in
    // rc.
    if (received.tooLarge)
        throw com::Error(ServerFault, "soap", "The answer from " + url + " is too large");
    if (received.lines.Refusal())
        throw com::Error(ServerFault, "soap", url + ": " + *received.lines.Refusal());
    if (rc != CURLE_OK) {
        const std::string why = errorText[0] ? errorText : curl_easy_strerror(rc);
        if (std::optional<std::string> bound = received.lines.LibraryRefusal(e, why))
            throw com::Error(ServerFault, "soap", url + ": " + *bound);
        throw com::Error(TransferError(rc, connector.UseProxy), "soap", url + ": " + why);
    }
    HttpAnswer answer;
    // Any status comes back, including errors, and the caller maps it.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(received.body);
    return answer;
}

} // namespace soap::detail
