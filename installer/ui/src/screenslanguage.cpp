#include "installer/codepage.h"
#include "installer/stringtable.h"
#include "ui/screenhost.h"
#include "ui/screens.h"
#include "ui/uicontext.h"

namespace installer {

const std::array<LanguageInfo, 5> &InstallerLanguages()
{
    static constexpr std::array<LanguageInfo, 5> kLanguages = {{
        {1, "english", "MediaEngl"},
        {2, "french", "MediaFran"},
        {3, "german", "MediaGerm"},
        {4, "italian", "MediaItal"},
        {5, "spanish", "MediaSpan"},
    }};
    return kLanguages;
}

bool Screens::ApplyLanguage(int number)
{
    for (const LanguageInfo &language : InstallerLanguages()) {
        if (language.number == number)
            m_context.mediaFolder = language.mediaFolder;
    }
    m_host.WriteMediaDir(m_context.mediaFolder);

    // The strings are on the disk; without them nothing can go on, so ask for it, a bounded number
    // of times: a disk that has no strings at all must not hold the user in the prompt for ever.
    int prompts = 0;
    while (!m_strings.Load(m_context.mediaFolder + "\\strings.txt")) {
        if (prompts++ == kDiskPrompts) {
            m_host.ReportError(kNoStrings);
            m_host.Exit();
            return false;
        }
        m_host.ReportError(kDiskPrompt);
    }

    const std::string charsetName = m_strings.Get("LNG_CHARSET");
    if (const auto charset = CharsetFromName(charsetName); !charsetName.empty() && charset)
        SetFontCharset(*charset);

    const std::vector<Screen *> built = Set(ScreenSet::AfterLanguage);
    for (Screen *screen : built)
        m_registry.RegisterScreen(*screen);
    for (Screen *screen : built)
        (void)screen->Create();

    m_host.SetTitleText(m_strings.Get("STR_APP_TITLE"));
    m_host.SetInstallFolder(m_host.DefaultInstallDir());
    return true;
}

} // namespace installer
