#include "candidates_p.h"

#include "data_p.h"
#include "eventhandler_p.h"
#include "numbers_p.h"
#include "xmlwalk_p.h"

#include <algorithm>
#include <climits>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Compare";

std::string KeyOf(const xml::Node &element, std::string_view attribute)
{
    return AttributeText(element, attribute);
}

// f_exists='0' && f_weight>'0': the comparison is numeric, so a weight that is no number fails it.
bool MissingFileOfWeight(const xml::Node &file)
{
    if (AttributeText(file, "f_exists") != "0")
        return false;
    const auto weight = ParseDecimal(AttributeText(file, "f_weight"));
    return weight && *weight > 0;
}

int32_t CheckedAdd(int32_t a, int32_t b, std::string_view procedure)
{
    int32_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw com::Error(6, com::Source(ProjectName, Module, procedure), "Overflow");
    return sum;
}

} // namespace

xml::Node AppendApplication(int32_t id, xml::Node folder)
{
    xml::Node element;
    Procedure proc("basData", "AppendApplication");
    proc.Run([&] { element = folder.OwnerDocument().CreateElement("a"); });
    if (!element)
        return {};
    proc.Run([&] { element.SetAttribute("a_id", std::to_string(id)); });
    proc.Run([&] { folder.AppendChild(element); });
    return element;
}

void CandidateTree::Reset(xml::Node root, const files::FileSystem *fileSystem)
{
    m_root = std::move(root);
    m_fileSystem = fileSystem;
    m_computerCounter = m_mediaCounter = m_folderCounter = 0;
    m_elements.clear();
    m_installations.clear();
}

xml::Node CandidateTree::Cached(const std::string &key, const xml::Node &parent) const
{
    const auto it = m_elements.find(key);
    if (it == m_elements.end() || !(it->second.ParentNode() == parent))
        return {};
    return it->second;
}

xml::Node CandidateTree::GetComputer(const std::string &text, const std::string &key)
{
    if (xml::Node found = Cached(key, m_root))
        return found;
    xml::Node made = AppendComputer(text, key, m_root, m_computerCounter);
    if (made)
        m_elements[key] = made;
    return made;
}

xml::Node CandidateTree::GetMedia(const std::string &text, const std::string &key, const xml::Node &computer)
{
    const std::string path = KeyOf(computer, "c_name") + '\n' + key;
    if (xml::Node found = Cached(path, computer))
        return found;
    xml::Node made = AppendMedia(text, key, computer, m_mediaCounter, m_fileSystem);
    if (made)
        m_elements[path] = made;
    return made;
}

xml::Node CandidateTree::GetFolder(const std::string &text, const std::string &key, const xml::Node &media)
{
    const std::string path = KeyOf(media.ParentNode(), "c_name") + '\n' + KeyOf(media, "m_name") + '\n' + key;
    if (xml::Node found = Cached(path, media))
        return found;
    xml::Node made = AppendFolder(text, key, media, m_folderCounter);
    if (made)
        m_elements[path] = made;
    return made;
}

xml::Node CandidateTree::GetApplication(int32_t id, const xml::Node &folder)
{
    const xml::Node media = folder.ParentNode();
    const std::string idText = std::to_string(id);
    const std::string path = KeyOf(media.ParentNode(), "c_name") + '\n' + KeyOf(media, "m_name") + '\n' +
                             KeyOf(folder, "d_name") + '\n' + idText;
    if (xml::Node found = Cached(path, folder))
        return found;
    xml::Node made = AppendApplication(id, folder);
    if (made) {
        m_elements[path] = made;
        m_installations[idText].push_back(made);
    }
    return made;
}

