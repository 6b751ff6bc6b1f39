// A button that is a picture: the hover tick swaps its picture between the rest and the over
// look; a left click runs its handler.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace kit {

class PictureButton : public QWidget {
public:
    PictureButton(QWidget *parent, QPixmap rest, QPixmap over, std::function<void()> onClick);

    // Sets the rest or the over look, every time it is asked (the tick does so on each pass).
    void ShowOver(bool over);
    bool ShowsOver() const { return m_showsOver; }
    const QPixmap &Picture() const { return m_showsOver ? m_over : m_rest; }

    // The pictures are drawn at this multiple of their size (the window's picture scale).
    void SetPictureScale(double scale);
    void SetPictures(QPixmap rest, QPixmap over);

    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_rest;
    QPixmap m_over;
    std::function<void()> m_onClick;
    double m_scale = 1.0;
    bool m_showsOver = false;
};

} // namespace kit
