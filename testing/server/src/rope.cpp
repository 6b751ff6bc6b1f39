/*
 * Answers the service's XML requests for the test server. Connect accepts a request as plain XML
 * or as base64 of encrypted text, Answer parses it, picks a handler by the root element's name and
 * lets it fill an Exchange, and Wrap attaches any data payload encoded as the flags say; the
 * envelope is then bent by the reply fault. Settings, users, links and counters are shared under
 * m_mutex: Answer holds it while the handler and Wrap run, so handlers read members without
 * locking. DataFile builds the separately served data file and caches it until the application
 * data or its flags change.
 */
#include "rope_p.h"

#include "data_p.h"

#include "codec/codec.h"
#include "codec/keysource.h"
#include "com/error.h"
#include "xml/xml.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace testserver::detail {
namespace {

// A data file with every occurrence of `key` replaced by `value`.
std::string Filled(std::string_view file, std::string_view key, std::string_view value)
{
    std::string text(SampleFile(file));
    // The search resumes after the inserted value, so a value containing the key is not replaced
    // again: key "{id}" and value "12" turn "a{id}b{id}" into "a12b12".
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

} // namespace
} // namespace testserver::detail

namespace testserver {

std::string TestServer::SampleApplicationData() { return std::string(detail::SampleFile("applicationdata.xml")); }

std::string TestServer::ClientData() { return detail::Filled("kestrunedata.xml", "{version}", KESTRUNE_VERSION); }

} // namespace testserver

namespace testserver::detail {

namespace {

constexpr int kKnownLink = 7;

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Empty parts are kept: "1,,2" gives "1", "" and "2", and an empty list gives one empty part.
std::vector<std::string> Split(const std::string &list)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        parts.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

bool IsNumber(const std::string &text)
{
    int value = 0;
    // Must fit an int and be all digits, with a leading minus allowed: "12" and "-3" pass, "",
    // "12x" and "+3" fail.
    return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), value).ptr == text.data() + text.size();
}

} // namespace

// Without a key source the registry's is used.
Rope::Rope(std::shared_ptr<codec::KeySource> keys, std::string selfDomain, std::string scheme)
    : m_keys(keys ? std::move(keys) : codec::RegistryKeySource()), m_selfDomain(std::move(selfDomain)),
      m_scheme(std::move(scheme))
{
}

std::shared_ptr<const std::string> Rope::DataFile() const
{
    std::lock_guard lock(m_mutex);
    // Built once and shared by every caller until SetApplicationData or SetDataFileFlags resets
    // it; compression comes before encryption.
    if (!m_dataFile) {
        std::string text = m_applicationData ? *m_applicationData : TestServer::SampleApplicationData();
        if (m_dataFileCompressed)
            text = codec::Compressor().Compress(text);
        if (m_dataFileEncrypted)
            text = codec::Encryptor(m_keys).Encrypt(text);
        m_dataFile = std::make_shared<const std::string>(std::move(text));
    }
    return m_dataFile;
}

void Rope::SetReplyFault(ReplyFault fault)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
}

ReplyFault Rope::CurrentFault() const
{
    std::lock_guard lock(m_mutex);
    return m_fault;
}

void Rope::SetPayloadFlags(std::optional<PayloadFlags> flags)
{
    std::lock_guard lock(m_mutex);
    m_flags = std::move(flags);
}

void Rope::SetEncryptReplies(bool on)
{
    std::lock_guard lock(m_mutex);
    m_encryptReplies = on;
}

void Rope::AddUser(const std::string &username, const std::string &password)
{
    std::lock_guard lock(m_mutex);
    m_users[username] = password;
}

void Rope::SetServerList(std::vector<ServerRow> rows)
{
    std::lock_guard lock(m_mutex);
    m_rows = std::move(rows);
}

void Rope::SetClientData(std::optional<std::string> document)
{
    std::lock_guard lock(m_mutex);
    m_clientData = std::move(document);
}

void Rope::SetPatchData(std::optional<std::string> document)
{
    std::lock_guard lock(m_mutex);
    m_patchData = std::move(document);
}

void Rope::SetPatchEntries(std::optional<std::map<std::string, std::string>> entries)
{
    std::lock_guard lock(m_mutex);
    m_patchEntries = std::move(entries);
}

void Rope::SetApplicationData(std::optional<std::string> document, std::string created)
{
    std::lock_guard lock(m_mutex);
    m_applicationData = document ? std::make_shared<const std::string>(std::move(*document)) : nullptr;
    m_created = std::move(created);
    m_dataFile.reset();
}

void Rope::SetDataFileFlags(bool encrypted, bool compressed)
{
    std::lock_guard lock(m_mutex);
    m_dataFileEncrypted = encrypted;
    m_dataFileCompressed = compressed;
    m_dataFile.reset();
}

