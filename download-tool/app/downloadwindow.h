// The download window: a frameless window cut to its outline, showing what its logic
// (DownloadSession) and the shell's rules decide. No decisions are made here.
#pragma once

#include "ksdownload/ports.h"
#include "ksdownload/windowshell.h"

#include <QWidget>

#include <map>

class QLabel;
class QTimer;

namespace ksdownload {

class DownloadSession;
class PictureButton;
class ProgressBar;

class DownloadWindow : public QWidget, public DownloadView {
public:
    // `factor` is the display factor; `skinID` picks the co-brand pictures.
    DownloadWindow(DownloadSession &session, double factor, const std::string &skinID);
    ~DownloadWindow() override;

    void SetCaption(const std::string &text) override;
    void SetLabel(Label label, const std::string &text) override;
    int LabelWidth(Label label) const override;
    int TextWidth(const std::string &text) const override;
    void SetProgressMaximum(int64_t maximum) override;
    void SetProgressValue(int64_t value) override;
    void Show() override;
    void Minimise() override;
    void Close() override;

    // Window pixels of a twips value at the design scale.
    int Pixels(int twips) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Hover();

    DownloadSession &m_session;
    double m_factor;
    Skin m_skin;
    QPixmap m_background;
    std::map<Label, QLabel *> m_labels;
    ProgressBar *m_progress = nullptr;
    PictureButton *m_cancel = nullptr;
    PictureButton *m_pause = nullptr;
    PictureButton *m_control = nullptr;
    QTimer *m_hover = nullptr;
    bool m_closing = false;
};

} // namespace ksdownload
