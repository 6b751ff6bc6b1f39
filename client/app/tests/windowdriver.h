// Driving the client's real windows from inside its process, as a user would: waiting on the event
// loop, clicking, and answering the windows that open (most of them modal, so inside the click that
// opened them). Shared by the journey tests and the start-up benchmark.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace driving {

// What a step waits for (a window, a page, a search, a download) comes well within this, however
// busy the machine: beside other builds and tests the client and its web engine run tens of times
// slower than at rest, and a minute was seen to run out.
inline constexpr int GenerousMs = 5 * 60 * 1000;

// Runs the event loop until done() holds or the time is up.
inline bool WaitFor(const std::function<bool()> &done, int ms = GenerousMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline QVariant RunScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

inline QWidget *TopLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

// Every text a window shows: its labels, in the order they were made.
inline std::string TextsOf(QWidget *window)
{
    std::string texts;
    for (QLabel *label : window->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts += (texts.empty() ? "" : " | ") + label->text().toStdString();
    return texts;
}

// A left click at a point of the widget (its middle unless given); nothing for a missing widget,
// which the caller's own checks then find.
inline void Click(QWidget *widget, QPoint at = {})
{
    if (widget == nullptr) {
        std::fprintf(stderr, "journey: no such control to click\n");
        return;
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// The windows open over the others: each holds a loop that a click which opened it waits in.
inline std::vector<QPointer<QWidget>> ModalWindows()
{
    std::vector<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal())
            windows.emplace_back(window);
    return windows;
}

// The time an action and the wait on its outcome have together, from the deadline's making. Its
// timer runs in every loop, also a modal window's that the action never left: once the time is
// up, it closes every modal window at each look while it lives, so that the action returns and
// Until() fails at once, with the windows it closed named.
class Deadline {
public:
    explicit Deadline(int ms) : m_ms(ms)
    {
        m_clock.start();
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (Passed())
                CloseModalWindows();
        });
        m_timer.start();
    }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    bool Passed() const { return m_clock.elapsed() >= m_ms; }
    // Runs the event loop until done() holds; false once the time is up. A window closed for the
    // time may itself bring about what was waited on (a dialog's wait for its own closing): the
    // wait has failed all the same.
    bool Until(const std::function<bool()> &done)
    {
        while (m_closed.empty() && !done()) {
            if (Passed()) {
                CloseModalWindows();
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return m_closed.empty();
    }
    // What was still open when the time ran out ("" when nothing was).
    std::string Report() const
    {
        if (m_closed.empty())
            return {};
        std::string text = "the " + std::to_string(m_ms / 1000) + " s ran out with these windows open, closed then:\n";
        for (const std::string &window : m_closed)
            text += "  " + window + "\n";
        return text;
    }

private:
    void CloseModalWindows()
    {
        for (const QPointer<QWidget> &window : ModalWindows()) {
            if (!window)
                continue; // went with one closed before it
            const std::string seen = window->objectName().toStdString() + " [" + window->windowTitle().toStdString() +
                                     "]: " + TextsOf(window);
            m_closed.push_back(seen);
            std::fprintf(stderr, "journey: still open after %.1f s, closing %s\n", m_clock.elapsed() / 1000.0, seen.c_str());
            window->close();
            // A window that refuses to close still must let its caller go.
            if (auto *dialog = qobject_cast<QDialog *>(window.data()); dialog && dialog->isVisible())
                dialog->reject();
            else if (window && window->isVisible())
                window->hide();
        }
    }

    int m_ms;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::vector<std::string> m_closed;
};

// The windows that open while a step runs (most of them modal, so they open inside the click that
// caused them): each must be the next one the step expects, and its answer is given on the spot.
class Windows {
public:
    using Answer = std::function<void(QWidget *)>;

    Windows()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }

    // The next window expected: its object name, and what the user does there.
    void Expect(const QString &name, Answer answer) { m_expected.push_back({name, std::move(answer)}); }
    // Windows expected and not seen yet.
    std::vector<std::string> Pending() const
    {
        std::vector<std::string> names;
        for (const auto &expected : m_expected)
            names.push_back(expected.name.toStdString());
        return names;
    }
    // Every window seen, with its texts, in order.
    const std::vector<std::string> &Seen() const { return m_seen; }
    std::vector<std::string> TakeUnexpected() { return std::exchange(m_unexpected, {}); }
    void ForgetExpected() { m_expected.clear(); }
    // The windows expected are taken as seen but not answered, as by a user who walked away: only
    // a deadline gets the step out of them.
    void LeaveOpen(bool leave) { m_leaveOpen = leave; }

private:
    struct Expected {
        QString name;
        Answer answer;
    };

    void Look()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->objectName() == "frmMain" ||
                std::find(m_answered.begin(), m_answered.end(), window) != m_answered.end())
                continue;
            const QString name = qobject_cast<QFileDialog *>(window) ? "QFileDialog" : window->objectName();
            if (name.isEmpty() || name.startsWith("frmSplash"))
                continue;
            m_answered.emplace_back(window);
            const std::string seen = name.toStdString() + " [" + window->windowTitle().toStdString() + "]: " + TextsOf(window);
            m_seen.push_back(seen);
            std::fprintf(stderr, "journey: window %s\n", seen.c_str());
            if (m_expected.empty() || m_expected.front().name != name) {
                m_unexpected.push_back(seen);
                window->close();
                continue;
            }
            Answer answer = std::move(m_expected.front().answer);
            m_expected.pop_front();
            if (m_leaveOpen)
                continue;
            // Answered from the loop, not from inside this look: the answer may open more windows.
            QTimer::singleShot(0, window, [window, answer = std::move(answer)] { answer(window); });
        }
        // A window that was answered and closed (or deleted) may be shown again later.
        std::erase_if(m_answered, [](const QPointer<QWidget> &window) { return !window || !window->isVisible(); });
    }

    QTimer m_timer;
    std::deque<Expected> m_expected;
    std::vector<QPointer<QWidget>> m_answered;
    std::vector<std::string> m_seen;
    std::vector<std::string> m_unexpected;
    bool m_leaveOpen = false;
};

// Closes a message window with its one button.
inline Windows::Answer Press(const char *button, std::string *texts = nullptr)
{
    return [button, texts](QWidget *window) {
        if (texts != nullptr)
            *texts = TextsOf(window);
        Click(window->findChild<QWidget *>(button));
    };
}

} // namespace driving

using namespace driving;
