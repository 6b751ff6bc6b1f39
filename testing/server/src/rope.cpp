#include "rope_p.h"

#include "codec/codec.h"
#include "codec/keysource.h"
#include "com/error.h"
#include "xml/xml.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace testserver {

std::string TestServer::SampleApplicationData()
{
    return "<kst_applicationdata created=\"2026-03-01 10:00:00\">"
           "<a a_id=\"1\" a_name=\"Kestrune\" a_cat=\"0\" a_type=\"1\" a_e_type=\"1\" a_parent=\"0\">"
           "<v v_id=\"11\" v_name=\"1.0.0\" v_seq=\"1\" v_cid=\"0\">"
           "<f f_id=\"111\" f_name=\"kestrune\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\">"
           "<p p_type=\"2\" p_weight=\"5\" p_value=\"1024\"/></f></v></a>"
           "<a a_id=\"2\" a_name=\"Harbour Siege\" a_cat=\"3\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">"
           "<v v_id=\"21\" v_name=\"1.0\" v_seq=\"1\" v_cid=\"0\">"
           "<f f_id=\"211\" f_name=\"siege.exe\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\">"
           "<p p_type=\"2\" p_weight=\"5\" p_value=\"4096\"/></f></v>"
           "<v v_id=\"22\" v_name=\"1.1\" v_seq=\"2\" v_cid=\"0\">"
           "<f f_id=\"221\" f_name=\"siege.exe\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\">"
           "<p p_type=\"2\" p_weight=\"5\" p_value=\"4608\"/></f></v></a>"
           "<a a_id=\"5\" a_name=\"Lumen Display Driver\" a_cat=\"0\" a_type=\"5\" a_e_type=\"1\" a_parent=\"0\">"
           "<v v_id=\"51\" v_name=\"6.14.10.6444\" v_seq=\"1\" v_cid=\"0\">"
           "<f f_id=\"511\" f_name=\"lumdisp.dll\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\">"
           "<p p_type=\"3\" p_weight=\"5\" p_value=\"6.14.10.6444\"/></f></v>"
           "<v v_id=\"52\" v_name=\"6.14.10.7000\" v_seq=\"2\" v_cid=\"0\">"
           "<f f_id=\"521\" f_name=\"lumdisp.dll\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\">"
           "<p p_type=\"3\" p_weight=\"5\" p_value=\"6.14.10.7000\"/></f></v></a>"
           "</kst_applicationdata>";
}

std::string TestServer::ClientData()
{
    return "<kst_kestrunedata created=\"2026-03-01 10:00:00\">"
           "<a a_id=\"1\" a_name=\"Kestrune\" a_cat=\"0\" a_type=\"1\" a_e_type=\"1\" a_parent=\"0\">"
           "<v v_id=\"11\" v_name=\"" KESTRUNE_VERSION "\" v_seq=\"1\" v_superceded=\"2099-12-31 00:00:00\">"
           "<f f_id=\"111\" f_name=\"kestrune\" f_relpath=\"\" f_fullpath=\"\" f_weight=\"10\">"
           "<p p_type=\"3\" p_weight=\"5\" p_value=\"" KESTRUNE_VERSION "\"/></f></v></a>"
           "</kst_kestrunedata>";
}

} // namespace testserver

namespace testserver::detail {

namespace {

constexpr int kKnownLink = 7;

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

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
    return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), value).ptr == text.data() + text.size();
}

// The payload of a data reply, before it is wrapped.
struct Data {
    xml::Document document;
    bool flagged = false; // the reply element tells how the payload travels
};

} // namespace

Rope::Rope(std::shared_ptr<codec::KeySource> keys, std::string selfDomain, std::string scheme)
    : m_keys(keys ? std::move(keys) : codec::RegistryKeySource()), m_selfDomain(std::move(selfDomain)),
      m_scheme(std::move(scheme))
{
}

