// Files served with byte ranges, from memory or from a folder, answering as the switches say:
// ranges, validators, and the faults a resumable download must survive.
#pragma once

#include "testserver/testserver.h"
#include "switches_p.h"

#include <filesystem>
#include <map>
#include <memory>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace testserver::detail {

struct Content;

class Downloads {
public:
    explicit Downloads(Switches &switches) : m_switches(switches) {}

    // Serving another content at a path is a new version of that file.
    void AddFile(const std::string &path, std::string content);
    // A file whose content never changes, so it has no version to tell (the web pages), served as
    // `type`.
    void AddFixedFile(const std::string &path, std::string content, std::string type);
    void ServeFolder(const std::filesystem::path &root);
    void SetValidators(Validators validators);
    // The size of a piece of a paced answer.
    void SetPiece(size_t bytes);

    void Handle(const httplib::Request &request, httplib::Response &response);
    // Answers with `bytes` in place of what the path names (a file made on demand).
    void Handle(const httplib::Request &request, httplib::Response &response,
                std::shared_ptr<const std::string> bytes);

private:
    std::optional<Content> Find(const std::string &path);
    std::string TypeOf(const std::string &path);
    bool Validate(const httplib::Request &request, httplib::Response &response, const Content &content,
                  std::time_t now);
    // The time an answer is dated.
    std::time_t Now();

    Switches &m_switches;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const std::string>> m_files;
    Validators m_validators = Validators::None;
    std::map<std::string, int> m_versions; // of the files in memory: how often each was served anew
    std::map<std::string, std::string> m_types; // of the fixed files; others are octet streams
    std::optional<std::filesystem::path> m_folder;
    size_t m_piece = 1;
};

} // namespace testserver::detail
