/*
 * Gives a message box the program's object name, the skin font and a colour style sheet. It also
 * sets the shared KS.ico picture as the window icon. When that picture cannot be loaded, the box
 * keeps the icon it already had.
 */
#include "kit/messagebox.h"

#include "kit/fonts.h"
#include "kit/shared.h"

#include <QMessageBox>

namespace kit {

void StyleMessageBox(QMessageBox &box)
{
    box.setObjectName("kstMessageBox");
    box.setFont(SkinFont(8.25));
    const QPixmap icon = SharedPicture("KS.ico");
    // A null pixmap means the file was missing, unreadable or not a picture.
    if (!icon.isNull())
        box.setWindowIcon(QIcon(icon));
    // The message windows' panel and word buttons: beige body, dark slate text, red buttons.
    box.setStyleSheet("QMessageBox { background: #efe4d9; }"
                      "QMessageBox QLabel { color: #1f2833; }"
                      "QMessageBox QPushButton { background: #b3261e; color: #ffffff; border: 1px solid #7a1812;"
                      " border-radius: 3px; padding: 3px 14px; min-width: 64px; font-weight: bold; }"
                      "QMessageBox QPushButton:hover { background: #cf3a30; }"
                      "QMessageBox QPushButton:focus { border: 1px solid #151c24; }");
}

} // namespace kit
