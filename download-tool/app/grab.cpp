// ksdownload-grab <folder>: the download window at 40 %, as the user sees it (cut to its outline,
// transparent outside), at display factors 1.0 and 0.8, paused with the pointer on a button, in the
// two co-brand skins, and the tool's message window; PNG files for a person to look at.
#include "frmdownload.h"
#include "toolkithost.h"

#include "ksdownload/downloadsession.h"
#include "ksdownload/program.h"

#include "kit/frmgeneric.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"
#include "kit/snapshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <functional>

namespace {

void ShowProgress(ksdownload::frmDownload &window)
{
    using Label = ksdownload::DownloadView::Label;
    window.SetCaption("40% of patch-7.exe completed");
    window.SetLabel(Label::StatusTitle, "Saving:");
    window.SetLabel(Label::Source, "patch-7.exe from Kestrune Download Server");
    window.SetLabel(Label::Destination, "/home/user/.local/share/kestrune/Patches/Game/patch-7.exe");
    window.SetLabel(Label::Time, "1 min 12 sec (40.96 MB of 102.4 MB copied)");
    window.SetLabel(Label::Rate, "852.3 KB/Sec");
    window.SetProgressMaximum(1000);
    window.SetProgressValue(400);
    // The running figures wait for the loop's next turn, which a picture does not take.
    window.DrawFigures();
}

void ShowPaused(ksdownload::frmDownload &window)
{
    using Label = ksdownload::DownloadView::Label;
    ShowProgress(window);
    window.SetLabel(Label::StatusTitle, "");
    window.SetLabel(Label::Source, "Download paused by user!");
    // The hover tick's looks, set by hand: paused, with the pointer on the resume button.
    auto *pause = static_cast<kit::PictureButton *>(window.Control("butPause"));
    pause->SetPictures(kit::SharedPicture(ksdownload::frmDownload::PicturePath(ksdownload::Picture::ResumeDefault)),
                       kit::SharedPicture(ksdownload::frmDownload::PicturePath(ksdownload::Picture::ResumeOver)));
    pause->ShowOver(true);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ksdownload-grab <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    ksdownload::Program program(ksdownload::ToolEnvironment{});
    ksdownload::DownloadSession session(program);

    const struct {
        const char *name;
        double factor;
        const char *skin;
        std::function<void(ksdownload::frmDownload &)> prepare;
    } shots[] = {
        {"frmDownload-40-1.0", 1.0, "0", ShowProgress},
        {"frmDownload-40-0.8", 0.8, "0", ShowProgress},
        {"frmDownload-paused-1.0", 1.0, "0", ShowPaused},
        {"frmDownload-kovex-1.0", 1.0, "kvx001", ShowProgress},
        {"frmDownload-opla-0.8", 0.8, "OPLA001", ShowProgress},
    };
    int failures = 0;
    for (const auto &shot : shots) {
        ksdownload::ToolKitHost host(shot.factor, shot.skin);
        ksdownload::frmDownload window(host, session);
        window.Load();
        shot.prepare(window);
        const QString path = folder + "/" + shot.name + ".png";
        if (!kit::RenderWindow(window).save(path)) {
            std::fprintf(stderr, "ksdownload-grab: cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    for (double factor : {1.0, 0.8}) {
        ksdownload::ToolKitHost host(factor, "0");
        kit::frmGeneric window(host, nullptr,
                               "A partially downloaded copy of this file already exists\r\n\r\n"
                               "Do you want to try and resume the download?",
                               true, kit::GenericWindowValues::DownloadTool());
        window.Load();
        const QString path = folder + QString("/frmGeneric-ksdownload-%1.png").arg(factor == 1.0 ? "1.0" : "0.8");
        if (!kit::RenderWindow(window).save(path)) {
            std::fprintf(stderr, "ksdownload-grab: cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    std::printf("ksdownload-grab: pictures in %s\n", qPrintable(folder));
    return failures == 0 ? 0 : 1;
}
