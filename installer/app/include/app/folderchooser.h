// The desktop's folder chooser: the file chooser portal over the session bus where one answers,
// else the programs zenity and kdialog. Each says whether it could ask at all, so that a machine
// with none of them is told so instead of the button doing nothing.
#pragma once

#include <string>
#include <vector>

namespace installer {

struct FolderChoice {
    enum Outcome { Chosen, Cancelled, Unavailable } outcome = Unavailable;
    std::string folder; // a local path, when chosen
};

// org.freedesktop.portal.FileChooser.OpenFile for a folder; waits for the portal's answer.
// `parentWindow` is the portal's window identifier ("x11:1a00004"), or empty.
FolderChoice ChooseFolderThroughPortal(const std::string &title, const std::string &parentWindow);

// The first of the programs that starts; its standard output is the folder.
FolderChoice ChooseFolderWithProgram(const std::string &title);

// The portal, then the programs.
FolderChoice ChooseFolder(const std::string &title, const std::string &parentWindow);

} // namespace installer
