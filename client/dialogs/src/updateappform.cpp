/*
 * Drives the dialog shown when a managed game copy has changed version. It keeps the current mode
 * and the chosen option, builds an UpdateAppView for each mode and hands it to onDisplay. Start
 * shows the change; the first OK moves to the question, or to the unidentified-version explanation
 * when v_id is -1. A second OK closes, and when the question was shown it first writes the chosen
 * option into the a_update_q attributes of the search results.
 */
#include "dialogs/updateappform.h"

#include "services/basdata.h"

#include "logger/procedure.h"

namespace Kestrune {

namespace {

constexpr std::string_view Module = "frmUpdateApp";
constexpr std::string_view Break = "\r\n";

std::string Attribute(const xml::Node &node, std::string_view name)
{
    return node.GetAttribute(name).value_or("");
}

// The computer element above an application: its folder, that folder's drive or share, then the computer.
xml::Node ComputerOf(const xml::Node &application)
{
    return application.ParentNode().ParentNode().ParentNode();
}

} // namespace

UpdateAppForm::UpdateAppForm(logger::ErrorEntry &errors, xml::Document &results, xml::Node application,
                             std::string programName)
    : m_errors(errors), m_results(results), m_application(std::move(application)), m_programName(std::move(programName))
{
}

bool UpdateAppForm::Unidentified() const
{
    // A v_id of -1 marks a version that could not be identified.
    return Attribute(m_application, "v_id") == "-1";
}

void UpdateAppForm::Start()
{
    intOption = OptionAlwaysAsk;
    intMode = ModeChanged;
    DisplayMode(intMode);
}

void UpdateAppForm::DisplayMode(int16_t mode)
{
    logger::Procedure proc(m_errors, Module, "DisplayMode");
    const std::string &E = m_programName;
    switch (mode) {
    case ModeChanged:
        proc.Run([&] {
            const std::string A = Attribute(m_application, "a_name");
            // For example, "Your copy of X has changed", then a blank line, then "It has been
            // updated from 1.0 to 1.1" when both version names are set.
            std::string text = "Your copy of " + A + " has changed" + std::string(Break) + std::string(Break);
            if (Unidentified())
                text += E + " is not able to identify the new version";
            else
                text += "It has been updated from " + Attribute(m_application, "a_previous_v_name") + " to " +
                        Attribute(m_application, "v_name");
            m_view.lblStep1 = text;
        });
        m_view.lblStep1Visible = true;
        m_view.butOKVisible = true;
        m_view.lblStep2Visible = false;
        m_view.fraOptionsVisible = false;
        break;
    case ModeQuestion:
        m_view.lblStep2 = "How should " + E + " handle changes like this in future?";
        m_view.lblStep1Visible = false;
        m_view.lblStep2Visible = true;
        m_view.fraOptionsVisible = true;
        m_view.butOKVisible = true;
        break;
    case ModeUnidentified: {
        const std::string twice = std::string(Break) + std::string(Break);
        m_view.lblStep1Visible = false;
        // Only this mode sets lblStep2Tall, which makes the window stretch the second label for
        // the longer text.
        m_view.lblStep2Tall = true;
        m_view.lblStep2 = twice + "As the " + E +
                          " database is constantly being updated, the criteria used to determine the version of "
                          "your game may have changed." +
                          twice +
                          "If you have not applied any recent updates then clicking 'Get Latest Updates' and then "
                          "'Search for My Games' may help " +
                          E + " to identify this version.";
        m_view.lblStep2Visible = true;
        m_view.butOKVisible = true;
        m_view.fraOptionsVisible = false;
        break;
    }
    // An unknown mode leaves the view as it was and sends nothing to onDisplay.
    default:
        return;
    }
    proc.Run([&] {
        if (onDisplay)
            onDisplay(m_view);
    });
}

void UpdateAppForm::optSettings_Click(int16_t index)
{
    // Stored as given; UpdateDefault writes nothing for a value that matches no option.
    intOption = index;
}

bool UpdateAppForm::OK()
{
    switch (intMode) {
    case ModeChanged:
        // Returns false so that the window stays open for the next mode.
        intMode = Unidentified() ? ModeUnidentified : ModeQuestion;
        DisplayMode(intMode);
        return false;
    case ModeQuestion:
        // Only the question mode writes defaults; closing from the unidentified mode leaves them
        // untouched.
        UpdateDefault();
        return true;
    case ModeUnidentified:
        return true;
    default:
        return false;
    }
}

void UpdateAppForm::UpdateDefault()
{
    logger::Procedure proc(m_errors, Module, "UpdateDefault");
    proc.Run([&] {
        xml::Document &results = m_results;
        const xml::Node root = results.DocumentElement();
        switch (intOption) {
        case OptionAlwaysAsk:
            // Every a element in the results asks again, not just this copy.
            SetAllAttributes(m_errors, ".//a", "a_update_q", "1", results);
            break;
        case OptionNotThisCopy:
            m_application.SetAttribute("a_update_q", "0");
            break;
        case OptionNotThisGame:
            // The identifiers are compared, never put into a query.
            SetAllAttributes(m_errors, SelectWhere(root, ".//a", {{"a_id", Attribute(m_application, "a_id")}}),
                             "a_update_q", "0");
            break;
        case OptionNotThisPC: {
            // Takes the owning computer's c_id, collects every a element under each computer
            // element with that id, and turns the question off for all of them.
            const std::string computer = Attribute(ComputerOf(m_application), "c_id");
            xml::NodeList applications;
            for (const xml::Node &c : SelectWhere(root, ".//c", {{"c_id", computer}}))
                for (const xml::Node &a : c.SelectNodes(".//a"))
                    applications.push_back(a);
            SetAllAttributes(m_errors, applications, "a_update_q", "0");
            break;
        }
        case OptionNeverAsk:
            SetAllAttributes(m_errors, ".//a", "a_update_q", "0", results);
            break;
        // An option matching none of the cases writes nothing.
        default:
            break;
        }
    });
}

} // namespace Kestrune