void Rope::AddLink(int id, std::string url)
{
    std::lock_guard lock(m_mutex);
    m_links[id] = std::move(url);
}

std::vector<std::string> Rope::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::string Rope::Connect(std::string_view text)
{
    const codec::Encryptor encryptor(m_keys);
    const codec::Encoder encoder;
    std::string request(text);
    // Text not starting with '<' is taken as base64 of an encrypted request; one that fails to
    // decode is kept with a prefix, so Requests still shows it.
    if (!request.starts_with("<")) {
        try {
            request = encryptor.Decrypt(encoder.Base64Decode(request));
        } catch (const com::Error &) {
            request = "(undecodable) " + request;
        }
    }
    std::string envelope = Answer(request);
    bool encrypt = false;
    {
        std::lock_guard lock(m_mutex);
        encrypt = m_encryptReplies;
    }
    return encrypt ? encoder.Base64Encode(encryptor.Encrypt(envelope)) : envelope;
}

// Carries one request through its handler: `query` is the request's root, `out` the reply document
// whose root is `reply`.
struct Rope::Exchange {
    std::string name;
    xml::Node query;
    xml::Document out;
    xml::Node reply;
    ReplyFault fault = ReplyFault::None;
    // Set by the data operations: the document the reply carries, plain or encoded.
    std::optional<xml::Document> payload;
    // Application and client data travel encoded unless the test says otherwise.
    bool encodedByDefault = false;

    std::string Arg(std::string_view attribute) const { return query.GetAttribute(attribute).value_or(""); }
    // A number attribute of the reply, spoilt by ReplyFault::NonNumeric.
    void SetNumber(std::string_view attribute, const std::string &value)
    {
        // NonNumeric spoils every attribute set through here with "abc", leaving the others as
        // they are.
        reply.SetAttribute(attribute, fault == ReplyFault::NonNumeric ? "abc" : value);
    }
    void AddEvent(xml::Document &document, xml::Node parent, std::string_view type, std::string_view text)
    {
        xml::Node event = parent.AppendChild(document.CreateElement("event"));
        event.SetAttribute("type", type);
        event.AppendChild(document.CreateElement("description")).SetText(text);
    }
};

namespace {

// A payload named `root` with one entry of `entryFile` for every numeric application identifier asked for.
void AddEntries(Rope::Exchange &x, std::string_view root, std::string_view entryFile)
{
    xml::Document &payload = x.payload.emplace();
    xml::Node element = payload.CreateElement(root);
    payload.SetDocumentElement(element);
    // For "12,x,34" only 12 and 34 get entries; an identifier whose filled entry does not parse is
    // dropped too.
    for (const std::string &id : Split(x.Arg("app_list"))) {
        xml::Document entry;
        if (IsNumber(id) && entry.LoadXml(Filled(entryFile, "{id}", id)))
            element.AppendChild(payload.ImportNode(entry.DocumentElement(), true));
    }
}

// Application and client data: the sample document when the client asks for the data itself
// (ignore_data "0"), encoded unless the test says otherwise.
bool OfferPayload(Rope::Exchange &x, const std::string &document)
{
    // Any other value, and a missing attribute, leaves the reply to say where the data can be
    // fetched.
    if (x.Arg("ignore_data") != "0")
        return false;
    x.payload.emplace();
    x.payload->LoadXml(document);
    x.encodedByDefault = true;
    return true;
}

} // namespace

Rope::Handler Rope::HandlerFor(std::string_view operation)
{
    struct Operation {
        std::string_view name;
        Handler handler;
    };
    // Searched in order; a name not listed goes to Unknown, which answers with an event.
    static constexpr Operation kOperations[] = {
        {"kst_user_login", &Rope::Login},
        {"kst_user_logout", &Rope::Succeed},
        {"kst_download_end", &Rope::Succeed},
        {"kst_download_update", &Rope::Succeed},
        {"kst_user_exists", &Rope::UserExists},
        {"kst_senduserdetails", &Rope::SendUserDetails},
        {"kst_download_start", &Rope::DownloadStart},
        {"kst_url_getdetails", &Rope::UrlDetails},
        {"kst_getserverstatus", &Rope::ServerStatus},
        {"kst_getapplicationdata", &Rope::ApplicationData},
        {"kst_getkestrunedata", &Rope::ClientData},
        {"kst_getpatchdata", &Rope::PatchData},
        {"kst_getratingdata", &Rope::RatingData},
    };
    for (const Operation &o : kOperations) {
        if (o.name == operation)
            return o.handler;
    }
    return &Rope::Unknown;
}

