#include "messagewindow.h"

#include "toolkithost.h"

#include "kit/frmgeneric.h"

namespace ksdownload {

std::optional<int32_t> KitMessageWindow::ShowModal(const std::string &message, bool question)
{
    // The window's own errors are reported through this window too; a window that fails every
    // time it opens must not open itself without end.
    constexpr int kMaxNested = 3;
    if (m_depth >= kMaxNested)
        return std::nullopt;
    struct Nesting {
        int &depth;
        explicit Nesting(int &d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
    } nesting(m_depth);
    const int32_t answer =
        kit::frmGeneric::Show(m_host, nullptr, message, question, kit::GenericWindowValues::DownloadTool());
    if (answer == kit::AnswerYes || answer == kit::AnswerNo)
        return answer;
    return std::nullopt;
}

} // namespace ksdownload
