// Where folders are filed (local drives, shares, mapped drives) and which files are kept.
#include "filetypes_p.h"
#include "network_p.h"
#include "searchfixture.h"

#include "files/filesystem.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

namespace brcLocator {
namespace {

struct PlaceCase {
    const char *path;
    const char *folderIn;
    FolderPlace expected;
};

// The cases show what SplitUNCPath does. The server name comes back upper-cased, the share keeps
// its case, and the rest keeps its leading backslash. A path with a server but no share gives
// "Unknown" for both and passes folderIn through unchanged. A drive path leaves the computer empty
// and takes its first folder as the media.
TEST(SplitUNCPath, SplitsServerShareAndFolder)
{
    const PlaceCase cases[] = {
        {"\\\\files\\games\\Age\\", "", {"FILES", "games", "\\Age\\"}},
        {"\\\\files\\games\\", "", {"FILES", "games", "\\"}},
        {"\\\\files\\games", "", {"FILES", "games", ""}},
        {"\\\\server", "kept\\", {"Unknown", "Unknown", "kept\\"}},
        {"Z:\\Age\\Data\\", "", {"", "Age", "\\Data\\"}}, // a drive that stands in for a share
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The result depends only on the two strings: no file system or host name is passed.
        const FolderPlace place = SplitUNCPath(c.path, c.folderIn);
        EXPECT_EQ(place.computer, c.expected.computer);
        EXPECT_EQ(place.media, c.expected.media);
        EXPECT_EQ(place.folder, c.expected.folder);
    }
}

using FolderPlaces = fixture::SearchTest;

// Environment maps drive letters onto fixture folders. N: maps the root of "share" and M: maps
// "share/sub", while C:, D: and X: map plain folders. The expected places show two outcomes. Local
// drives get the host name given to GetPCFromMapping, with the drive as media. Mapped drives get
// the share's server and share, with any folder the mapping sits below put in front of the rest.
TEST_F(FolderPlaces, FilesMappedDrivesUnderTheirShare)
{
    Folder("c/Games");
    Folder("share/sub/Age");
    Folder("ram");
    Folder("broken");
    const files::FileSystem fileSystem(
        Environment({{'c', "c"}, {'n', "share"}, {'m', "share/sub"}, {'d', "ram"}, {'x', "broken"}}));
    const PlaceCase cases[] = {
        {"C:", "C:\\Games\\", {"HOST", "C:", "\\Games\\"}},
        {"C:", "C:\\", {"HOST", "C:", "\\"}},
        {"D:", "D:\\", {"HOST", "D:", "\\"}},
        {"N:", "N:\\sub\\Age\\", {"SERVER", "share", "\\sub\\Age\\"}},
        // A drive mapped below the share's root puts that folder in front.
        {"M:", "M:\\Age\\", {"SERVER", "share", "\\sub\\Age\\"}},
        {"\\\\server\\Share", "\\\\server\\Share\\x\\", {"SERVER", "Share", "\\x\\"}},
        {"X:", "X:\\Age\\Data\\", {"", "Age", "\\Data\\"}}, // reported: the mapping names no server
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folderIn);
        // The third argument is the name given to drives that the expected places file under the
        // local computer, here "HOST" for C: and D:.
        const FolderPlace place = GetPCFromMapping(c.path, c.folderIn, "HOST", &fileSystem);
        EXPECT_EQ(place.computer, c.expected.computer);
        EXPECT_EQ(place.media, c.expected.media);
        EXPECT_EQ(place.folder, c.expected.folder);
    }
    // Only X: fails among the seven cases, so exactly one report must be left, naming that drive.
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].number, "0x80040835");
    EXPECT_EQ(reports[0].description, "The network resource 'X:' could not be accessed");
}

// The cases show that matching ignores the case of list entries and that "*" admits every
// extension. An empty list admits nothing, and entries with a dot admit nothing, since extensions
// are compared without their dot. In automatic mode the list text is ignored and the entries come
// from the file names in the application data. Duplicates are dropped and order follows first
// appearance, so Game.EXE, b.exe, README and x.Dll give EXE, "", DLL. The x.Dll element sits
// outside any <a>, yet it still counts.
TEST(FileTypes, AdmitsByExtensionWholeEntriesOnly)
{
    struct Case {
        const char *list;
        bool automatic;
        std::vector<std::string> admitted; // of setup.exe SETUP.DLL readme.txt noext
    };
    const std::string appData = "<kst_applicationdata><a><v><f f_name=\"Game.EXE\"/><f f_name=\"b.exe\"/>"
                                "<f f_name=\"README\"/></v></a><f f_name=\"x.Dll\"/></kst_applicationdata>";
    const Case cases[] = {
        {"exe|dll", false, {"EXE", "DLL"}},
        {"EXE|Dll", false, {"EXE", "DLL"}},
        {"*", false, {"EXE", "DLL", "TXT", ""}},
        {"txt|*", false, {"EXE", "DLL", "TXT", ""}},
        {"", false, {}},
        {"exe|", false, {"EXE", ""}}, // an empty entry admits files without an extension
        {".exe|*.exe", false, {}},
        {"ignored", true, {"EXE", "DLL", ""}}, // from the application data: EXE, "", DLL
    };
    // These are upper-cased as GetFileExtension gives them; "" stands for a file without an
    // extension.
    const std::string extensions[] = {"EXE", "DLL", "TXT", ""};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        // A fresh list for each case, so no entry carries over from the previous case.
        FileTypeList list;
        list.Prepare(c.list, "|", c.automatic, appData);
        std::vector<std::string> admitted;
        for (const auto &extension : extensions)
            if (list.IncludeFile(extension))
                admitted.push_back(extension);
        EXPECT_EQ(admitted, c.admitted);
    }

    // GetFileTypes returns the number of distinct entries: four f elements give three, because
    // b.exe repeats EXE.
    FileTypeList list;
    EXPECT_EQ(list.GetFileTypes(appData), 3);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"EXE", "", "DLL"}));

    // Application data without files, or not well-formed: a fresh list that admits nothing,
    // whatever came before.
    const std::pair<const char *, bool> data[] = {
        {"<kst_applicationdata/>", true}, {"<kst_applicationdata><f f_name=\"a.exe\"/>", false}};
    // Each round first fills the list with "*". An empty result then proves that Prepare drops
    // earlier entries even when it fails. Prepare's return value tells whether the data parsed:
    // the second text never closes its root element.
    for (const auto &[text, wellFormed] : data) {
        SCOPED_TRACE(text);
        list.Prepare("*", "|", false, text);
        EXPECT_EQ(list.Prepare("", "|", true, text), wellFormed);
        EXPECT_FALSE(list.IncludeFile("EXE"));
    }
}

// An empty piece is kept after or between separators, but empty text gives no pieces at all. A
// separator of several characters splits as a whole. An empty separator returns the whole text as
// one piece.
TEST(SplitList, KeepsEmptyPieces)
{
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"a|b", {"a", "b"}}, {"a|", {"a", ""}}, {"|", {"", ""}}, {"", {}}, {"a||b", {"a", "", "b"}},
    };
    for (const auto &[text, pieces] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SplitList(text, "|"), pieces);
    }
    EXPECT_EQ(SplitList("a;;b;;c", ";;"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitList("a|b", ""), (std::vector<std::string>{"a|b"}));
}

} // namespace
} // namespace brcLocator
