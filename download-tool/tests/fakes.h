// The windows and the desktop of the download tool as tests see them: what was shown, scripted
// answers, and hooks that click buttons while the transfer runs.
#pragma once

#include "ksdownload/ports.h"
#include "shell/launcher.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ksdownload::test {

// Records what the window logic shows: the caption, the latest text of each label, every label
// text in order, and the progress. onLabel and onProgress run inside the setters, so a test can
// click buttons during a transfer.
class FakeView : public DownloadView {
public:
    void SetCaption(const std::string &text) override { caption = text; }
    void SetLabel(Label label, const std::string &text) override
    {
        labels[label] = text;
        history.push_back(text);
        if (onLabel)
            onLabel(label, text);
    }
    // A fixed label width, and a text width equal to the character count, make fitting text
    // predictable; for example, a 1000-character text just fills a label.
    int LabelWidth(Label) const override { return 1000; }
    int TextWidth(const std::string &text) const override { return static_cast<int>(text.size()); }
    void SetProgressMaximum(int64_t maximum) override { progressMaximum = maximum; }
    void SetProgressValue(int64_t value) override
    {
        progressValue = value;
        if (onProgress)
            onProgress(value);
    }
    void Show() override { shown = true; }
    void Minimise() override {}
    void Close() override { closed = true; }

    std::string caption;
    std::map<Label, std::string> labels;
    std::vector<std::string> history;
    int64_t progressMaximum = 0;
    int64_t progressValue = 0;
    bool shown = false;
    bool closed = false;
    std::function<void(int64_t)> onProgress;
    std::function<void(Label, const std::string &)> onLabel;
};

class FakeMessages : public MessageWindow {
public:
    // Every message is recorded. A statement gets no answer, a question with no scripted answer
    // left gets 7, and a scripted 0 stands for a window closed without Yes or No.
    std::optional<int32_t> ShowModal(const std::string &message, bool question) override
    {
        shown.emplace_back(message, question);
        if (!question)
            return std::nullopt;
        if (answers.empty())
            return 7;
        const int32_t answer = answers.front();
        answers.pop_front();
        // 0: the window closed without Yes or No.
        return answer == 0 ? std::nullopt : std::optional<int32_t>(answer);
    }
    // Matches by prefix, and only questions, not statements.
    bool Asked(const std::string &start) const
    {
        for (const auto &[message, question] : shown)
            if (question && message.starts_with(start))
                return true;
        return false;
    }

    std::vector<std::pair<std::string, bool>> shown;
    std::deque<int32_t> answers;
};

// Records each program start and each opened path, and reports success for every call.
class FakeLauncher : public shell::Launcher {
public:
    std::optional<std::string> StartProgram(const std::string &program, const std::vector<std::string> &arguments) override
    {
        started.emplace_back(program, arguments);
        return std::nullopt;
    }
    std::optional<std::string> Open(const std::string &path) override
    {
        opened.push_back(path);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    std::vector<std::string> opened;
};

} // namespace ksdownload::test
