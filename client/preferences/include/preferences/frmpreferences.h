// The preferences window on screen: a skinned window that shows the controls of a Preferences
// object and hands the user's input to it. The Preferences object outlives the window; make a
// new frmPreferences for each showing.
#pragma once

#include "preferences/preferences.h"

#include "kit/skinnedwindow.h"

#include <QCursor>
#include <QTimer>

#include <map>

namespace preferences {

class frmPreferences : public kit::SkinnedWindow {
public:
    frmPreferences(kit::KitHost &host, Preferences &logic, QWidget *owner);
    ~frmPreferences() override;

    Preferences &Logic() { return m_logic; }

    // Shows the controls' state: visibility, values, texts, pictures and the pointer.
    void Sync();
    // One hover tick with the cursor at a screen position.
    void HoverAt(QPoint globalCursor);
    // The strip's mouse-up at a position in pixels from its top left corner.
    void TabStripMouseUp(Qt::MouseButton button, QPointF position);

    static QString PicturePath(std::string_view store);

protected:
    kit::WindowDesign Design() override;
    void PositionGraphics() override;
    void OnLoad(logger::Procedure &load) override;
    void OnUnload(logger::Procedure &unload) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build();
    QWidget *MakeWidget(const LayoutRow &row, QWidget *parent);
    void Input(const std::function<void()> &action);

    Preferences &m_logic;
    QTimer m_hover;
    QCursor m_hand;
    std::map<QWidget *, std::string> m_shownPicture;
    bool m_syncing = false;
};

} // namespace preferences
