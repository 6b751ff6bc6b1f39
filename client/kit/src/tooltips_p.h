// The balloon tip window and the watcher that shows it for its control.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QTimer;

namespace kit {

class KitHost;

class BalloonTip : public QWidget {
public:
    // How long a tip stays up while the pointer rests on its control.
    static constexpr int ShowTime = 5000; // ms

    BalloonTip(KitHost &host, QWidget *window, QString text);

    const QString &Text() const { return m_text; }
    // Moves the tip below the cursor, sizes it to its text and shows it without activating it.
    void ShowAt(QPoint globalCursor);
    // Paints the balloon into any painter whose origin is the tip's top left corner.
    void PaintBalloon(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitHost &m_host;
    QString m_text;
    QTimer *m_hideTimer;
};

// Lives as a child of the control: shows the balloon on the control's tooltip request and hides
// it when the pointer leaves, presses or the control hides.
class BalloonWatcher : public QObject {
public:
    BalloonWatcher(QWidget *control, BalloonTip *tip);

    BalloonTip *Tip() const { return m_tip; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<BalloonTip> m_tip;
};

} // namespace kit