xml::Node CandidateTree::GetInstallation(const std::string &computerText, const std::string &computerKey,
                                         const std::string &driveText, const std::string &driveKey,
                                         const std::string &folderText, const std::string &folderKey,
                                         const ApplicationValues &app, const xml::Node &version,
                                         int32_t possibleWeight, int32_t fileCount)
{
    Procedure proc(Module, "GetInstallation");
    xml::Node installation;
    proc.Run([&] {
        const xml::Node computer = GetComputer(computerText, computerKey);
        const xml::Node media = GetMedia(driveText, driveKey, computer);
        const xml::Node folder = GetFolder(folderText, folderKey, media);
        installation = GetApplication(app.id, folder);
    });
    if (!installation)
        return {};
    proc.Run([&] { installation.SetAttribute("a_name", app.name); },
             [&] { installation.SetAttribute("a_cat", app.category); },
             [&] { installation.SetAttribute("a_type", app.type); },
             [&] { installation.SetAttribute("a_e_type", app.entryType); },
             [&] { installation.SetAttribute("a_parent", app.parent); });

    const std::string versionId = AttributeText(version, "v_id");
    if (xml::Node found = FindChild(installation, "v", "v_id", versionId))
        return found;

    xml::Node candidate;
    proc.Run([&] { candidate = installation.OwnerDocument().CreateElement("v"); });
    if (!candidate)
        return {};
    proc.Run([&] { candidate.SetAttribute("v_id", versionId); },
             [&] { candidate.SetAttribute("v_name", AttributeText(version, "v_name")); },
             [&] { candidate.SetAttribute("v_seq", AttributeText(version, "v_seq")); },
             [&] { candidate.SetAttribute("v_max", std::to_string(possibleWeight)); },
             [&] { candidate.SetAttribute("v_act", "0"); },
             [&] { candidate.SetAttribute("f_max", std::to_string(fileCount)); },
             [&] { candidate.SetAttribute("f_act", "0"); },
             [&] { candidate.SetAttribute("v_cid", AttributeText(version, "v_cid")); },
             [&] { candidate.SetAttribute("v_status", "current"); },
             [&] { installation.AppendChild(candidate); });
    for (const xml::Node &file : ChildElements(version, "f"))
        proc.Run([&] {
            xml::Node element = candidate.OwnerDocument().CreateElement("f");
            element.SetAttribute("f_id", AttributeText(file, "f_id"));
            element.SetAttribute("p_max", "0");
            element.SetAttribute("p_act", "0");
            element.SetAttribute("f_weight", AttributeText(file, "f_weight"));
            element.SetAttribute("f_exists", "0");
            candidate.AppendChild(element);
        });
    return candidate;
}

bool CandidateTree::UpdateFileDetails(xml::Node candidate, int32_t fileId, int32_t possible,
                                      int32_t achieved, int32_t fileWeight)
{
    Procedure proc(Module, "UpdateFileDetails");
    proc.Run([&] {
        xml::Node file = FindChild(candidate, "f", "f_id", std::to_string(fileId));
        if (!file)
            throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "UpdateFileDetails"),
                             "The candidate has no file " + std::to_string(fileId));
        if (AttributeText(file, "f_exists") != "0")
            return;
        file.SetAttribute("p_max", std::to_string(possible));
        file.SetAttribute("p_act", std::to_string(achieved));
        file.SetAttribute("f_exists", "1");
        const std::string source = com::Source(ProjectName, Module, "UpdateFileDetails");
        const int32_t versionAchieved = ReadLong(AttributeText(candidate, "v_act"), "v_act", source);
        const int32_t filesFound = ReadLong(AttributeText(candidate, "f_act"), "f_act", source);
        candidate.SetAttribute("f_act", std::to_string(CheckedAdd(filesFound, 1, "UpdateFileDetails")));
        if (possible == achieved && possible != 0)
            candidate.SetAttribute("v_act",
                                   std::to_string(CheckedAdd(versionAchieved, fileWeight, "UpdateFileDetails")));
    });
    return true;
}

int16_t CandidateTree::RemoveIncompleteApps(const std::string &appId)
{
    Procedure proc(Module, "RemoveIncompleteApps");
    const std::string source = com::Source(ProjectName, Module, "RemoveIncompleteApps");
    const auto it = m_installations.find(appId);
    if (it == m_installations.end())
        return 0;
    auto attached = [&] {
        std::vector<xml::Node> nodes;
        for (const xml::Node &a : it->second)
            if (IsBelow(a, m_root))
                nodes.push_back(a);
        return nodes;
    };

    // A candidate whose counts cannot be read is judged on the counts read before it.
    int32_t fileMax = 0;
    int32_t fileAct = 0;
    for (xml::Node installation : attached()) {
        for (bool removed = true; removed;) {
            removed = false;
            for (const xml::Node &candidate : ChildElements(installation, "v")) {
                proc.Run([&] { fileMax = ReadLong(AttributeText(candidate, "f_max"), "f_max", source); },
                         [&] { fileAct = ReadLong(AttributeText(candidate, "f_act"), "f_act", source); });
                if (fileAct >= fileMax)
                    continue;
                bool missing = false;
                for (const xml::Node &file : ChildElements(candidate, "f"))
                    missing = missing || MissingFileOfWeight(file);
                if (missing) {
                    // Start again from the first candidate; a removal that failed ends the walk.
                    removed = proc.Run([&] { installation.RemoveChild(candidate); });
                    break;
                }
            }
        }
    }

    for (xml::Node installation : attached()) {
        if (!IsBelow(installation, m_root) || !ChildElements(installation, "v").empty())
            continue;
        proc.Run([&] {
            xml::Node folder = installation.ParentNode();
            xml::Node media = folder.ParentNode();
            xml::Node computer = media.ParentNode();
            if (ChildElements(folder, "a").size() > 1)
                folder.RemoveChild(installation);
            else if (ChildElements(media, "d").size() > 1)
                media.RemoveChild(folder);
            else if (ChildElements(computer, "m").size() > 1)
                computer.RemoveChild(media);
            else
                computer.ParentNode().RemoveChild(computer);
        });
    }

    const size_t left = attached().size();
    return static_cast<int16_t>(std::min<size_t>(left, INT16_MAX));
}

} // namespace brcLocator
