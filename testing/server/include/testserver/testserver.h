// A loopback HTTP(S) server for tests: it serves files (from memory or from a folder) and the
// application data file with byte ranges, as the product's server does, plays the product's server
// service (the description "/Soap/kstRope.wsdl" and its method `Connect` at "/Soap/kstRope", with
// sample data for every operation) and its web pages, records every request it receives and can be
// told to misbehave in the ways a client must survive. Each test makes its own server; it listens
// on 127.0.0.1 on a free port. Several servers on different ports stand for several login servers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace codec {
class KeySource;
}

namespace testserver {

struct TestCertificates;

// How the server answers the following file requests and calls of `Connect`; for a call the
// statuses, Hold and DropHalfway apply, the rest answers normally.
enum class Fault {
    None,            // 206 with Content-Range for "Range: bytes=N-" (or N-M), 200 without Range
    IgnoreRange,     // 200 with the whole file, whatever the Range header says
    NoContent,       // 204
    Unauthorized,    // 401
    NotFound,        // 404
    ServerError,     // 500
    DropHalfway,     // announces the full length, sends half of it, then closes the connection
    Hold,            // answers only after Release() (or when the server stops)
    HoldHalfway,     // sends half of the body, the rest only after Release()
    NoContentLength, // the ranged answer, chunked, without Content-Length
    NoContentLengthEmpty, // as NoContentLength, but the body ends at once
    RangeFromStart,  // 206 whose Content-Range starts at 0, whatever offset was asked
    RangeOneByteLate, // 206 whose Content-Range (and body) starts one byte after the asked offset
    ShortRange,      // 206 for the asked offset whose Content-Range (and body) stops half-way to the end
    CompressedCopy,  // 200 with the file gzip-compressed and "Content-Encoding: gzip", whatever was asked
    MultipartRanges, // 206 "multipart/byteranges" with the asked range as its one part, no Content-Range header
    WholeCutShort,   // 200 with the whole file, whatever was asked, without length or chunks (as HTTP/1.0),
                     // and the connection closed half-way
    SliceAs200,      // the ranged answer with its Content-Range, but status 200
    ErrorPage,       // 200 with a text/html page about the server, whatever was asked (a maintenance page,
                     // a proxy's error page)
    RangeRunsOn,     // the ranged answer, chunked, whose body goes on past the range's end (three times its
                     // length more)
    LengthRunsOn,    // the ranged answer whose Content-Length (and body) is longer than its Content-Range
    Paced,           // the answer's head at once, its body a piece at a time (SetPiece), each piece once
                     // LetNext() has let it go (a trickle, a slow link)
};

// What the answers for files served from memory tell of the file's version. Serving another
// content at a path (AddFile again) is a changed file: its validators change with it.
// Every file answer carries a Date: the time it is made (LastModifiedSameSecond: see there).
// A file served from a folder tells its version whatever is set here, as a web server does: a strong
// ETag made of the file's identity, size and time of change, and that time as Last-Modified (never
// after the answer's Date); an If-Range that names neither gets the whole file (200).
enum class Validators {
    None,         // no validator, and If-Range is not looked at
    ETag,         // a strong ETag; a range asked with an If-Range that no longer matches gets the whole file (200)
    LastModified, // Last-Modified, with If-Range compared the same way
    // As LastModified, on a server whose file changes faster than its clock's second: every version
    // has the same Last-Modified, and so has every answer's Date.
    LastModifiedSameSecond,
    // A weak ETag that changes with the content, beside a Last-Modified that does not (a file copied
    // with its time kept); If-Range is compared with the date.
    WeakETag,
};

// How the service's replies to the following calls of `Connect` are spoilt.
enum class ReplyFault {
    None,
    NotXml,            // a text that is neither an envelope nor an encoded one
    WrongRoot,         // the envelope's root is "kst_other"
    WrongReplyElement, // the reply element answers another operation
    UpperCaseReply,    // the reply element's name in capitals
    EmptyEnvelope,     // "<kst_connect/>"
    Event,             // the payload holds an `event` element
    NonNumeric,        // session_id, exists, success and download_id are not numbers
    UndecodablePayload,// flags say the payload is encoded, but its text is not Base64
    SoapFault,         // a SOAP fault with HTTP 500 instead of a result
};

// The flags of a data reply (application, client, patch and rating data): with ignore_data "0" and
// a flag on, the payload document travels encoded inside the reply element; with both off it is
// the reply element's child. With ignore_data other than "0" and a flag on, the element still
// carries encoded text that the client must hand back undecoded.
struct PayloadFlags {
    std::string ignoreData = "0";
    bool compressed = false;
    bool encrypted = false;
};

// A row of the server list that `kst_getserverstatus` answers.
struct ServerRow {
    std::string httpDomain;
    std::string httpsDomain;
    std::string emailDomain;
    std::string soap = "True";
    std::string online = "True";
};

struct ServerOptions {
    int port = 0;                          // 0 takes a free one
    const TestCertificates *tls = nullptr; // serve HTTPS with this identity
    std::shared_ptr<codec::KeySource> keys; // null: the codec's registry setting
};

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers; // names as sent
    std::string body;

