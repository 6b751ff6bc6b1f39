#include "ui/screens.h"

#include "installer/stringtable.h"
#include "ui/screenhost.h"
#include "ui/uicontext.h"

namespace installer {

ScreenHost::~ScreenHost() = default;

bool InstallerScreen::FinishCreate()
{
    const bool children = Control::Create();
    return m_backgroundLoaded && children;
}

ImageButton &InstallerScreen::AddButton(const std::string &picture, const Rect &bounds, Action action)
{
    auto button = std::make_unique<ImageButton>();
    button->SetBounds(bounds);
    // A picture that does not load leaves a button that works but never shows.
    (void)button->ButtonPicture().SetFile(picture, false);
    ImageButton &added = AddChild(std::move(button));
    AddCallback(added, std::move(action));
    return added;
}

MenuHighlight &InstallerScreen::AddHighlight(const Rect &bounds, std::initializer_list<ImageButton *> items)
{
    auto highlight = std::make_unique<MenuHighlight>();
    highlight->SetBounds(bounds);
    for (ImageButton *item : items)
        highlight->AddItem(*item);
    return AddChild(std::move(highlight));
}

int32_t InstallerScreen::StringNumber(const char *key, int32_t fallback) const
{
    const std::string value = m_env.strings.Get(key);
    return value.empty() ? fallback : DecimalValue(value);
}

bool LanguageScreen::Create()
{
    m_backgroundLoaded = AddPicture("MainMedia\\back_language.tga");
    std::vector<ImageButton *> items;
    int32_t y = 308;
    for (const LanguageInfo &language : InstallerLanguages()) {
        const int number = language.number;
        items.push_back(&AddButton(std::string("MainMedia\\text_language_") + language.pictureName + ".tga",
                                   {0, y, 126, 21}, [this, number](Control &) {
                                       if (m_env.screens.ApplyLanguage(number))
                                           m_env.screens.ShowInstallMenuScreen();
                                       return 1;
                                   }));
        y += 20;
    }
    ImageButton &exit = AddButton("MainMedia\\text_language_exit.tga", {404, 388, 146, 21}, [this](Control &) {
        m_env.host.Exit();
        return 1;
    });
    auto &highlight = AddHighlight({0, 307, 550, 100}, {});
    for (ImageButton *item : items)
        highlight.AddItem(*item);
    highlight.AddItem(exit);
    return FinishCreate();
}

bool InstallMenuScreen::Create()
{
    const UiContext &context = m_env.context;
    m_backgroundLoaded = AddPicture(context.MediaPath("back_install.tga"));
    (void)m_logo.SetFile(context.MediaPath("logoR.tga"), false);
    ScreenHost &host = m_env.host;
    ImageButton &install = AddButton(context.MediaPath("text_install_install.tga"), {0, 308, 215, 21}, [this](Control &) {
        m_env.screens.ShowLicenceScreen();
        return 1;
    });
    ImageButton &registration =
        AddButton(context.MediaPath("text_install_registration.tga"), {0, 328, 215, 21}, [&host](Control &) {
            host.OpenRegistration();
            return 1;
        });
    ImageButton &readme = AddButton(context.MediaPath("text_install_readme.tga"), {0, 348, 215, 21}, [&host](Control &) {
        host.OpenReadme();
        return 1;
    });
    ImageButton &manual = AddButton(context.MediaPath("text_install_manual.tga"), {0, 368, 215, 21}, [&host](Control &) {
        host.OpenManual();
        return 1;
    });
    ImageButton &exit = AddButton(context.MediaPath("text_install_exit.tga"), {0, 388, 215, 21}, [&host](Control &) {
        host.Exit();
        return 1;
    });
    AddHighlight({0, 308, 215, 101}, {&install, &registration, &readme, &manual, &exit});
    return FinishCreate();
}

bool InstallMenuScreen::Draw()
{
    (void)Control::Draw();
    Context().Surface().DrawImage(m_logo, 0, 0, 1.0f);
    return true;
}

bool LicenceScreen::Create()
{
    const UiContext &context = m_env.context;
    (void)m_font.Build("Verdana", 7, ColorRGBA::FromBytes(211, 203, 192, 255), false);
    m_backgroundLoaded = AddPicture(context.MediaPath("back_license.tga"));
    auto text = std::make_unique<TextBox>();
    text->SetBounds({20, 115, 505, 201});
    text->SetFont(m_font);
    (void)text->LoadText(context.MediaPath("license.txt"));
    m_text = &AddChild(std::move(text));
    ImageButton &accept = AddButton(context.MediaPath("text_license_accept.tga"), {146, 336, 125, 20}, [this](Control &) {
        m_env.screens.ShowOptionsScreen();
        return 1;
    });
    ImageButton &cancel = AddButton(context.MediaPath("text_license_cancel.tga"), {281, 336, 125, 20}, [this](Control &) {
        m_env.screens.ShowInstallMenuScreen();
        return 1;
    });
    AddHighlight({23, 326, 504, 32}, {&accept, &cancel});
    return FinishCreate();
}

bool OptionsScreen::Create()
{
    const UiContext &context = m_env.context;
    ScreenHost &host = m_env.host;
    m_backgroundLoaded = AddPicture(context.MediaPath("back_options.tga"));
    (void)m_font.Build("MS Sans Serif", 7, ColorRGBA::FromBytes(230, 215, 189, 255), false);

    auto icon = std::make_unique<CheckBox>();
    icon->SetBounds({StringNumber("INT_ICON_CB_X", 0), 270, 20, 20});
    icon->SetChecked(true);
    m_desktopIcon = &AddChild(std::move(icon));
    AddCallback(*m_desktopIcon, [this, &host](Control &) {
        host.SetDesktopIconFlag(m_desktopIcon->Checked());
        return 1;
    });

    auto folder = std::make_unique<EditBox>();
    folder->SetBounds({75, 311, 405, 20});
    folder->SetFont(m_font);
    folder->SetAlignment(kAlignCentre);
    folder->SetReadOnly(false);
    folder->SetText(host.InstallFolder());
    m_folder = &AddChild(std::move(folder));
    // After every accepted key and every mouse event inside the box: the folder follows the text.
    AddCallback(*m_folder, [this, &host](Control &) {
        host.SetInstallFolder(m_folder->GetText());
        return 1;
    });

    ImageButton &install = AddButton(context.MediaPath("text_options_install.tga"), {79, 339, 125, 20}, [&host](Control &) {
        host.StartInstall();
        return 1;
    });
    ImageButton &browse = AddButton(context.MediaPath("text_options_browse.tga"), {213, 339, 125, 20}, [&host](Control &) {
        host.BrowseForInstallDir();
        return 1;
    });
    ImageButton &cancel = AddButton(context.MediaPath("text_options_cancel.tga"), {346, 339, 125, 20}, [this](Control &) {
        m_env.screens.ShowInstallMenuScreen();
        return 1;
    });
    AddHighlight({0, 260, 550, 361}, {&install, &browse, &cancel});
    return FinishCreate();
}

bool OptionsScreen::Draw()
{
    // Also how the box first gets the default folder: the screen is built before it is known.
    if (m_folder != nullptr && m_folder->GetText().empty())
        m_folder->SetText(m_env.host.InstallFolder());
    (void)Control::Draw();
    return true;
}

void OptionsScreen::RefreshFolderText()
{
    if (m_folder != nullptr)
        m_folder->SetText(m_env.host.InstallFolder());
}

bool PlayMenuScreen::Create()
{
    const UiContext &context = m_env.context;
    ScreenHost &host = m_env.host;
    m_backgroundLoaded = AddPicture(context.MediaPath("back_play.tga"));
    ImageButton &play = AddButton(context.MediaPath("text_play_play.tga"), {0, 308, 215, 21}, [&host](Control &) {
        host.PlayGame();
        return 1;
    });
    ImageButton &registration =
        AddButton(context.MediaPath("text_play_registration.tga"), {0, 328, 215, 21}, [&host](Control &) {
            host.OpenRegistration();
            return 1;
        });
    ImageButton &manual = AddButton(context.MediaPath("text_play_manual.tga"), {0, 348, 215, 21}, [&host](Control &) {
        host.OpenManual();
        return 1;
    });
    ImageButton &uninstall = AddButton(context.MediaPath("text_play_uninstall.tga"), {0, 368, 215, 21}, [&host](Control &) {
        host.RunUninstall();
        return 1;
    });
    ImageButton &exit = AddButton(context.MediaPath("text_play_exit.tga"), {0, 388, 215, 21}, [&host](Control &) {
        host.Exit();
        return 1;
    });
    AddHighlight({0, 308, 215, 100}, {&play, &registration, &manual, &uninstall, &exit});
    return FinishCreate();
}

bool QualityScreen::Create()
{
    const UiContext &context = m_env.context;
    m_backgroundLoaded = AddPicture(context.MediaPath("back_quality.tga"));
    auto low = std::make_unique<CheckBox>();
    low->SetBounds({StringNumber("INT_QUALITY1_X", 243), 270, 20, 20});
    m_low = &AddChild(std::move(low));
    AddCallback(*m_low, [this](Control &) {
        m_high->SetChecked(false);
        return 1;
    });
    auto high = std::make_unique<CheckBox>();
    high->SetBounds({StringNumber("INT_QUALITY2_X", 382), 270, 20, 20});
    m_high = &AddChild(std::move(high));
    AddCallback(*m_high, [this](Control &) {
        m_low->SetChecked(false);
        return 1;
    });
    ImageButton &next = AddButton(context.MediaPath("text_quality_continue.tga"), {212, 339, 128, 20}, [this](Control &) {
        ChooseQuality();
        return 1;
    });
    AddHighlight({0, 260, 550, 361}, {&next});
    return FinishCreate();
}

void QualityScreen::ChooseQuality()
{
    // Continue again while the finishing waits for a box: the choice is made already.
    if (m_env.host.FinishingBegun())
        return;
    const char *package = nullptr;
    if (m_low != nullptr && m_low->Checked())
        package = "settingsLow.pak";
    else if (m_high != nullptr && m_high->Checked())
        package = "settingsHigh.pak";
    if (package == nullptr)
        return;
    (void)m_env.host.ExtractPackage(package, m_env.host.InstallFolder());
    m_env.host.FinishInstall();
}

Screens::Screens(UiContext &context, ScreenRegistry &registry, ScreenHost &host, StringTable &strings)
    : m_context(context), m_registry(registry), m_host(host), m_strings(strings)
{
}

std::vector<Screen *> Screens::Set(ScreenSet set)
{
    constexpr auto Bit = [](ScreenSet s) { return 1u << static_cast<unsigned>(s); };
    constexpr unsigned newInstallation = Bit(ScreenSet::AfterLanguage);
    constexpr unsigned installed = Bit(ScreenSet::Installed);
    constexpr unsigned additional = Bit(ScreenSet::AdditionalInstall);
    const struct {
        Screen &screen;
        unsigned sets;
    } rows[] = {
        {language, Bit(ScreenSet::Language)},
        {installMenu, newInstallation | installed},
        {options, newInstallation | installed},
        {licence, newInstallation | installed},
        {playMenu, newInstallation | installed},
        {progress, newInstallation | installed | additional},
        {quality, newInstallation | additional},
    };
    std::vector<Screen *> screens;
    for (const auto &row : rows)
        if (row.sets & Bit(set))
            screens.push_back(&row.screen);
    return screens;
}

} // namespace installer
