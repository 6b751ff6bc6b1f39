// Balloon tips: a control's tip drawn as a rounded balloon with a small upward tail and an
// engraved text, just below the cursor and sized to its text, in place of the desktop's plain
// tooltip box. The windows add their tips while they load, and only while the setting
// InterfaceEnableTooltips is on at that moment: a window already loaded keeps its tips, and a
// change of the setting shows in the next window that loads.
#pragma once

#include <QRect>
#include <QRegion>
#include <QString>

#include <utility>
#include <vector>

class QWidget;

namespace kit {

class KitHost;

// Gives control a balloon tip with text, line breaks kept. window is the window that holds the
// control; the tip lives as long as it does. The tip shows when the control asks for its tooltip
// (also while the window is inactive) and hides when the pointer leaves it, on a click or after a
// while, as the desktop's own tips do.
void AddCustomToolTip(KitHost &host, QWidget *control, const QString &text, QWidget *window);

// A load routine's tips: each control gets its tip when InterfaceEnableTooltips is on now,
// none otherwise. True when the tips were added.
bool AddCustomToolTips(KitHost &host, QWidget *window, const std::vector<std::pair<QWidget *, QString>> &tips);

// The balloon's place for a cursor position and the extent of its text: 16 pixels wider and 24
// higher than the text, its top left corner 2 pixels left of and 20 below the cursor, so its
// tail tip at (8, 0) lies 6 right of and 20 below it.
QRect BalloonRect(QPoint cursor, QSize textExtent);
// The extent of a tip's text in the balloon font, lines one below the other.
QSize BalloonTextExtent(const QString &text);
// The balloon's outline in its own coordinates: the body, a rectangle from (0, 8) to the far
// corner with rounded corners of 15 x 15, joined with the tail (8, 0), (8, 8), (16, 8).
QRegion BalloonOutline(QSize size);
// Where the text goes: 8 pixels in from the left and right, 16 from the top, 8 from the bottom.
QRect BalloonTextRect(QSize size);

} // namespace kit