std::string Rope::Answer(const std::string &request)
{
    // A unique_lock, so the lock can be released before the envelope is bent, which touches only
    // the Exchange.
    std::unique_lock lock(m_mutex);
    // Every request is logged, including those answered by a fault below.
    m_requests.push_back(request);
    const ReplyFault fault = m_fault;
    if (fault == ReplyFault::NotXml)
        return "The service is not available";
    if (fault == ReplyFault::EmptyEnvelope)
        return "<kst_connect/>";

    xml::Document in;
    if (!in.LoadXml(request))
        return "<kst_connect><kst_error><event type=\"1\"><description>Bad request</description></event>"
               "</kst_error></kst_connect>";
    Exchange exchange;
    exchange.query = in.DocumentElement();
    exchange.name = exchange.query.NodeName();
    exchange.fault = fault;
    exchange.reply = exchange.out.CreateElement(exchange.name);
    exchange.out.SetDocumentElement(exchange.reply);
    (this->*HandlerFor(exchange.name))(exchange);
    Wrap(exchange);
    lock.unlock();

    const std::string &name = exchange.name;
    const xml::Node &reply = exchange.reply;
    std::string element = reply.Xml();
    // WrongReplyElement answers a logout as a login and anything else as a logout; UpperCaseReply
    // turns "kst_user_login" into "KST_USER_LOGIN". Attributes and children are copied across.
    if (fault == ReplyFault::WrongReplyElement || fault == ReplyFault::UpperCaseReply) {
        const std::string other = fault == ReplyFault::UpperCaseReply ? Upper(name)
                                  : name == "kst_user_logout"          ? "kst_user_login"
                                                                       : "kst_user_logout";
        xml::Document renamed;
        xml::Node copy = renamed.CreateElement(other);
        renamed.SetDocumentElement(copy);
        for (const auto &[key, value] : reply.Attributes())
            copy.SetAttribute(key, value);
        for (const xml::Node &child : reply.ChildNodes())
            copy.AppendChild(renamed.ImportNode(child, true));
        element = copy.Xml();
    }
    const std::string root = fault == ReplyFault::WrongRoot ? "kst_other" : "kst_connect";
    return "<" + root + ">" + element + "</" + root + ">";
}

// Puts the payload of a data reply into the reply element, as the flags say it travels.
void Rope::Wrap(Exchange &x) const
{
    if (!x.payload) {
        // With no payload, the Event fault adds its event to the reply element itself.
        if (x.fault == ReplyFault::Event)
            x.AddEvent(x.out, x.reply, "1", "Server failure");
        return;
    }
    xml::Document &payload = *x.payload;
    // Unless the test set flags, ignore_data is "0" and the payload is both compressed and
    // encrypted when the handler asked for encoding, otherwise neither.
    const PayloadFlags flags = m_flags.value_or(PayloadFlags{"0", x.encodedByDefault, x.encodedByDefault});
    if (x.fault == ReplyFault::Event)
        x.AddEvent(payload, payload.DocumentElement(), "1", "Data failure");
    x.reply.SetAttribute("ignore_data", flags.ignoreData);
    x.reply.SetAttribute("compressed", flags.compressed ? "1" : "0");
    x.reply.SetAttribute("encrypted", flags.encrypted ? "1" : "0");
    if (!flags.compressed && !flags.encrypted) {
        // Unencoded, the payload's root becomes a child element of the reply.
        x.reply.AppendChild(x.out.ImportNode(payload.DocumentElement(), true));
        return;
    }
    // Encoded, the root's markup is compressed, then encrypted, then base64 encoded, and sent as
    // the reply's text.
    std::string text = payload.DocumentElement().Xml();
    if (flags.compressed)
        text = codec::Compressor().Compress(text);
    if (flags.encrypted)
        text = codec::Encryptor(m_keys).Encrypt(text);
    text = codec::Encoder().Base64Encode(text);
    if (x.fault == ReplyFault::UndecodablePayload)
        text = "%%% not base64 %%%";
    x.reply.AppendChild(x.out.CreateTextNode(text));
}

void Rope::Login(Exchange &x)
{
    // The password must match exactly; an unknown user or a wrong password gets session "0" and
    // status "1", a known one the next session number and status "4".
    const auto user = m_users.find(x.Arg("username"));
    const bool known = user != m_users.end() && user->second == x.Arg("password");
    x.SetNumber("session_id", known ? std::to_string(m_nextSession++) : "0");
    xml::Node event = x.reply.AppendChild(x.out.CreateElement("userevent"));
    event.SetAttribute("status", known ? "4" : "1");
    event.AppendChild(x.out.CreateElement("description"))
        .SetText(known ? "Welcome back" : "The username or password is wrong");
}

void Rope::Succeed(Exchange &x) { x.SetNumber("success", "1"); }

void Rope::UserExists(Exchange &x) { x.SetNumber("exists", m_users.contains(x.Arg("username")) ? "1" : "0"); }

void Rope::SendUserDetails(Exchange &x) { x.SetNumber("success", m_users.contains(x.Arg("username")) ? "1" : "0"); }

