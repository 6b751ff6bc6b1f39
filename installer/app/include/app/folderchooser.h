// The desktop's folder chooser: the file chooser portal over the session bus where one answers,
// else the programs zenity and kdialog. Each says whether it could ask at all, so that a machine
// with none of them is told so instead of the button doing nothing.
//
// A chooser stays open while the user takes their time: the installer's loop goes on drawing and
// asks the open chooser for its answer at every turn, and no call here waits for the user.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace installer {

struct FolderChoice {
    enum Outcome { Chosen, Cancelled, Unavailable } outcome = Unavailable;
    std::string folder; // a local path, when chosen
};

class OpenChooser {
public:
    virtual ~OpenChooser() = default;
    // The answer once the chooser has closed; nothing while it is open. Never waits.
    virtual std::optional<FolderChoice> Poll() = 0;
};

// org.freedesktop.portal.FileChooser.OpenFile for a folder. `parentWindow` is the portal's window
// identifier ("x11:1a00004"), or empty. Answers Unavailable when no portal takes the request.
std::unique_ptr<OpenChooser> OpenPortalChooser(const std::string &title, const std::string &parentWindow);

// The first of the programs that starts; its standard output is the folder. Answers Unavailable
// when none starts.
std::unique_ptr<OpenChooser> OpenProgramChooser(const std::string &title);

// The portal, then the programs.
std::unique_ptr<OpenChooser> OpenFolderChooser(const std::string &title, const std::string &parentWindow);

} // namespace installer
