// The multiple-installations window's logic: the copies of one game found in several folders of a
// computer, which of them are managed, and whether to ask about them again. The window
// (frmmultiplechoice.h) lists the entries and hands the marks back to OK.
#pragma once

#include "xml/xml.h"

#include <cstdint>
#include <string>
#include <vector>

namespace logger {
class ErrorEntry;
}

namespace Kestrune {

// The options of optDuplicate.
enum DuplicateOption : int16_t {
    DuplicateDontAskAgain = 0, // a_dupes_q "0" on the listed copies
    DuplicateAlwaysAsk = 1,    // a_dupes_q "1" on every application of the results
};

struct MultipleChoiceEntry {
    std::string text;   // the copy's folder: "C:\Games\Foo", or "\\OFFICE\games\Foo" on another computer
    int16_t itemData = 0; // its index into varFolderNames
};

class MultipleChoiceForm {
public:
    // The copies are the application's elements in the search results, read by LoadData, where
    // OK writes the answers; programName the running program's name without extension. Failures
    // go to `errors`.
    MultipleChoiceForm(logger::ErrorEntry &errors, xml::Document &results, xml::NodeList copies,
                       std::string programName);

    // Clears the list and fills everything below from the copies.
    void LoadData();

    std::string lblTitle;
    std::vector<MultipleChoiceEntry> lstApps;
    int16_t optDuplicate = DuplicateAlwaysAsk;

    std::string strComputerName;
    bool fLocalComputer = false;
    int32_t lngApplicationID = 0;
    std::vector<std::string> varFolderNames;

    // butOK_Click after the window let pending messages run: marks[i] is the mark of lstApps[i].
    void OK(const std::vector<bool> &marks);
    void UpdateApplication(int16_t index, bool managed);
    void UpdateDefaults(int16_t index);

private:
    logger::ErrorEntry &m_errors;
    xml::Document &m_results;
    xml::NodeList m_copies;
    std::string m_programName;
};

} // namespace Kestrune
