// The tool's message window: the kit's message window with the tool's values (no taskbar button,
// caption "Message form", OK gives no answer), shown modally.
#pragma once

#include "ksdownload/ports.h"

namespace ksdownload {

class ToolKitHost;

class KitMessageWindow : public MessageWindow {
public:
    explicit KitMessageWindow(ToolKitHost &host) : m_host(host) {}
    std::optional<int32_t> ShowModal(const std::string &message, bool question) override;

private:
    ToolKitHost &m_host;
    int m_depth = 0;
};

} // namespace ksdownload
