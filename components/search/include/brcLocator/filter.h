// brcLocator.Filter: decides which version each installation is. It takes a Compare result (the
// candidate versions of every installation) and the previous installed data of the same kind,
// ranks each candidate (v_weight = v_act / v_max), prunes the candidates by the rules that
// FilterOptions selects, labels each installation with its version (or "N/A", "Unknown Version",
// "Multiple Matches"), and carries the user's flags (a_manage, a_update_q, a_dupes_q) and the
// previous version over from the previous data. The result is the Compare result changed in place.
//
// One object runs one job at a time, inline (ProcessInline) or from a 50 ms one-shot timer on the
// thread's message loop, as Search and Compare do. No error leaves the object.
#pragma once

#include "brcLocator/jobstatus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brcLocator {

// Bits of FilterOptions, one per pruning rule, applied in this order. Bits 64 and above are ignored.
// Plain values (brcFilterOptions::LowWeights | brcFilterOptions::FlagUnknowns) under the set's name.
struct brcFilterOptions {
    enum : int16_t {
        None = 0,
        LowWeights = 1,       // drop candidates whose weight is below the best
        MissingFiles = 2,     // drop candidates missing more files than the best
        LowFileCount = 4,     // drop candidates of versions with fewer files than the largest
        DuplicateMatches = 8, // keep only the first of several equal candidates, relabelled
        FlagUnknowns = 16,    // relabel candidates that are not fully matched "Unknown Version"
        FlagUnmanaged = 32,   // propose a_manage "0" for an installation with an incomplete candidate
    };
};

// The listener of a Filter object, called synchronously on the job's thread, only when the job
// does not run inline. Each event is followed by one pass over the thread's pending messages.
class FilterEvents {
public:
    virtual ~FilterEvents() = default;
    // Once when the job begins (Processing, the whole matches document as loaded) and once at its
    // end (Complete or Cancelled, the document as the job left it).
    virtual void StatusUpdate(JobStatus status, int32_t totalMatches, int32_t matchCount, const std::string &matchXml);
    // For every installation that keeps a candidate, with the count including it.
    virtual void FilterUpdate(const std::string &appName, int32_t totalMatches, int32_t matchCount);
};

class Filter {
public:
    explicit Filter(FilterEvents *events = nullptr);
    ~Filter();
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    void SetEvents(FilterEvents *events);

    // A let of true also turns EnableFeedback off.
    bool ProcessInline() const;
    void SetProcessInline(bool processInline);
    // Stored and returned only: the events and yields depend on ProcessInline alone.
    bool EnableFeedback() const;
    void SetEnableFeedback(bool enableFeedback);
    // The rules the job applies (bits of brcFilterOptions); 63 by default. Read when the job starts
    // running, so a change between Start and the timer's tick counts.
    int16_t FilterOptions() const;
    void SetFilterOptions(int16_t options);

    JobStatus Status() const;

    // matchesXml: a Compare result; installedXml: the previous installed data (a bare root such as
    // "<installed_apps/>" when there is none). filterOptions is accepted and not used: the job
    // applies FilterOptions. Returns the result root's text inline, else "" (also when refused
    // while a job is pending or running).
    std::string Start(const std::string &matchesXml, const std::string &installedXml, int16_t filterOptions = 255);
    // Asks a running job to stop after the installation in hand; the final StatusUpdate carries
    // Cancelled and the partly filtered document.
    void Cancel();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace brcLocator
