/*
 * Prepares the choice between several copies of one application found on one computer, and writes
 * the user's choice back into the search results document. LoadData reads the computer and the
 * application from the first copy node. It builds the title and one list entry per copy, whose
 * itemData indexes varFolderNames. OK then marks each listed copy as managed or not, finding it
 * again by computer name, folder name and application id, and afterwards applies the
 * duplicate-question default to each copy.
 */
#include "dialogs/multiplechoiceform.h"

#include "services/basdata.h"
#include "services/client.h"

#include "logger/procedure.h"

#include <QString>

namespace Kestrune {

namespace {

constexpr std::string_view Module = "frmMultipleChoice";

std::string Attribute(const xml::Node &node, std::string_view name)
{
    return node.GetAttribute(name).value_or("");
}

std::string Upper(const std::string &text)
{
    return QString::fromStdString(text).toUpper().toStdString();
}

} // namespace

MultipleChoiceForm::MultipleChoiceForm(logger::ErrorEntry &errors, xml::Document &results, xml::NodeList copies,
                                       std::string programName)
    : m_errors(errors), m_results(results), m_copies(std::move(copies)), m_programName(std::move(programName))
{
}

void MultipleChoiceForm::LoadData()
{
    logger::Procedure proc(m_errors, Module, "LoadData");
    proc.Run([&] {
        lstApps.clear();
        optDuplicate = DuplicateAlwaysAsk;
    });
    const xml::NodeList &copies = m_copies;
    xml::Node first;
    proc.Run([&] {
        if (copies.empty())
            throw com::Error(ClientError, com::Source(ProjectTitle, Module, "LoadData"), "No copies to choose from");
        first = copies.front();
    });
    proc.Run([&] {
        // A copy node sits under a folder, under a drive, under the computer, so three steps up
        // reach the computer; only the first copy is used for this.
        const xml::Node computer = first.ParentNode().ParentNode().ParentNode();
        strComputerName = Attribute(computer, "c_name");
        fLocalComputer = Attribute(computer, "c_local") == "1";
    });
    // std::stoi throws when a_id is missing or is not a number.
    proc.Run([&] { lngApplicationID = std::stoi(Attribute(first, "a_id")); });
    proc.Run([&] {
        lblTitle = "Multiple installations of '" + Attribute(first, "a_name") + "' " + "have been found on '" +
                   strComputerName + "'." + "\r\n\r\n" + "Select the copies you would like " + m_programName +
                   " to manage:";
    });
    // Sized to the copies before the loop so that each entry's itemData can index it.
    proc.Run([&] { varFolderNames.assign(copies.size(), std::string()); });
    int16_t counter = 0;
    for (const xml::Node &copy : copies) {
        proc.Run([&] {
            const xml::Node folder = copy.ParentNode();
            const xml::Node drive = folder.ParentNode();
            varFolderNames.at(size_t(counter)) = Attribute(folder, "d_name");
            const std::string folderText = Attribute(folder, "d_text");
            const std::string driveName = Attribute(drive, "m_name");
            // A local copy shows the upper-cased drive name followed by the folder text, so a
            // drive c: with folder \Games gives C:\Games; a remote copy is prefixed with two
            // backslashes, the computer name and a backslash, and keeps the drive name as it is.
            std::string text = fLocalComputer ? Upper(driveName) + folderText
                                              : "\\\\" + strComputerName + "\\" + driveName + folderText;
            lstApps.push_back({std::move(text), counter});
        });
        // Incremented outside Run, so a copy that fails still uses up its index and later entries
        // stay aligned with varFolderNames.
        ++counter;
    }
}

void MultipleChoiceForm::OK(const std::vector<bool> &marks)
{
    logger::Procedure proc(m_errors, Module, "butOK_Click", logger::Procedure::OnError::FollowAnswer);
    // A copy with no mark, because marks is shorter than the list, is set unmanaged.
    for (size_t i = 0; i < lstApps.size(); ++i)
        proc.Run([&] { UpdateApplication(lstApps[i].itemData, i < marks.size() && marks[i]); });
    // Defaults run in a second pass, after every a_manage has been written.
    for (size_t i = 0; i < lstApps.size(); ++i)
        proc.Run([&] { UpdateDefaults(lstApps[i].itemData); });
}

namespace {

// The copy's application element: the first a with the application's identifier in a folder of
// that name key on a computer of that name. The names are compared, never put into a query, so a
// name holding an apostrophe finds its element like any other.
xml::Node FindCopy(const xml::Document &results, const std::string &computerName, const std::string &folderName,
                   int32_t applicationID)
{
    const xml::Node root = results.DocumentElement();
    if (!root)
        throw com::Error(ClientError, com::Source(ProjectTitle, Module, "FindCopy"), "No search results");
    const std::string id = std::to_string(applicationID);
    // Returns the first match; the loops end without a result only when no computer, folder and
    // application match together.
    for (const xml::Node &computer : SelectWhere(root, ".//c", {{"c_name", computerName}}))
        for (const xml::Node &folder : SelectWhere(computer, ".//d", {{"d_name", folderName}}))
            for (const xml::Node &application : SelectWhere(folder, "a", {{"a_id", id}}))
                return application;
    throw com::Error(ClientError, com::Source(ProjectTitle, Module, "FindCopy"),
                     "The copy in '" + folderName + "' is no longer in the search results");
}

} // namespace

void MultipleChoiceForm::UpdateApplication(int16_t index, bool managed)
{
    logger::Procedure(m_errors, Module, "UpdateApplication").Run([&] {
        FindCopy(m_results, strComputerName, varFolderNames.at(size_t(index)), lngApplicationID)
            .SetAttribute("a_manage", managed ? "1" : "0");
    });
}

void MultipleChoiceForm::UpdateDefaults(int16_t index)
{
    logger::Procedure proc(m_errors, Module, "UpdateDefaults");
    xml::Node copy;
    proc.Run([&] { copy = FindCopy(m_results, strComputerName, varFolderNames.at(size_t(index)), lngApplicationID); });
    proc.Run([&] {
        // DuplicateDontAskAgain turns the question off for this copy only; any other choice turns
        // it back on for every application in the results, and does so once per listed copy.
        if (optDuplicate == DuplicateDontAskAgain)
            copy.SetAttribute("a_dupes_q", "0");
        else
            SetAllAttributes(m_errors, ".//a", "a_dupes_q", "1", m_results);
    });
}

} // namespace Kestrune
