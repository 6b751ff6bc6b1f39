// A loaded download window over its logic, as the program makes it, without a server.
#pragma once

#include "fakes.h"
#include "frmdownload.h"
#include "toolkithost.h"

#include "ksdownload/downloadsession.h"
#include "ksdownload/program.h"

#include "kit/picturebutton.h"
#include "kit/shared.h"

#include <QImage>

#include <memory>
#include <string>

namespace ksdownload::test {

class LoadedWindow {
public:
    // Members are built in declaration order, so messages and host exist before the program that
    // uses them. newView builds each view as a loaded frmDownload over this host and the owning
    // session. After the session loads, its view is cast down, giving null if it is not a
    // frmDownload.
    explicit LoadedWindow(double factor = 1.0, const std::string &skin = "0") : host(factor, skin)
    {
        ToolEnvironment environment = DefaultEnvironment();
        environment.messages = &messages;
        environment.newView = [this](DownloadSession &owner) {
            auto made = std::make_unique<frmDownload>(host, owner);
            made->Load();
            return made;
        };
        program = std::make_unique<Program>(std::move(environment));
        host.SetProgram(program.get());
        session = std::make_unique<DownloadSession>(*program);
        session->Load();
        window = dynamic_cast<frmDownload *>(session->View());
    }
    // Unlinks the program from the host first, because members are destroyed in reverse order:
    // program goes before host.
    ~LoadedWindow() { host.SetProgram(nullptr); }

    kit::PictureButton *Button(const char *name) const
    {
        // Unchecked cast, so the named control must be a PictureButton.
        return static_cast<kit::PictureButton *>(window->Control(name));
    }
    static bool Shows(const QPixmap &shown, const QString &picture)
    {
        // A null pixmap never matches. Otherwise the pixels are compared with the shared copy of
        // the named picture.
        return !shown.isNull() && shown.toImage() == kit::SharedPicture(picture).toImage();
    }

    FakeMessages messages;
    ToolKitHost host;
    std::unique_ptr<Program> program;
    std::unique_ptr<DownloadSession> session;
    frmDownload *window = nullptr;
};

} // namespace ksdownload::test
