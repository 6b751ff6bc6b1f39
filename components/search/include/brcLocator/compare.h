// brcLocator.Compare: finds which versions of which applications lie in which folders, by matching
// the files of a search data document against the application data by name, folder layout and
// weighted file properties (checksum, size, file version, creation date).
//
// The result is the candidate tree of the installed data document: c / m / d / a, under each
// installation one candidate v per version whose files were found there, with v_max, v_act,
// f_max and f_act, and one f per file of the version. The result root takes the previous installed
// data's tag name and carries update_q_all, the search, refresh and compare times and, for a
// cancelled job, cancelled="1"; the job's events are its last child.
//
// One object runs one job at a time, inline (ProcessInline) or from a 50 ms one-shot timer on the
// thread's message loop, as Search does. No error leaves the object: failures become events.
#pragma once

#include "brcLocator/jobstatus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace files {
struct Environment;
}

namespace brcLocator {

// The listener of a Compare object, called synchronously on the job's thread. Each event is
// followed by one pass over the thread's pending messages.
class CompareEvents {
public:
    virtual ~CompareEvents() = default;
    // Only when not inline: once when the application loop begins (Processing) and once at the end
    // of the job (Complete or Cancelled); matchXml is the result root's text at that moment. A job
    // whose search data holds no file raises only the final one.
    virtual void StatusUpdate(JobStatus status, int32_t totalApps, int32_t appCount, int32_t matchCount,
                              const std::string &matchXml);
    // Only while EnableFeedback is on: for each examined application before it is matched
    // (matched false), and again when it was found (matched true).
    virtual void MatchUpdate(const std::string &appName, int32_t appTypeId, int32_t appCount, int32_t matchCount,
                             bool matched);
};

class Compare {
public:
    // Drives, shares and mounts as the process environment gives them.
    explicit Compare(CompareEvents *events = nullptr);
    // Drives, shares and mounts from `environment` (tests use a fixture drive and mount table).
    explicit Compare(const files::Environment &environment, CompareEvents *events = nullptr);
    ~Compare();
    Compare(const Compare &) = delete;
    Compare &operator=(const Compare &) = delete;

    void SetEvents(CompareEvents *events);

    // A let of true also turns EnableFeedback off.
    bool ProcessInline() const;
    void SetProcessInline(bool processInline);
    // While on: MatchUpdate, MatchCount and the yields between applications, versions and files.
    bool EnableFeedback() const;
    void SetEnableFeedback(bool enableFeedback);
    // Stored and returned only; "|" by default.
    const std::string &Delimiter() const;
    void SetDelimiter(const std::string &delimiter);
    // A search options document (kst_searchoptions) whose included s elements select the
    // application types, used when Start gets no search options.
    const std::string &AppTypes() const;
    void SetAppTypes(const std::string &appTypes);
    // Used when Start gets no search options: every application type of the application data.
    bool AutoAppTypes() const;
    void SetAutoAppTypes(bool autoAppTypes);

    JobStatus Status() const;
    // Applications of the included types examined by this job.
    int32_t AppCount() const;
    // Applications found by this job; counted only while EnableFeedback is on.
    int32_t MatchCount() const;

    // filesXml: the search data document; appXml: the application data; installedXml: the previous
    // installed data (a bare root such as "<installed_apps/>" when there is none); searchOptions,
    // when not empty, selects the application types for this job in place of AppTypes and
    // AutoAppTypes. Returns the result root's text inline, else "" (also when refused while a job
    // is pending or running).
    std::string Start(const std::string &filesXml, const std::string &appXml, const std::string &installedXml,
                      const std::string &searchOptions = "");
    // As above, the application data shared instead of copied: the job holds it until it ends.
    std::string Start(const std::string &filesXml, std::shared_ptr<const std::string> appXml,
                      const std::string &installedXml, const std::string &searchOptions = "");
    // Asks a running job to stop after the application in hand; it still ends with its result,
    // marked cancelled="1".
    void Cancel();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace brcLocator
