// A picture control of the main window: shows one picture stretched over its rectangle (the
// window's picture scale), and runs its handler on a left click when it has one. Picture boxes
// without a picture are bare panels that let their container show through.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace Kestrune {

class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget *parent);

    void SetPixmap(const QPixmap &picture);
    const QPixmap &Pixmap() const { return m_picture; }
    void SetClick(std::function<void()> onClick) { m_onClick = std::move(onClick); }
    // Every button's release over the box, with the button (1 left, 2 right, 4 middle) and the
    // position in pixels.
    void SetMouseUp(std::function<void(int16_t button, QPointF position)> onMouseUp) { m_onMouseUp = std::move(onMouseUp); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_picture;
    std::function<void()> m_onClick;
    std::function<void(int16_t, QPointF)> m_onMouseUp;
    bool m_pressed = false;
};

} // namespace Kestrune
