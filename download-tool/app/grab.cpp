// ksdownload-grab <folder>: renders the download window at 40 % (display factors 1.0 and 0.8, and
// the paused and co-brand states) to PNG files for a person to look at.
#include "downloadwindow.h"

#include "ksdownload/downloadsession.h"
#include "ksdownload/program.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ksdownload-grab <folder>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::string folder = argv[1];
    ksdownload::Program program(ksdownload::ToolEnvironment{});
    ksdownload::DownloadSession session(program);
    const struct {
        const char *name;
        double factor;
        const char *skin;
    } shots[] = {{"download-40-1.0.png", 1.0, "0"}, {"download-40-0.8.png", 0.8, "0"},
                 {"download-40-kovex.png", 1.0, "KVX001"}, {"download-40-opla.png", 1.0, "opla001"}};
    for (const auto &shot : shots) {
        ksdownload::DownloadWindow window(session, shot.factor, shot.skin);
        using Label = ksdownload::DownloadView::Label;
        window.SetCaption("40% of patch-7.exe completed");
        window.SetLabel(Label::StatusTitle, "Saving:");
        window.SetLabel(Label::Source, "patch-7.exe from Kestrune Download Server");
        window.SetLabel(Label::Destination, "/home/user/.local/share/kestrune/Patches/Game/patch-7.exe");
        window.SetLabel(Label::Time, "1 min 12 sec (40.96 MB of 102.4 MB copied)");
        window.SetLabel(Label::Rate, "852.3 KB/Sec");
        window.SetProgressMaximum(1000);
        window.SetProgressValue(400);
        const QString path = QString::fromStdString(folder + "/" + shot.name);
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
