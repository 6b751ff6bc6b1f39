// A window that records what the main window's logic shows on it: its controls' visibility,
// pictures, texts and lists, and its two panes as FakePanes.
#pragma once

#include "main/mainview.h"
#include "main/testsupport/fakehosts.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Kestrune::test {

class FakeView : public MainView {
public:
    void SetVisible(std::string_view control, bool visible) override { this->visible[std::string(control)] = visible; }
    void SetPicture(std::string_view target, std::string_view source) override
    {
        const auto held = pictures.find(source);
        pictures[std::string(target)] = held != pictures.end() ? held->second : std::string(source);
        ++pictureAssignments;
    }
    void ClearPicture(std::string_view target) override { pictures[std::string(target)] = ""; }
    void SetRect(std::string_view control, kit::TwipRect rect) override { rects[std::string(control)] = rect; }
    void SetCaption(std::string_view control, const std::string &text) override { captions[std::string(control)] = text; }
    void SetForeColor(std::string_view control, int32_t colour) override { colours[std::string(control)] = colour; }
    int32_t ListIndex(std::string_view list) override;
    void SetListIndex(std::string_view list, int32_t index) override;
    void ClearList(std::string_view list) override { lists[std::string(list)].clear(); }
    void AddItem(std::string_view list, const std::string &text) override { lists[std::string(list)].push_back(text); }
    bool WindowVisible() override { return shown; }
    std::string ControlUnderCursor() override { return under; }
    void SetMousePointer(int16_t value) override { pointer = value; }
    void SetScreenPointer(int16_t value) override { screenPointer = value; }
    void SetWidth(std::string_view control, int32_t twips) override
    {
        widths[std::string(control)] = twips;
        widthLog.push_back(std::string(control) + " " + std::to_string(twips));
    }
    void AddToolTip(std::string_view control, const std::string &text) override
    {
        tips.emplace_back(std::string(control), text);
    }
    void SetKeyPreview(bool on) override { keyPreview = on; }
    void ShowErrorWindow(const std::string &title, const std::string &message) override;
    void ReleaseRegion() override { log.push_back("ReleaseRegion"); }
    BrowserPane &brwMain() override { return main; }
    BrowserPane &brwBrand() override { return brand; }
    void ShowWindow(bool normal) override { log.push_back(normal ? "ShowWindow normal" : "ShowWindow"); }
    void HideWindow() override { log.push_back("HideWindow"); }
    void MinimiseWindow() override { log.push_back("MinimiseWindow"); }
    void BringToFront() override { log.push_back("BringToFront"); }
    void ShowAboutWindow() override { log.push_back("ShowAboutWindow"); }
    void ShowLoginWindow() override { log.push_back("ShowLoginWindow"); }
    bool Checked(std::string_view control) override { return checked[std::string(control)]; }
    void SetChecked(std::string_view control, bool value) override { checked[std::string(control)] = value; }

    bool IsVisible(const std::string &control) const
    {
        const auto it = visible.find(control);
        return it != visible.end() && it->second;
    }
    std::set<std::string> Shown() const;

    std::map<std::string, bool, std::less<>> visible;
    std::map<std::string, std::string, std::less<>> pictures;
    std::map<std::string, kit::TwipRect> rects;
    std::map<std::string, std::string> captions;
    std::map<std::string, int32_t> colours;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, int32_t> selected;
    std::map<std::string, bool> checked;
    std::vector<std::pair<std::string, std::string>> tips;
    std::vector<std::string> errorWindows; // "title|message" at each show
    std::vector<std::string> log;
    // A list choice raises the list's click, as the window's lists do.
    std::function<void(std::string_view, int32_t)> onListClick;
    bool shown = true;
    std::string under;
    int16_t pointer = -1;
    int16_t screenPointer = -1;
    std::map<std::string, int32_t> widths;
    std::vector<std::string> widthLog;
    bool keyPreview = false;
    int pictureAssignments = 0;
    FakePane main;
    FakePane brand;
};

} // namespace Kestrune::test
