#include "filter_p.h"

#include "basfilter_p.h"
#include "numbers_p.h"
#include "xmlwalk_p.h"

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Filter";

// The attribute, or a reported failure when the element lacks it.
std::string Required(const xml::Node &element, std::string_view name, std::string_view procedure)
{
    const auto value = element.GetAttribute(name);
    if (!value)
        throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, procedure),
                         "The element '" + element.NodeName() + "' has no attribute '" + std::string(name) + "'");
    return *value;
}

std::string PathKey(const std::string &computer, const std::string &media, const std::string &folder,
                    const std::string &app)
{
    return computer + '\n' + media + '\n' + folder + '\n' + app;
}

} // namespace

void FilterEvents::StatusUpdate(JobStatus, int32_t, int32_t, const std::string &) {}
void FilterEvents::FilterUpdate(const std::string &, int32_t, int32_t) {}

std::string VersionWeight(int32_t achieved, int32_t possible)
{
    if (possible == 0)
        return "0";
    return FormatDecimal(static_cast<double>(achieved) / static_cast<double>(possible));
}

void Filter::Private::RaiseStatusUpdate()
{
    Procedure proc(Module, "RankMatches");
    std::string text;
    proc.Run([&] { text = m_matches.Xml(); });
    if (m_events)
        proc.Run([&] { m_events->StatusUpdate(m_frame.Status(), m_total, m_matchCount, text); });
    JobFrame::YieldAfterEvent();
}

void Filter::Private::IndexPrevious()
{
    m_previousApps.clear();
    Procedure proc(Module, "PreserveAppData");
    const xml::Node root = m_previous.DocumentElement();
    if (!root)
        return;
    xml::NodeList computers;
    proc.Run([&] { computers = root.SelectNodes("//c"); });
    for (const xml::Node &c : computers)
        for (const xml::Node &m : ChildElements(c, "m"))
            for (const xml::Node &d : ChildElements(m, "d"))
                for (const xml::Node &a : ChildElements(d, "a")) {
                    const auto id = a.GetAttribute("a_id");
                    const auto cName = c.GetAttribute("c_name");
                    const auto mName = m.GetAttribute("m_name");
                    const auto dName = d.GetAttribute("d_name");
                    if (id && cName && mName && dName)
                        m_previousApps.try_emplace(PathKey(*cName, *mName, *dName, *id), a);
                }
}

void Filter::Private::RankMatches(int16_t options)
{
    Procedure proc(Module, "RankMatches");
    m_frame.BeginProcessing();
    const xml::Node root = m_matches.DocumentElement();
    proc.Run([&] { m_total = static_cast<int32_t>(root.SelectNodes("//a").size()); });
    if (!m_frame.ProcessInline())
        RaiseStatusUpdate();
    IndexPrevious();

    std::string updateAll;
    proc.Run([&] { updateAll = Required(root, "update_q_all", "RankMatches"); });
    bool stop = false;
    for (const xml::Node &c : ChildElements(root, "c")) {
        const std::string computerKey = AttributeText(c, "c_name");
        for (const xml::Node &m : ChildElements(c, "m")) {
            const std::string mediaKey = AttributeText(m, "m_name");
            for (const xml::Node &d : ChildElements(m, "d")) {
                const std::string folderKey = AttributeText(d, "d_name");
                for (xml::Node a : ChildElements(d, "a")) {
                    const std::string appId = AttributeText(a, "a_id");
                    for (const xml::Node &v : ChildElements(a, "v"))
                        RankVersion(v);
                    std::string versionId;
                    proc.Run([&] { versionId = FilterVersions(a, options); });
                    if (!ChildElements(a, "v").empty()) {
                        ++m_matchCount;
                        if (!m_frame.ProcessInline()) {
                            std::string name;
                            if (proc.Run([&] { name = Required(a, "a_name", "RankMatches"); }) && m_events)
                                proc.Run([&] { m_events->FilterUpdate(name, m_total, m_matchCount); });
                            JobFrame::YieldAfterEvent();
                        }
                    }
                    PreserveAppData(a, appId, versionId, computerKey, mediaKey, folderKey, updateAll);
                    if ((stop = m_frame.Cancelled()))
                        break;
                }
                if (stop)
                    break;
            }
            if (stop)
                break;
        }
        if (stop)
            break;
    }
    m_frame.Finish();
    if (!m_frame.ProcessInline())
        RaiseStatusUpdate();
}

