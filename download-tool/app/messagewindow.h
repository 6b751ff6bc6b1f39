// The tool's message window: the text and OK, or Yes and No, in a small frameless window of the
// download window's design, shown modally.
#pragma once

#include "ksdownload/ports.h"

namespace ksdownload {

class QtMessageWindow : public MessageWindow {
public:
    explicit QtMessageWindow(double factor) : m_factor(factor) {}
    std::optional<int32_t> ShowModal(const std::string &message, bool question) override;

private:
    double m_factor;
};

} // namespace ksdownload
