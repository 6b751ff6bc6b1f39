#include "installer/stringtable.h"
#include "sound/soundsystem.h"
#include "ui/screenhost.h"
#include "ui/screens.h"
#include "ui/uicontext.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <cstdio>

namespace installer {

namespace {

std::string FramePath(int number)
{
    char name[40];
    std::snprintf(name, sizeof name, "MainMedia\\installfr_%02d.tga", number);
    return name;
}

} // namespace

bool ProgressScreen::Create()
{
    const UiContext &context = m_env.context;
    m_backgroundLoaded = AddPicture(context.MediaPath("back_progress.tga"));
    for (int number = 1; number <= kFrames; ++number) {
        auto frame = std::make_unique<Picture>();
        frame->SetBounds({4, 110, 542, 161});
        frame->SetAlpha(0.0f);
        if (number == 1)
            (void)frame->SetFile(FramePath(number), false);
        m_frames[static_cast<size_t>(number - 1)] = &AddChild(std::move(frame));
    }

    auto bar = std::make_unique<ProgressBar>();
    bar->SetBounds({55, 307, 441, 20});
    bar->SetTextPosition(StringNumber("INT_PROGRESS_PERCENT_X", 308), 282);
    m_bar = &AddChild(std::move(bar));
    (void)m_bar->Create();

    ScreenHost &host = m_env.host;
    ImageButton &cancel = AddButton(context.MediaPath("text_progress_cancel.tga"), {211, 336, 128, 20}, [&host](Control &) {
        host.ConfirmCancel();
        return 1;
    });
    AddHighlight({211, 336, 128, 21}, {&cancel});
    return FinishCreate();
}

void ProgressScreen::Reset()
{
    m_frameIndex = 0;
    m_previous = m_current = m_frames[0];
    if (m_current != nullptr)
        m_current->SetAlpha(1.0f);
    SetProgress(0.0f);
    for (int number = 2; number <= kFrames; ++number) {
        if (Picture *frame = m_frames[static_cast<size_t>(number - 1)]) {
            (void)frame->SetFile(FramePath(number), false);
            frame->SetAlpha(0.0f);
        }
    }
    UpdateTitle();
}

void ProgressScreen::SetProgress(float fraction)
{
    m_progress = fraction;
    UpdateTitle();
}

std::string ProgressScreen::WindowTitle(double progress, bool cancelled)
{
    const double percent = std::min(progress * 98.9 + 1.1, 100.0);
    if (progress >= 1.0 || cancelled)
        return kFixedTitle;
    char text[16];
    std::snprintf(text, sizeof text, "(%3.1f%%)", percent);
    return std::string(kFixedTitle) + " - " + text;
}

void ProgressScreen::UpdateTitle()
{
    m_env.host.SetWindowTitle(WindowTitle(m_progress, m_env.host.CancelRequested()));
}

int ProgressScreen::FrameNumber(const Picture *frame) const
{
    for (size_t i = 0; i < m_frames.size(); ++i) {
        if (m_frames[i] != nullptr && m_frames[i] == frame)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

void ProgressScreen::AnimationStep()
{
    if (m_frames[0] == nullptr)
        return; // not created
    // Shown without a reset (the resumed installation): start from the first frame.
    if (m_current == nullptr)
        m_previous = m_current = m_frames[0];

    const uint64_t now = m_env.context.Now();
    const double t = m_progress * 10.0;
    if (t - m_frameIndex >= 1.0) {
        m_frameIndex = static_cast<int>(t);
        m_lastFrameChange = now;
        if (m_frameIndex < kFrames) {
            m_previous = m_current;
            m_current = m_frames[static_cast<size_t>(m_frameIndex)];
            m_crossFading = true;
            if (SoundHandle *sound = m_env.context.frameSound)
                sound->Play();
        } else {
            m_previous = m_current = m_frames[kFrames - 1];
            m_crossFading = false;
        }
        if (m_progress > 0.99)
            m_crossFading = false;
    }
    if (m_progress > 1.0)
        m_progress = 1.0;
    m_bar->SetProgress(static_cast<float>(m_progress));
    if (m_crossFading) {
        const double f = static_cast<double>(now - m_lastFrameChange) / static_cast<double>(kFadeMs);
        if (f > 1.0) {
            m_crossFading = false;
        } else {
            m_previous->SetAlpha(static_cast<float>(1.0 - f));
            m_current->SetAlpha(static_cast<float>(f));
            return;
        }
    }
    m_previous->SetAlpha(0.0f);
    m_current->SetAlpha(1.0f);
}

bool ProgressScreen::Update()
{
    // What the step can change on the stage: the frames' alphas and the bar.
    auto look = [this] {
        std::pair<std::array<float, kFrames>, std::string> values{};
        for (size_t i = 0; i < m_frames.size(); ++i)
            values.first[i] = m_frames[i] != nullptr ? m_frames[i]->Alpha() : 0.0f;
        if (m_bar != nullptr)
            values.second = std::to_string(m_bar->FilledWidth()) + m_bar->PercentageText();
        return values;
    };
    const auto before = look();
    AnimationStep();
    if (look() != before)
        m_env.context.RequestRedraw();
    const bool result = Control::Update();
    UpdateTitle();
    return result;
}

} // namespace installer
