// The download window: a skinned window of the kit (outline, pictures, hover, dragging, scaling)
// that shows what its logic (DownloadSession) and the shell's rules decide. No decisions are
// made here.
#pragma once

#include "ksdownload/ports.h"
#include "ksdownload/windowshell.h"

#include "kit/skinnedwindow.h"

#include <map>
#include <optional>
#include <string>

namespace kit {
class PictureButton;
}

namespace ksdownload {

class DownloadSession;
class ProgressBar;

class frmDownload : public kit::SkinnedWindow, public DownloadView {
public:
    frmDownload(kit::KitHost &host, DownloadSession &session);
    ~frmDownload() override;

    // The outline's 20 points, in pixels before scaling.
    static const std::vector<QPoint> &Points();
    // The shipped picture of a button look, under the shared folder.
    static QString PicturePath(Picture picture);

    void SetCaption(const std::string &text) override;
    void SetLabel(Label label, const std::string &text) override;
    void SetProgressFigures(const ProgressFigures &figures, const std::string &fileName) override;
    int LabelWidth(Label label) const override;
    int TextWidth(const std::string &text) const override;
    void SetProgressMaximum(int64_t maximum) override;
    void SetProgressValue(int64_t value) override;
    void Show() override;
    void Minimise() override;
    void Close() override;

    const ProgressBar &Progress() const { return *m_progress; }
    // Draws the running figures kept since the loop's last turn.
    void DrawFigures();
    // butControl_MouseUp: x and y in pixels within the control as shown.
    void butControl_MouseUp(int button, QPoint at);

protected:
    kit::WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;
    void OnHoverTick(logger::Procedure &tick) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void KeepFigure(std::optional<std::string> &figure, const std::string &text);
    void QueueDraw();

    DownloadSession &m_session;
    std::map<Label, QLabel *> m_labels;
    ProgressBar *m_progress = nullptr;
    kit::PictureButton *m_pause = nullptr;
    kit::PictureButton *m_control = nullptr;
    bool m_pauseShowsResume = false;
    bool m_closing = false;
    // The running figures (caption, time, rate) change with every chunk: only the last of each
    // before the loop's next turn is drawn.
    std::optional<std::string> m_caption;
    std::optional<std::string> m_time;
    std::optional<std::string> m_rate;
    // The last progress report, whose texts are made only when it is drawn.
    std::optional<ProgressFigures> m_figures;
    std::string m_fileName;
    bool m_drawQueued = false;
};

} // namespace ksdownload
