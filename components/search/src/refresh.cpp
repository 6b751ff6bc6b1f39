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
std::string RefreshFolder(const std::string &installFolder, const RefreshListing::File &file)
{
    if (file.relPath.empty())
        return installFolder;
    const std::string relPath = WithTrailingBackslash(file.relPath);
    if (file.fullPath == "True")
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

    // The applications come by a_id from the listing Start read: the identifiers come from the
    // caller's document, so they are compared as values rather than spliced into a query.
    const xml::Node searchRoot = m_searchData.DocumentElement();
    std::unordered_map<std::string, int32_t> driveTypes; // a drive element a listed file

    for (const auto &computer : root.SelectNodes("c")) {
        const std::string computerText = Attribute(computer, "c_text");
        const std::string computerKey = Attribute(computer, "c_name");
        for (const auto &media : computer.SelectNodes("m")) {
            const std::string mediaText = Attribute(media, "m_text");
            const std::string mediaKey = Attribute(media, "m_name");
            for (const auto &folder : media.SelectNodes("d")) {
                const std::string installFolder = WithTrailingBackslash(Attribute(folder, "d_text"));
                for (const auto &installation : folder.SelectNodes("a")) {
                    const std::vector<RefreshListing::File> *files = m_listing.Find(Attribute(installation, "a_id"));
                    if (!files) {
                        ReportWarning(NotSupportedWarning,
                                      "'" + Attribute(installation, "a_name") + "' is not currently supported",
                                      Module, "AppRefresh");
                        continue;
                    }
                    for (const RefreshListing::File &file : *files) {
                        proc.Run([&] {
                            const std::string path = RefreshFolder(installFolder, file);
                            const std::string folderKey = LowerCase(EncodeAttribute(path));
                            const xml::Node c =
                                AppendComputer(computerText, computerKey, searchRoot, m_computerCounter);
                            const xml::Node m =
                                AppendMedia(mediaText, mediaKey, c, m_mediaCounter, m_fileSystem.get(), &driveTypes);
                            const xml::Node d = AppendFolder(path, folderKey, m, m_folderCounter);
                            AddFile(computerKey, mediaKey, folderKey, file.name, d, true);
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
