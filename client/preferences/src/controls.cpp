/*
 * Keeps the preferences window's controls as plain records looked up by name. The constructor
 * makes one record per layout row and fixed row, then fills captions, list rows and pictures from
 * the static tables. A lookup of an unknown name throws an object error instead of adding a
 * record. The value and text setters store the new value and then call the handler registered for
 * that name, but only when the stored value actually changes.
 */
#include "preferences/controls.h"

#include "com/error.h"

namespace preferences {

Controls::Controls()
{
    const auto add = [this](const LayoutRow &row) {
        Control control;
        control.name = std::string(row.name);
        control.kind = row.kind;
        // emplace keeps the first record of a name, so a name repeated in FixedControls does not
        // replace its layout row.
        m_controls.emplace(control.name, std::move(control));
    };
    for (const LayoutRow &row : LayoutTable())
        add(row);
    for (const LayoutRow &row : FixedControls())
        add(row);
    for (const ButtonRow &button : PictureButtons())
        m_controls[std::string(button.name)].picture.clear(); // first picture on the first tick
    // These go through the throwing lookup, so a caption table that names an absent control makes
    // construction fail.
    for (const BoxRow &box : OptionBoxes())
        (*this)[box.label].text = std::string(box.caption);
    for (const CaptionRow &caption : LabelCaptions())
        (*this)[caption.label].text = std::string(caption.caption);
    (*this)["txtSearchInfo"].text = std::string(SearchInfoText);
    (*this)["cboAutoUpdatePeriodUnits"].rows = {"Hour(s)", "Day(s)"};
    (*this)["picTabs"].picture = std::string(TabPicture(1));
    (*this)["picButtonOverlay"].picture = "swpButtonOverlay";
    // Each panel's picture is its name with "pic" swapped for "swp", e.g. picBoxAccount gets
    // swpBoxAccount.
    for (std::string_view panel : {"picBoxAccount", "picPatchPath", "picSearchPaths", "picBoxAntiV"})
        (*this)[panel].picture = "swp" + std::string(panel.substr(3));
}

Control &Controls::operator[](std::string_view name)
{
    const auto found = m_controls.find(name);
    if (found == m_controls.end())
        throw com::Error(com::ObjectError(513), "frmPreferences", "No control named " + std::string(name));
    return found->second;
}

const Control &Controls::operator[](std::string_view name) const
{
    // The const lookup reuses the non-const one, so it throws the same error for an unknown name.
    return const_cast<Controls &>(*this)[name];
}

bool Controls::Has(std::string_view name) const { return m_controls.find(name) != m_controls.end(); }

void Controls::SetValue(std::string_view box, int16_t value)
{
    Control &control = (*this)[box];
    // Setting the value a control already holds does nothing and fires no handler; the same holds
    // for text in SetText.
    if (control.value == value)
        return;
    control.value = value;
    // Copied: the handler may replace itself in a later loading, never while it runs.
    if (const auto found = m_click.find(box); found != m_click.end() && found->second)
        std::function<void()>(found->second)();
}

void Controls::SetText(std::string_view textBox, std::string text)
{
    Control &control = (*this)[textBox];
    if (control.text == text)
        return;
    control.text = std::move(text);
    if (const auto found = m_change.find(textBox); found != m_change.end() && found->second)
        std::function<void()>(found->second)();
}

void Controls::OnClick(std::string_view box, std::function<void()> handler)
{
    // Registering again under the same name replaces the earlier handler.
    m_click[std::string(box)] = std::move(handler);
}

void Controls::OnChange(std::string_view textBox, std::function<void()> handler)
{
    m_change[std::string(textBox)] = std::move(handler);
}

} // namespace preferences
