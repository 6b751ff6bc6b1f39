// The refresh: the files that the application data lists for every installation of the previous
// installed data, placed where they would lie, without looking at the disk.
#include "search_p.h"

#include "data_p.h"
#include "general_p.h"

#include <unordered_map>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Search";

std::string Attribute(const xml::Node &node, std::string_view name) { return FixNulls(node.GetAttribute(name), ""); }

std::string WithTrailingBackslash(std::string path)
{
    if (path.empty() || path.back() != '\\')
        path.push_back('\\');
    return path;
}

// The folder of a listed file in an installation's folder `installFolder` (ending in "\").
std::string RefreshFolder(const std::string &installFolder, const xml::Node &file)
{
    std::string relPath = Attribute(file, "f_relpath");
    if (relPath.empty())
        return installFolder;
    relPath = WithTrailingBackslash(std::move(relPath));
    if (Attribute(file, "f_fullpath") == "True")
        return relPath;
    if (relPath.front() == '\\')
        return installFolder + relPath.substr(1);
    return installFolder + relPath;
}

} // namespace

void UpgradeData(xml::Document &installed)
{
    Procedure proc(Module, "UpgradeData");
    xml::NodeList computers;
    const bool selected = proc.Run([&] {
        const xml::Node root = installed.DocumentElement();
        if (!root)
            throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "UpgradeData"),
                             "The installed data has no document element");
        computers = root.SelectNodes("//c");
    });
    if (!selected)
        return;
    for (auto &computer : computers) {
        if (!Attribute(computer, "c_text").empty())
            continue;
        const std::string name = Attribute(computer, "c_name");
        proc.Run([&] { computer.SetAttribute("c_text", name); },
                 [&] { computer.SetAttribute("c_name", EncodeAttribute(name)); });
        for (auto &media : computer.SelectNodes("m")) {
            const std::string mediaName = Attribute(media, "m_name");
            proc.Run([&] { media.SetAttribute("m_text", mediaName); },
                     [&] { media.SetAttribute("m_name", EncodeAttribute(mediaName)); });
        }
    }
}

void Search::Private::AppRefresh()
{
    Procedure proc(Module, "AppRefresh");
    m_frame.BeginProcessing();
    xml::Document installed;
    proc.Run([&] {
        if (!installed.LoadXml(m_searchList))
            throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "AppRefresh"),
                             "The installed data could not be read: " + installed.ParseError());
    });
    UpgradeData(installed);
    m_frame.Yield();
    if (m_frame.Cancelled())
        return;
    const xml::Node root = installed.DocumentElement();
    if (!root)
        return;

    // Applications by a_id, the first of equal ones: the identifiers come from the caller's
    // document, so they are compared as values rather than spliced into a query.
    std::unordered_map<std::string, xml::Node> applications;
    proc.Run([&] {
        if (const xml::Node appRoot = m_appData.DocumentElement())
            for (const auto &application : appRoot.SelectNodes("a"))
                // One without an a_id matches no installation, not even one whose a_id is missing.
                if (auto id = application.GetAttribute("a_id"))
                    applications.emplace(std::move(*id), application);
    });
    const xml::Node searchRoot = m_searchData.DocumentElement();

    for (const auto &computer : root.SelectNodes("c")) {
        const std::string computerText = Attribute(computer, "c_text");
        const std::string computerKey = Attribute(computer, "c_name");
        for (const auto &media : computer.SelectNodes("m")) {
            const std::string mediaText = Attribute(media, "m_text");
            const std::string mediaKey = Attribute(media, "m_name");
            for (const auto &folder : media.SelectNodes("d")) {
                const std::string installFolder = WithTrailingBackslash(Attribute(folder, "d_text"));
                for (const auto &installation : folder.SelectNodes("a")) {
                    const auto application = applications.find(Attribute(installation, "a_id"));
                    if (application == applications.end()) {
                        ReportWarning(NotSupportedWarning,
                                      "'" + Attribute(installation, "a_name") + "' is not currently supported",
                                      Module, "AppRefresh");
                        continue;
                    }
                    for (const auto &file : application->second.SelectNodes(".//f")) {
                        proc.Run([&] {
                            const std::string path = RefreshFolder(installFolder, file);
                            const std::string folderKey = LowerCase(EncodeAttribute(path));
                            const xml::Node c =
                                AppendComputer(computerText, computerKey, searchRoot, m_computerCounter);
                            const xml::Node m =
                                AppendMedia(mediaText, mediaKey, c, m_mediaCounter, m_fileSystem.get());
                            const xml::Node d = AppendFolder(path, folderKey, m, m_folderCounter);
                            AddFile(computerKey, mediaKey, folderKey, Attribute(file, "f_name"), d, true);
                        });
                        m_frame.Yield();
                        if (m_frame.Cancelled())
                            return;
                    }
                }
            }
        }
    }
}

} // namespace brcLocator