    // The first header of that name (case-insensitive).
    std::optional<std::string> Header(std::string_view name) const;
};

class TestServer {
public:
    // port 0 takes a free one. Throws std::runtime_error when it cannot listen.
    explicit TestServer(int port = 0);
    explicit TestServer(const ServerOptions &options);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    int Port() const;
    // "http://127.0.0.1:<port>" (https for a TLS server) + path
    std::string Url(std::string_view path) const;
    // "127.0.0.1:<port>", the host as the service's own server list names it
    std::string Domain() const;

    // Serves `content` at the URL path `path` ("/files/fix.exe").
    void AddFile(const std::string &path, std::string content);
    // Serves the files below `root` at the URL paths below "/": paths that leave the folder are not found.
    void ServeFolder(const std::filesystem::path &root);

    void SetFault(Fault fault);
    // The file changed between two requests: what the server tells of versions (None by default).
    void SetValidators(Validators validators);
    // Lets the answers held by Fault::Hold and Fault::HoldHalfway go on.
    void Release();
    // Answers held by Fault::Hold and Fault::HoldHalfway now: the request has come, and what the
    // answer sends before its hold has been sent.
    size_t Holding() const;
    // Fault::Paced: the size of a piece (1 byte unless set); one more piece may go; the pieces sent
    // so far, of every paced answer.
    void SetPiece(size_t bytes);
    void LetNext();
    size_t PiecesSent() const;

    std::vector<ReceivedRequest> Requests() const;
    size_t RequestCount() const;

    // The service. Replies carry the sample data: every application identifier asked for gets one
    // patch entry and one rating group; link 7 exists ("/files/patch-7.exe"), and so do the links of
    // the patch entries: "{id}0" the patch notes page, "{id}2" the update's file "/files/patch-{id}.exe"
    // (served from the folder or AddFile).
    void SetReplyFault(ReplyFault fault);
    // Flags of the data replies; without them application and client data travel compressed and
    // encrypted, patch and rating data plain.
    void SetPayloadFlags(std::optional<PayloadFlags> flags);
    // Whole replies Base64(encrypted envelope), as a server answers an encrypting client.
    void SetEncryptReplies(bool on);
    // The result of every following call of `Connect` is `body`, as given, whatever was asked
    // (hostile and damaged replies); nullopt goes back to the service's own replies.
    void SetReplyBody(std::optional<std::string> body);
    void AddUser(const std::string &username, const std::string &password);
    // The client data document `kst_getkestrunedata` answers; without it, ClientData().
    void SetClientData(std::optional<std::string> document);
    // The `update_data` document every `kst_getpatchdata` answers, whatever it asks for; without
    // it, the patch entries (SetPatchEntries), else one sample entry per application asked for.
    void SetPatchData(std::optional<std::string> document);
    // The patch entries by application: `document` holds one `a` per application that has any
    // (its `a_id`, links `l` and updates `u`), below any root; a `kst_getpatchdata` is answered with
    // the entries of the applications it asks for, in the order asked, and nothing for the others.
    // Throws std::runtime_error when the text is not XML. nullopt goes back to the sample entries.
    void SetPatchEntries(std::optional<std::string> document);
    // The application data that `kst_getapplicationdata` hands out, and the data file it names
    // ("/data/appdata.ks"); its root's `created` is the date the header announces. nullopt goes
    // back to SampleApplicationData().
    void SetApplicationData(std::optional<std::string> document);
    // How the data file "/data/appdata.ks" is packed, as its header tells the client (attributes
    // `encrypted` and `compressed`); both on unless set.
    void SetDataFileFlags(bool encrypted, bool compressed);
    // Both from a folder, as kestrune-collection writes them: "applicationdata.xml" and
    // "patchdata.xml". Throws std::runtime_error, serving what it served before, when one of them
    // is missing or is not XML.
    void UseDataFolder(const std::filesystem::path &folder);
    // A link `kst_url_getdetails` knows besides link 7: its identifier and address.
    void AddLink(int id, std::string url);
    // Rows of the server list; without them the list has one row for this server.
    void SetServerList(std::vector<ServerRow> rows);
    // The endpoint the description names; without it, this server's "/Soap/kstRope".
    void SetServiceEndpoint(std::optional<std::string> endpoint);
    // The service's method in-process, as a server on the same computer offers it.
    std::string Connect(std::string_view text);
    // The request elements that reached the service, decoded, in order.
    std::vector<std::string> ServiceRequests() const;
    // The application data document the service hands out: the client, a game whose versions
    // differ in a file's size and a graphics driver whose versions differ in a file's version.
    static std::string SampleApplicationData();
    // The client program as built: one version (v_seq 1) whose file "kestrune" carries this
    // build's version in its package note.
    static std::string ClientData();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace testserver
