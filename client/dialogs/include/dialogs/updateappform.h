// The changed-version window's logic: the three steps (the change, the question about future
// changes, the advice when the new version is unknown), the five answers and what each writes into
// the search results document. The window (frmupdateapp.h) shows the view it is handed.
#pragma once

#include "xml/xml.h"

#include <cstdint>
#include <functional>
#include <string>

namespace logger {
class ErrorEntry;
}

namespace Kestrune {

// The steps of intMode.
enum UpdateAppMode : int16_t { ModeChanged = 1, ModeQuestion = 2, ModeUnidentified = 3 };

// The options of intOption, top to bottom.
enum UpdateAppOption : int16_t {
    OptionAlwaysAsk = 0,      // a_update_q "1" on every application
    OptionNotThisCopy = 1,    // "0" on the changed element
    OptionNotThisGame = 2,    // "0" on every copy of the same application
    OptionNotThisPC = 3,      // "0" on every application of computers with the same c_id
    OptionNeverAsk = 4,       // "0" on every application
};

// What a step shows. Texts use CR LF line breaks and show every character as written.
struct UpdateAppView {
    std::string lblStep1;
    std::string lblStep2;
    bool lblStep1Visible = false;
    bool lblStep2Visible = false;
    bool fraOptionsVisible = false;
    bool butOKVisible = false;
    // Step 3's taller text: 2880 twips, whatever the display factor.
    bool lblStep2Tall = false;
};

class UpdateAppForm {
public:
    // The application is the changed element of the search results, where OK writes the answer;
    // programName the running program's name without extension. Failures go to `errors`.
    UpdateAppForm(logger::ErrorEntry &errors, xml::Document &results, xml::Node application, std::string programName);

    int16_t intMode = ModeChanged;
    int16_t intOption = OptionAlwaysAsk;
    const UpdateAppView &View() const { return m_view; }

    // The window shows each new view.
    std::function<void(const UpdateAppView &)> onDisplay;

    // Form_Load's last step: option 0, step 1.
    void Start();
    void DisplayMode(int16_t mode);
    void optSettings_Click(int16_t index);
    // butOK_Click: true when the window closes.
    bool OK();
    void UpdateDefault();

private:
    bool Unidentified() const;

    logger::ErrorEntry &m_errors;
    xml::Document &m_results;
    xml::Node m_application;
    std::string m_programName;
    UpdateAppView m_view;
};

} // namespace Kestrune
