// The installer's seven screens, each a tree of controls built in its Create, and the language
// choice that loads a language's strings and builds the six screens that follow it.
//
// Pictures named "%s\name" come from the current media folder; "MainMedia\name" from that folder.
// Both are relative to the current directory, the disk program's folder.
#pragma once

#include "installer/bitmapfont.h"
#include "ui/controls.h"
#include "ui/screenregistry.h"

#include <array>
#include <string>
#include <vector>

namespace installer {

class ScreenHost;
class Screens;
class StringTable;

// What every screen is built on.
struct ScreenEnvironment {
    UiContext &context;
    ScreenRegistry &registry;
    ScreenHost &host;
    StringTable &strings;
    Screens &screens;
};

class InstallerScreen : public Screen {
public:
    explicit InstallerScreen(const ScreenEnvironment &env) : Screen(env.context), m_env(env) {}

protected:
    // The children's own Create; false when it or the background failed.
    bool FinishCreate();
    ImageButton &AddButton(const std::string &picture, const Rect &bounds, Action action);
    MenuHighlight &AddHighlight(const Rect &bounds, std::initializer_list<ImageButton *> items);
    // A string-table number, or the fallback when the key is missing or empty.
    int32_t StringNumber(const char *key, int32_t fallback) const;

    ScreenEnvironment m_env;
    bool m_backgroundLoaded = false;
};

class LanguageScreen : public InstallerScreen {
public:
    using InstallerScreen::InstallerScreen;
    bool Create() override;
};

class InstallMenuScreen : public InstallerScreen {
public:
    using InstallerScreen::InstallerScreen;
    bool Create() override;
    bool Draw() override;

private:
    Image m_logo;
};

class LicenceScreen : public InstallerScreen {
public:
    using InstallerScreen::InstallerScreen;
    bool Create() override;
    TextBox *Text() const { return m_text; }

private:
    BitmapFont m_font;
    TextBox *m_text = nullptr;
};

class OptionsScreen : public InstallerScreen {
public:
    using InstallerScreen::InstallerScreen;
    bool Create() override;
    bool Draw() override;
    void RefreshFolderText();
    EditBox *FolderBox() const { return m_folder; }
    CheckBox *DesktopIconBox() const { return m_desktopIcon; }

private:
    BitmapFont m_font;
    CheckBox *m_desktopIcon = nullptr;
    EditBox *m_folder = nullptr;
};

class PlayMenuScreen : public InstallerScreen {
public:
    using InstallerScreen::InstallerScreen;
    bool Create() override;
};

class ProgressScreen : public InstallerScreen {
public:
    static constexpr const char *kFixedTitle = "Tesselund Installation";
    static constexpr int kFrames = 10;
    static constexpr uint64_t kFadeMs = 6000;

    using InstallerScreen::InstallerScreen;
    bool Create() override;
    bool Update() override;

    void Reset();
    void SetProgress(float fraction);

    // "Tesselund Installation - (25.8%)" while installing, the fixed title alone otherwise.
    static std::string WindowTitle(double progress, bool cancelled);

    double Progress() const { return m_progress; }
    int FrameIndex() const { return m_frameIndex; }
    // Frames are numbered 1 to 10; 0 for none.
    int PreviousFrame() const { return FrameNumber(m_previous); }
    int CurrentFrame() const { return FrameNumber(m_current); }
    Picture &Frame(int number) { return *m_frames.at(static_cast<size_t>(number - 1)); }
    ProgressBar &Bar() { return *m_bar; }
    bool CrossFading() const { return m_crossFading; }

private:
    void AnimationStep();
    void UpdateTitle();
    int FrameNumber(const Picture *frame) const;

    std::array<Picture *, kFrames> m_frames{};
    Picture *m_previous = nullptr;
    Picture *m_current = nullptr;
    ProgressBar *m_bar = nullptr;
    double m_progress = 0.0;
    uint64_t m_lastFrameChange = 0;
    int m_frameIndex = 0;
    bool m_crossFading = false;
};

class QualityScreen : public InstallerScreen {
public:
    using InstallerScreen::InstallerScreen;
    bool Create() override;
    void ChooseQuality();
    CheckBox *LowBox() const { return m_low; }
    CheckBox *HighBox() const { return m_high; }

private:
    CheckBox *m_low = nullptr;
    CheckBox *m_high = nullptr;
};

struct LanguageInfo {
    int number;
    const char *pictureName; // "english": MainMedia\text_language_english.tga
    const char *mediaFolder;
};
// English "MediaEngl", French "MediaFran", German "MediaGerm", Italian "MediaItal", Spanish
// "MediaSpan", numbered 1 to 5.
const std::array<LanguageInfo, 5> &InstallerLanguages();

// Which screens a start of the installer registers.
enum class ScreenSet {
    Language,          // a new installation, before its language is chosen
    AfterLanguage,     // the rest of a new installation, once the language is chosen
    Installed,         // an installed game: its play menu, and the install menu behind it
    AdditionalInstall, // the additional installation after a restart
};

// The seven screens of one run, and the switches between them. A new screen is a member here and
// a row of Set's table.
class Screens {
public:
    static constexpr const char *kDiskPrompt = "Please, place Tesselund install disk back to the drive.";
    static constexpr const char *kNoStrings = "Cannot load string table. Application will terminate.";
    static constexpr int kDiskPrompts = 10;

    Screens(UiContext &context, ScreenRegistry &registry, ScreenHost &host, StringTable &strings);

    // Sets the media folder, loads its strings (asking for the disk until they load), takes the
    // font character set they name, builds the six screens after the language screen and takes the
    // language's title and default install folder. False (and the program ends) when the strings
    // are still missing after kDiskPrompts prompts.
    bool ApplyLanguage(int number);

    // The screens of a set, in the order they are drawn.
    std::vector<Screen *> Set(ScreenSet set);

    void ShowLicenceScreen() { m_registry.ShowScreen(licence); }
    void ShowOptionsScreen() { m_registry.ShowScreen(options); }
    void ShowInstallMenuScreen() { m_registry.ShowScreen(installMenu); }

private:
    // Made before the screens, which are built on them.
    UiContext &m_context;
    ScreenRegistry &m_registry;
    ScreenHost &m_host;
    StringTable &m_strings;
    ScreenEnvironment Environment() { return {m_context, m_registry, m_host, m_strings, *this}; }

public:
    LanguageScreen language{Environment()};
    InstallMenuScreen installMenu{Environment()};
    LicenceScreen licence{Environment()};
    OptionsScreen options{Environment()};
    PlayMenuScreen playMenu{Environment()};
    ProgressScreen progress{Environment()};
    QualityScreen quality{Environment()};
};

} // namespace installer