bool Filter::Private::RankVersion(xml::Node candidate)
{
    Procedure proc(Module, "RankVersion");
    const std::string source = com::Source(ProjectName, Module, "RankVersion");
    // A candidate whose measures cannot be read weighs 0, whatever the candidate before it weighed.
    int32_t achieved = 0;
    int32_t possible = 0;
    const bool read = proc.Run([&] { achieved = ReadLong(AttributeText(candidate, "v_act"), "v_act", source); },
                               [&] { possible = ReadLong(AttributeText(candidate, "v_max"), "v_max", source); });
    proc.Run([&] { candidate.SetAttribute("v_weight", read ? VersionWeight(achieved, possible) : "0"); });
    return true;
}

bool Filter::Private::PreserveAppData(xml::Node application, const std::string &appId, const std::string &versionId,
                                      const std::string &computerKey, const std::string &mediaKey,
                                      const std::string &folderKey, const std::string &updateAll)
{
    Procedure proc(Module, "PreserveAppData");
    std::string manage = "1";
    std::string updateQuestion = updateAll;
    std::string dupesQuestion = "1";
    std::string previousId, previousName, previousSeq;

    const auto it = m_previousApps.find(PathKey(computerKey, mediaKey, folderKey, appId));
    if (it != m_previousApps.end()) {
        const xml::Node &previous = it->second;
        manage.clear();
        updateQuestion.clear();
        dupesQuestion.clear();
        proc.Run([&] { manage = Required(previous, "a_manage", "PreserveAppData"); },
                 [&] { updateQuestion = Required(previous, "a_update_q", "PreserveAppData"); },
                 [&] { dupesQuestion = Required(previous, "a_dupes_q", "PreserveAppData"); },
                 [&] { previousId = Required(previous, "v_id", "PreserveAppData"); },
                 [&] { previousName = Required(previous, "v_name", "PreserveAppData"); },
                 [&] { previousSeq = Required(previous, "v_seq", "PreserveAppData"); });
        if (previousId != versionId)
            proc.Run([&] {
                for (xml::Node v : ChildElements(previous, "v"))
                    if (AttributeText(v, "v_id") == previousId && AttributeText(v, "v_status") == "current") {
                        v.SetAttribute("v_status", "previous");
                        application.AppendChild(v);
                        break;
                    }
            });
    }

    proc.Run([&] { application.SetAttribute("a_manage", manage); },
             [&] {
                 application.SetAttribute("a_update_q",
                                          versionId == "-1" && previousId != "-1" ? "1" : updateQuestion);
             },
             [&] { application.SetAttribute("a_dupes_q", dupesQuestion); },
             [&] { application.SetAttribute("a_previous_v_id", previousId); },
             [&] { application.SetAttribute("a_previous_v_name", previousName); },
             [&] { application.SetAttribute("a_previous_v_seq", previousSeq); });
    return true;
}

Filter::Filter(FilterEvents *events) : d(std::make_unique<Private>(events)) {}
Filter::~Filter() = default;

void Filter::SetEvents(FilterEvents *events) { d->m_events = events; }
bool Filter::ProcessInline() const { return d->m_frame.ProcessInline(); }
void Filter::SetProcessInline(bool processInline) { d->m_frame.SetProcessInline(processInline); }
bool Filter::EnableFeedback() const { return d->m_frame.EnableFeedback(); }
void Filter::SetEnableFeedback(bool enableFeedback) { d->m_frame.SetEnableFeedback(enableFeedback); }
int16_t Filter::FilterOptions() const { return d->m_filterOptions; }
void Filter::SetFilterOptions(int16_t options) { d->m_filterOptions = options; }
JobStatus Filter::Status() const { return d->m_frame.Status(); }

std::string Filter::Start(const std::string &matchesXml, const std::string &installedXml, int16_t)
{
    Private &p = *d;
    if (!p.m_frame.Admit())
        return "";
    Procedure proc(Module, "Start");
    p.m_matches = xml::Document();
    p.m_previous = xml::Document();
    p.m_previousApps.clear();
    proc.Run([&] {
        if (!p.m_matches.LoadXml(matchesXml))
            throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "Start"),
                             "The matches could not be read: " + p.m_matches.ParseError());
    });
    proc.Run([&] {
        if (!p.m_previous.LoadXml(installedXml))
            throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "Start"),
                             "The installed data could not be read: " + p.m_previous.ParseError());
    });
    p.m_total = p.m_matchCount = 0;

    p.m_frame.Launch([&p] { p.RankMatches(p.m_filterOptions); });
    if (!p.m_frame.ProcessInline())
        return "";
    std::string result;
    proc.Run([&] {
        if (const xml::Node root = p.m_matches.DocumentElement())
            result = root.Xml();
    });
    return result;
}

void Filter::Cancel() { d->m_frame.Cancel(); }

} // namespace brcLocator
