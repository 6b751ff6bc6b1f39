// The service behind `Connect`: decodes a request element, answers it from the sample data and
// wraps the reply in its envelope, spoilt as the test asked.
#pragma once

#include "testserver/testserver.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace xml {
class Document;
class Node;
}

namespace testserver::detail {

class Rope {
public:
    Rope(std::shared_ptr<codec::KeySource> keys, std::string selfDomain, std::string scheme);

    std::string Connect(std::string_view text);
    // The application data file as a data update downloads it: compressed, then encrypted.
    std::shared_ptr<const std::string> DataFile() const;

    void SetReplyFault(ReplyFault fault);
    ReplyFault CurrentFault() const;
    void SetPayloadFlags(std::optional<PayloadFlags> flags);
    void SetEncryptReplies(bool on);
    void AddUser(const std::string &username, const std::string &password);
    void SetServerList(std::vector<ServerRow> rows);
    void SetClientData(std::optional<std::string> document);
    void SetPatchData(std::optional<std::string> document);
    // Entries by a_id, each the markup of its `a`.
    void SetPatchEntries(std::optional<std::map<std::string, std::string>> entries);
    // The document and the date its header announces.
    void SetApplicationData(std::optional<std::string> document, std::string created);
    // How the data file is packed, and its header says so.
    void SetDataFileFlags(bool encrypted, bool compressed);
    void AddLink(int id, std::string url);
    std::vector<std::string> Requests() const;

    // One call being answered: the request element, the reply element and, for data replies,
    // the payload document that Wrap puts into it.
    struct Exchange;
    // Answers one operation; called with the mutex held.
    using Handler = void (Rope::*)(Exchange &);

private:
    std::string Answer(const std::string &request);
    static Handler HandlerFor(std::string_view operation);
    void Wrap(Exchange &exchange) const;

    void Login(Exchange &exchange);
    void Succeed(Exchange &exchange);
    void UserExists(Exchange &exchange);
    void SendUserDetails(Exchange &exchange);
    void DownloadStart(Exchange &exchange);
    void UrlDetails(Exchange &exchange);
    void ServerStatus(Exchange &exchange);
    void ApplicationData(Exchange &exchange);
    void ClientData(Exchange &exchange);
    void PatchData(Exchange &exchange);
    void RatingData(Exchange &exchange);
    void Unknown(Exchange &exchange);
    std::string LinkAddress(const std::string &id) const;

    std::shared_ptr<codec::KeySource> m_keys;
    std::string m_selfDomain;
    std::string m_scheme;
    mutable std::mutex m_mutex;
    ReplyFault m_fault = ReplyFault::None;
    std::optional<PayloadFlags> m_flags;
    bool m_encryptReplies = false;
    std::map<std::string, std::string> m_users;
    std::optional<std::vector<ServerRow>> m_rows;
    std::vector<std::string> m_requests;
    std::optional<std::string> m_clientData;
    std::optional<std::string> m_patchData;
    std::optional<std::map<std::string, std::string>> m_patchEntries;
    std::shared_ptr<const std::string> m_applicationData; // null: the sample
    std::string m_created;
    mutable std::shared_ptr<const std::string> m_dataFile; // packed once, when first asked for
    bool m_dataFileEncrypted = true;
    bool m_dataFileCompressed = true;
    std::map<int, std::string> m_links;
    int m_nextSession = 1001;
    int m_nextDownload = 501;
};

} // namespace testserver::detail