// The address of a link the service knows: the tests' own, link 7, and the links of the sample
// patch entries (an application's notes page "{id}0", its update's file "{id}2"); empty for any other.
std::string Rope::LinkAddress(const std::string &id) const
{
    // The tests' own links come first and can override link 7.
    for (const auto &[known, url] : m_links)
        if (id == std::to_string(known))
            return url;
    const std::string base = m_scheme + "://" + m_selfDomain;
    if (id == std::to_string(kKnownLink))
        return base + "/files/patch-7.exe";
    // For "120" the application is "12" and the notes page is returned; "122" gives
    // "/files/patch-12.exe", "121" nothing; one-digit identifiers and those starting with "0" or
    // "-" are refused.
    if (!IsNumber(id) || id.size() < 2 || id.front() == '-' || id.front() == '0')
        return {};
    const std::string app = id.substr(0, id.size() - 1);
    if (id.back() == '0')
        return base + "/minisite/files.asp";
    if (id.back() == '2')
        return base + "/files/patch-" + app + ".exe";
    return {};
}

void Rope::DownloadStart(Exchange &x)
{
    // A download number is handed out only for a link LinkAddress knows.
    if (!LinkAddress(x.Arg("url_id")).empty()) {
        x.SetNumber("download_id", std::to_string(m_nextDownload++));
        return;
    }
    x.reply.SetAttribute("download_id", "0");
    x.reply.AppendChild(x.out.CreateElement("message")).SetText("The requested file is not available");
}

void Rope::UrlDetails(Exchange &x)
{
    const std::string url = LinkAddress(x.Arg("url_id"));
    if (url.empty()) {
        x.reply.AppendChild(x.out.CreateElement("message")).SetText("The link is not known");
        return;
    }
    xml::Node link = x.reply.AppendChild(x.out.CreateElement("l"));
    link.SetAttribute("l_id", x.Arg("url_id"));
    link.SetAttribute("l_link", url);
}

void Rope::ServerStatus(Exchange &x)
{
    // Without a list from the test, one row names this server's own domain for both HTTP and
    // HTTPS.
    const std::vector<ServerRow> rows =
        m_rows.value_or(std::vector<ServerRow>{{m_selfDomain, m_selfDomain, "kestrune.test", "True", "True"}});
    for (const ServerRow &row : rows) {
        xml::Node s = x.reply.AppendChild(x.out.CreateElement("s"));
        s.SetAttribute("s_http_domain", row.httpDomain);
        s.SetAttribute("s_https_domain", row.httpsDomain);
        s.SetAttribute("s_email_domain", row.emailDomain);
        s.SetAttribute("s_soap", row.soap);
        s.SetAttribute("s_online", row.online);
    }
}

void Rope::ApplicationData(Exchange &x)
{
    // The test's document, or the sample, is sent only when the client asks for the data itself.
    if (OfferPayload(x, m_applicationData ? *m_applicationData : TestServer::SampleApplicationData()))
        return;
    // The client fetches the data file itself.
    x.reply.SetAttribute("ignore_data", "1");
    // The fetch address and the encryption and compression flags match what DataFile builds.
    x.reply.SetAttribute("created", m_created.empty() ? "2026-03-01 10:00:00" : m_created);
    x.reply.SetAttribute("url", "/data/appdata.ks");
    x.reply.SetAttribute("encrypted", m_dataFileEncrypted ? "1" : "0");
    x.reply.SetAttribute("compressed", m_dataFileCompressed ? "1" : "0");
}

void Rope::ClientData(Exchange &x)
{
    if (OfferPayload(x, m_clientData.value_or(TestServer::ClientData())))
        return;
    x.reply.SetAttribute("ignore_data", "1");
    x.reply.SetAttribute("created", "2026-03-01 10:00:00");
}

void Rope::PatchData(Exchange &x)
{
    // A whole document from the test comes first; without one, the sample entries or the test's
    // entries are listed for each identifier asked for.
    if (m_patchData) {
        x.payload.emplace();
        x.payload->LoadXml(*m_patchData);
        return;
    }
    if (!m_patchEntries) {
        AddEntries(x, "update_data", "patchentry.xml");
        return;
    }
    std::string entries = "<update_data>";
    for (const std::string &id : Split(x.Arg("app_list"))) {
        // Identifiers with no entry are skipped, and one asked for twice is listed twice.
        if (const auto entry = m_patchEntries->find(id); entry != m_patchEntries->end())
            entries += entry->second;
    }
    x.payload.emplace();
    x.payload->LoadXml(entries + "</update_data>");
}

void Rope::RatingData(Exchange &x) { AddEntries(x, "rating_data", "ratingentry.xml"); }

void Rope::Unknown(Exchange &x) { x.AddEvent(x.out, x.reply, "1", "Unknown request " + x.name); }

} // namespace testserver::detail