std::string Rope::DataFile() const
{
    const codec::Encryptor encryptor(m_keys);
    return encryptor.Encrypt(codec::Compressor().Compress(TestServer::SampleApplicationData()));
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

std::string Rope::Answer(const std::string &request)
{
    std::unique_lock lock(m_mutex);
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
    const xml::Node query = in.DocumentElement();
    const std::string name = query.NodeName();
    auto arg = [&](std::string_view attribute) { return query.GetAttribute(attribute).value_or(""); };

    xml::Document out;
    xml::Node reply = out.CreateElement(name);
    out.SetDocumentElement(reply);
    std::optional<Data> data;
    const std::string bad = "abc";

    if (name == "kst_user_login") {
        const auto user = m_users.find(arg("username"));
        if (user != m_users.end() && user->second == arg("password")) {
            reply.SetAttribute("session_id", fault == ReplyFault::NonNumeric ? bad : std::to_string(m_nextSession++));
            xml::Node event = reply.AppendChild(out.CreateElement("userevent"));
            event.SetAttribute("status", "4");
            event.AppendChild(out.CreateElement("description")).SetText("Welcome back");
        } else {
            reply.SetAttribute("session_id", fault == ReplyFault::NonNumeric ? bad : "0");
            xml::Node event = reply.AppendChild(out.CreateElement("userevent"));
            event.SetAttribute("status", "1");
            event.AppendChild(out.CreateElement("description")).SetText("The username or password is wrong");
        }
    } else if (name == "kst_user_logout" || name == "kst_download_end" || name == "kst_download_update") {
        reply.SetAttribute("success", fault == ReplyFault::NonNumeric ? bad : "1");
    } else if (name == "kst_user_exists") {
        const bool exists = m_users.contains(arg("username"));
        reply.SetAttribute("exists", fault == ReplyFault::NonNumeric ? bad : exists ? "1" : "0");
    } else if (name == "kst_senduserdetails") {
        const bool exists = m_users.contains(arg("username"));
        reply.SetAttribute("success", fault == ReplyFault::NonNumeric ? bad : exists ? "1" : "0");
    } else if (name == "kst_download_start") {
        if (arg("url_id") == std::to_string(kKnownLink)) {
            reply.SetAttribute("download_id", fault == ReplyFault::NonNumeric ? bad : std::to_string(m_nextDownload++));
        } else {
            reply.SetAttribute("download_id", "0");
            reply.AppendChild(out.CreateElement("message")).SetText("The requested file is not available");
        }
    } else if (name == "kst_url_getdetails") {
        const auto extra = std::find_if(m_links.begin(), m_links.end(),
                                        [&](const auto &entry) { return arg("url_id") == std::to_string(entry.first); });
        if (extra != m_links.end()) {
            xml::Node link = reply.AppendChild(out.CreateElement("l"));
            link.SetAttribute("l_id", std::to_string(extra->first));
            link.SetAttribute("l_link", extra->second);
        } else if (arg("url_id") == std::to_string(kKnownLink)) {
            xml::Node link = reply.AppendChild(out.CreateElement("l"));
            link.SetAttribute("l_id", std::to_string(kKnownLink));
            link.SetAttribute("l_link", m_scheme + "://" + m_selfDomain + "/files/patch-7.exe");
        } else {
            reply.AppendChild(out.CreateElement("message")).SetText("The link is not known");
        }
    } else if (name == "kst_getserverstatus") {
        const std::vector<ServerRow> rows =
            m_rows.value_or(std::vector<ServerRow>{{m_selfDomain, m_selfDomain, "kestrune.test", "True", "True"}});
        for (const ServerRow &row : rows) {
            xml::Node s = reply.AppendChild(out.CreateElement("s"));
            s.SetAttribute("s_http_domain", row.httpDomain);
            s.SetAttribute("s_https_domain", row.httpsDomain);
            s.SetAttribute("s_email_domain", row.emailDomain);
            s.SetAttribute("s_soap", row.soap);
            s.SetAttribute("s_online", row.online);
        }
    } else if (name == "kst_getapplicationdata" || name == "kst_getkestrunedata") {
        if (arg("ignore_data") == "0") {
            Data d;
            d.flagged = true;
            if (name == "kst_getapplicationdata") {
                d.document.LoadXml(TestServer::SampleApplicationData());
            } else {
                d.document.LoadXml(m_clientData.value_or(TestServer::ClientData()));
            }
            data = std::move(d);
        } else if (name == "kst_getapplicationdata") {
            reply.SetAttribute("ignore_data", "1");
            reply.SetAttribute("created", "2026-03-01 10:00:00");
            reply.SetAttribute("url", "/data/appdata.ks");
            reply.SetAttribute("encrypted", "1");
            reply.SetAttribute("compressed", "1");
        } else {
            reply.SetAttribute("ignore_data", "1");
            reply.SetAttribute("created", "2026-03-01 10:00:00");
        }
    } else if (name == "kst_getpatchdata" || name == "kst_getratingdata") {
        Data d;
        const bool patches = name == "kst_getpatchdata";
        if (patches && m_patchData) {
            d.document.LoadXml(*m_patchData);
            data = std::move(d);
        } else {
        xml::Node root = d.document.CreateElement(patches ? "update_data" : "rating_data");
        d.document.SetDocumentElement(root);
        for (const std::string &id : Split(arg("app_list"))) {
            if (!IsNumber(id))
                continue;
            if (patches) {
                xml::Node a = root.AppendChild(d.document.CreateElement("a"));
                a.SetAttribute("a_id", id);
                xml::Node l = a.AppendChild(d.document.CreateElement("l"));
                l.SetAttribute("l_id", id + "0");
                l.SetAttribute("l_name", "Patch for " + id);
                l.SetAttribute("l_link", "/files/patch-" + id + ".exe");
                xml::Node u = a.AppendChild(d.document.CreateElement("u"));
                u.SetAttribute("u_id", id + "1");
                u.SetAttribute("u_start_seq", "1");
                u.SetAttribute("u_end_seq", "2");
                u.SetAttribute("u_filesize", "2048");
            } else {
                xml::Node r = root.AppendChild(d.document.CreateElement("r"));
                r.SetAttribute("r_id", id);
                r.SetAttribute("r_max_score", "10");
                xml::Node rs = r.AppendChild(d.document.CreateElement("rs"));
                rs.SetAttribute("a_id", id);
                rs.SetAttribute("v_seq", "1");
                rs.SetAttribute("rs_score", "7");
            }
        }
        data = std::move(d);
        }
    } else {
        xml::Node event = reply.AppendChild(out.CreateElement("event"));
        event.SetAttribute("type", "1");
        event.AppendChild(out.CreateElement("description")).SetText("Unknown request " + name);
    }

    if (data) {
        const bool defaultEncoded = name == "kst_getapplicationdata" || name == "kst_getkestrunedata";
        const PayloadFlags flags = m_flags.value_or(PayloadFlags{"0", defaultEncoded, defaultEncoded});
        if (fault == ReplyFault::Event) {
            xml::Node event = data->document.DocumentElement().AppendChild(data->document.CreateElement("event"));
            event.SetAttribute("type", "1");
            event.AppendChild(data->document.CreateElement("description")).SetText("Data failure");
        }
        reply.SetAttribute("ignore_data", flags.ignoreData);
        reply.SetAttribute("compressed", flags.compressed ? "1" : "0");
        reply.SetAttribute("encrypted", flags.encrypted ? "1" : "0");
        if (flags.compressed || flags.encrypted) {
            std::string payload = data->document.DocumentElement().Xml();
            if (flags.compressed)
                payload = codec::Compressor().Compress(payload);
            if (flags.encrypted)
                payload = codec::Encryptor(m_keys).Encrypt(payload);
            payload = codec::Encoder().Base64Encode(payload);
            if (fault == ReplyFault::UndecodablePayload)
                payload = "%%% not base64 %%%";
            reply.AppendChild(out.CreateTextNode(payload));
        } else {
            reply.AppendChild(out.ImportNode(data->document.DocumentElement(), true));
        }
    } else if (fault == ReplyFault::Event) {
        xml::Node event = reply.AppendChild(out.CreateElement("event"));
        event.SetAttribute("type", "1");
        event.AppendChild(out.CreateElement("description")).SetText("Server failure");
    }
    lock.unlock();

    std::string element = reply.Xml();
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

} // namespace testserver::detail
