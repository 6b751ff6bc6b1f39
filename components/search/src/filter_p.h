// The state and private procedures of a Filter object.
#pragma once

#include "brcLocator/filter.h"

#include "eventhandler_p.h"
#include "jobframe_p.h"

#include "xml/xml.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace brcLocator {

class Filter::Private {
public:
    explicit Private(FilterEvents *events) : m_events(events) {}

    void RankMatches(int16_t options); // the job
    bool RankVersion(xml::Node candidate);
    bool PreserveAppData(xml::Node application, const std::string &appId, const std::string &versionId,
                         const std::string &computerKey, const std::string &mediaKey, const std::string &folderKey,
                         const std::string &updateAll);

    void RaiseStatusUpdate();
    // The previous entries by computer, drive, folder and application keys; the first in document
    // order wins.
    void IndexPrevious();

    LoggerScope m_scope; // first: ends after everything that may still report
    FilterEvents *m_events = nullptr;
    xml::Document m_matches;
    xml::Document m_previous;
    std::unordered_map<std::string, xml::Node> m_previousApps;
    int32_t m_total = 0;
    int32_t m_matchCount = 0;
    int16_t m_filterOptions = 63;

    JobFrame m_frame{"Filter"}; // last: its timer goes first
};

// v_act / v_max with "." whatever the locale; "0" when v_max is 0 (nothing of weight to find).
std::string VersionWeight(int32_t achieved, int32_t possible);

} // namespace brcLocator
