// What the download tool's logic needs of its windows. The program plugs in its Qt windows; tests
// plug in fakes, so the logic runs without a display. The desktop comes as a shell::Launcher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ksdownload {

// The message window, shown modally.
class MessageWindow {
public:
    virtual ~MessageWindow() = default;
    // Shows the text unchanged ("&" included) with Yes and No when `question` is set, else OK.
    // Yes answers 6, No 7; OK (or closing without a button) answers nothing.
    virtual std::optional<int32_t> ShowModal(const std::string &message, bool question) = 0;
};

// One progress report of the transfer.
struct ProgressFigures {
    double secondsLeft = 0;
    double received = 0; // bytes
    double total = 0;    // bytes
    double rate = 0;     // bytes a second
    int16_t percentage = 0;
};

// The download window as its logic drives it.
class DownloadView {
public:
    enum class Label { StatusTitle, Source, Destination, Time, Rate };

    // The texts of a progress report: the time left with what is copied, the rate, the caption.
    struct ProgressTexts {
        std::string time, rate, caption;
    };
    static ProgressTexts TextsOf(const ProgressFigures &figures, const std::string &fileName);
    // The time remaining while the download is paused: that it is, and what is copied.
    static std::string PausedTimeText(double received, double total);
    // Shows a progress report: written at once here; a window that draws at the screen's pace
    // keeps the last report and makes its texts only when it draws (a transfer reports every chunk).
    virtual void SetProgressFigures(const ProgressFigures &figures, const std::string &fileName);

    virtual ~DownloadView() = default;
    virtual void SetCaption(const std::string &text) = 0;
    virtual void SetLabel(Label label, const std::string &text) = 0;
    // The label's width and a text's width in the window's font, in the same unit.
    virtual int LabelWidth(Label label) const = 0;
    virtual int TextWidth(const std::string &text) const = 0;
    virtual void SetProgressMaximum(int64_t maximum) = 0;
    virtual void SetProgressValue(int64_t value) = 0;
    virtual void Show() = 0;
    virtual void Minimise() = 0;
    // Takes the window off the screen for good; its logic has unloaded.
    virtual void Close() = 0;
};

} // namespace ksdownload
