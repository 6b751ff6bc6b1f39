#include "app/folderchooser.h"

namespace installer {

namespace {

// The portal first; once it says it cannot ask, the programs.
class DesktopChooser final : public OpenChooser {
public:
    DesktopChooser(const std::string &title, const std::string &parentWindow)
        : m_title(title), m_current(OpenPortalChooser(title, parentWindow))
    {
    }
    std::optional<FolderChoice> Poll() override
    {
        std::optional<FolderChoice> answer = m_current->Poll();
        if (answer && answer->outcome == FolderChoice::Unavailable && !m_programs) {
            m_programs = true;
            m_current = OpenProgramChooser(m_title);
            answer = m_current->Poll();
        }
        return answer;
    }

private:
    std::string m_title;
    std::unique_ptr<OpenChooser> m_current;
    bool m_programs = false;
};

} // namespace

std::unique_ptr<OpenChooser> OpenFolderChooser(const std::string &title, const std::string &parentWindow)
{
    return std::make_unique<DesktopChooser>(title, parentWindow);
}

} // namespace installer
