// A chooser whose answer is known when it is made: none could be opened.
#pragma once

#include "app/folderchooser.h"

namespace installer {

class AnsweredChooser final : public OpenChooser {
public:
    explicit AnsweredChooser(FolderChoice answer) : m_answer(std::move(answer)) {}
    std::optional<FolderChoice> Poll() override { return m_answer; }

private:
    FolderChoice m_answer;
};

} // namespace installer
