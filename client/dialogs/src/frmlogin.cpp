/*
 * Builds the login window on the skinned window and connects its controls to the click handlers
 * and to `LoginForm`. The boxes' contents live twice: in the Qt controls and in the form's plain
 * fields. `ToBoxes` copies the controls into the form before every action that reads them, and
 * `FromBoxes` copies the form back after `LoadData`. Loading adds the tool tips, loads the stored
 * details, shows the session status and focuses the user name; unloading copies the boxes and then
 * saves them. The form reports status changes and messages through callbacks that this window
 * turns into pictures, pointers and message windows.
 */
#include "dialogs/frmlogin.h"

#include "kit/fonts.h"
#include "kit/frmgeneric.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"
#include "kit/tooltips.h"

#include "logger/procedure.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>

namespace Kestrune {

namespace {

// The module name under which this window's procedures report failures.
constexpr std::string_view Module = "frmLogin";

// Enter on the save check box logs in, as Enter in the boxes does.
class EnterFilter final : public QObject {
public:
    // The filter is given the window as its Qt parent, so it is deleted with the window.
    EnterFilter(QObject *parent, std::function<void()> onEnter) : QObject(parent), m_onEnter(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                // Returning true consumes the key, so the check box does not also act on it.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

// The transparent click area over the background's "save settings" caption.
class ClickArea final : public QWidget {
public:
    ClickArea(QWidget *parent, std::function<void()> onClick) : QWidget(parent), m_onClick(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only the left button clicks the caption; other buttons are ignored.
        if (event->button() == Qt::LeftButton)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Indexed by `ConnectionStatus` code: entry i is the picture `ShowStatus` shows for code i, and
// `StatusFiles` holds its image at the same index.
constexpr const char *StatusPictures[] = {"picConnecting", "picConnected", "picDisconnecting", "picDisconnected"};
constexpr const char *StatusFiles[] = {"dialogs/connecting.png", "dialogs/connected.png", "dialogs/disconnecting.png",
                                       "dialogs/disconnected.png"};

} // namespace

frmLogin::frmLogin(kit::KitHost &host, QWidget *owner, kstConfig::Settings &settings, LoginAccount &account)
    : SkinnedWindow(host, owner), m_form(host, settings, account)
{
    const QFont boxFont = kit::SkinFont(8.25);
    m_username = new QLineEdit(this);
    m_username->setObjectName("txtUsername");
    m_username->setFont(boxFont);
    // The four numbers are left, top, width and height, in the same order as `kit::TwipRect`; the
    // last value is the font size.
    AddControl({"txtUsername", kit::ControlKind::TextBox, 2000, 2475, 3300, 288, 8.25}, m_username);
    m_password = new QLineEdit(this);
    m_password->setObjectName("txtPassword");
    m_password->setFont(boxFont);
    m_password->setEchoMode(QLineEdit::Password);
    AddControl({"txtPassword", kit::ControlKind::TextBox, 2000, 2835, 3300, 288, 8.25}, m_password);
    m_savePassword = new QCheckBox(this);
    m_savePassword->setObjectName("chkSavePassword");
    AddControl({"chkSavePassword", kit::ControlKind::CheckBox, 4335, 3300, 195, 210, 8.25}, m_savePassword);
    // The transparent area lies over the background's caption, so a click on the words toggles the
    // box just as the form decides.
    auto *saveCaption = new ClickArea(this, [this] { lblSavePassword_Click(); });
    saveCaption->setObjectName("lblSavePassword");
    AddControl({"lblSavePassword", kit::ControlKind::Label, 3045, 3290, 1215, 255, 8.25}, saveCaption);

    // The buttons have no hover pictures: only the pointer changes over them.
    AddHoverButton("butLogin", {2000, 3255, 780, 300}, "dialogs/login.png", "dialogs/login.png",
                   [this] { butLogin_Click(); });
    AddHoverButton("butSignUp", {2000, 4200, 810, 300}, "dialogs/signup.png", "dialogs/signup.png",
                   [this] { butSignUp_Click(); });
    AddHoverButton("butSendDetails", {2940, 4200, 2355, 300}, "dialogs/senddetails.png", "dialogs/senddetails.png",
                   [this] { butSendDetails_Click(); });
    AddHoverButton("butClose", {6030, 90, 510, 210}, "dialogs/loginclose.png", "dialogs/loginclose.png",
                   [this] { butClose_Click(); });
    // All four pictures share one rectangle and start hidden; `ShowStatus` makes at most one
    // visible at a time.
    for (int i = 0; i < 4; ++i) {
        auto *picture = new QLabel(this);
        picture->setObjectName(StatusPictures[i]);
        picture->setPixmap(kit::SharedPicture(StatusFiles[i]));
        picture->setScaledContents(true);
        picture->hide();
        // The font is empty because a picture shows no text.
        AddControl({StatusPictures[i], kit::ControlKind::Picture, 2000, 3765, 1575, 135, {}}, picture);
    }

    setTabOrder(m_username, m_password);
    setTabOrder(m_password, m_savePassword);
    connect(m_username, &QLineEdit::returnPressed, this, [this] { butLogin_Click(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { butLogin_Click(); });
    // Enter in either box or on the check box starts a login, as the returnPressed connections
    // above do.
    m_savePassword->installEventFilter(new EnterFilter(this, [this] { butLogin_Click(); }));

    // The callbacks capture `this`; the form is a member, so it never outlives the window they
    // call.
    m_form.onStatus = [this](int16_t code) { ShowStatus(code); };
    m_form.onMessage = [this](const std::string &message, LoginField field) { ShowMessage(message, field); };
}

const std::vector<QPoint> &frmLogin::Points()
{
    // Taken as pixels, the outline reaches past the window: the whole window rectangle shows.
    static const std::vector<QPoint> points{{0, 0}, {6675, 0}, {6675, 5340}, {0, 5340}};
    return points;
}

int16_t frmLogin::GP0X(int16_t n) const { return kit::GP0X(Points(), n); }
int16_t frmLogin::GP0Y(int16_t n) const { return kit::GP0Y(Points(), n); }

kit::WindowDesign frmLogin::Design()
{
    kit::WindowDesign design;
    design.name = "frmLogin";
    design.captionSuffix = " Login";
    design.outline = Points();
    // The size matches the outline's far corner, 6675 by 5340.
    design.widthTwips = 6675;
    design.heightTwips = 5340;
    design.background = "dialogs/loginwindow.png";
    design.opla = kit::CoBrandPictures{"dialogs/loginwindow-opla.png", {}};
    design.kovex = kit::CoBrandPictures{"dialogs/loginwindow-kovex.png", {}};
    return design;
}

void frmLogin::OnLoad(logger::Procedure &load)
{
    // Read once, before the tool tips, so the login and sign-up tips can name the program.
    const QString program = QString::fromStdString(kit::ProgramName());
    load.Run([&] {
        kit::AddCustomToolTips(
            Host(), this,
            {{Control("butSendDetails"),
              "Forgotten your password?\nClick here and your account and password\ndetails will be e-mailed to you."},
             {m_username, "Enter the e-mail address\nthat you signed up with."},
             {m_password, "Enter the password\nthat you chose when you signed up."},
             {Control("butLogin"), "Login to the " + program + " server"},
             {Control("butSignUp"), "Click here to sign-up to " + program}});
    });
    // `LoadData` fills the form's fields first, and only then does `FromBoxes` copy them into the
    // controls.
    load.Run([&] { m_form.LoadData(); }, [&] { FromBoxes(); });
    // Runs after the boxes are filled: it shows the connected picture while a session is open.
    load.Run([&] { m_form.ShowSessionStatus(); });
    load.Run([&] { m_username->setFocus(); });
}

void frmLogin::OnUnload(logger::Procedure &unload)
{
    // The controls are copied into the form first, so `SaveData` stores what the user last typed
    // and ticked.
    unload.Run([&] { ToBoxes(); }, [&] { m_form.SaveData(); });
}

void frmLogin::ToBoxes()
{
    m_form.txtUsername = m_username->text().toStdString();
    m_form.txtPassword = m_password->text().toStdString();
    m_form.chkSavePassword = m_savePassword->isChecked() ? 1 : 0;
}

void frmLogin::FromBoxes()
{
    m_username->setText(QString::fromStdString(m_form.txtUsername));
    m_password->setText(QString::fromStdString(m_form.txtPassword));
    m_savePassword->setChecked(m_form.chkSavePassword != 0);
}

void frmLogin::ShowStatus(int16_t code)
{
    // A code outside 0 to 3, such as the -1 a form starts with, hides every picture.
    for (int i = 0; i < 4; ++i)
        Control(StatusPictures[i])->setVisible(i == code);
    // The two transitional codes show the wait pointer and the two settled codes the arrow; any
    // other code leaves the pointer as it is.
    if (code == StatusConnecting || code == StatusDisconnecting)
        setCursor(Qt::WaitCursor);
    else if (code == StatusConnected || code == StatusDisconnected)
        setCursor(Qt::ArrowCursor);
}

void frmLogin::ShowMessage(const std::string &message, LoginField field)
{
    // The generic window is modal, so the focus moves only after the user closes the message.
    kit::frmGeneric::Show(Host(), this, message, false);
    if (field == LoginField::Username)
        m_username->setFocus();
    else if (field == LoginField::Password)
        m_password->setFocus();
}

void frmLogin::butLogin_Click()
{
    // An Enter or click that arrives after the window has unloaded does nothing.
    if (Unloaded())
        return;
    ToBoxes();
    // `Login` returns true when a session opened or the client must be updated; only then does the
    // window unload.
    const bool close = m_form.Login();
    logger::Procedure click(Host().ErrorEntry(), Module, "butLogin_Click", kit::FollowAnswer);
    if (close)
        click.Run([&] { Unload(); });
    // Pending events run whether or not the window closed.
    click.Run([&] { QCoreApplication::processEvents(); });
}

void frmLogin::butClose_Click()
{
    // `Unload` runs inside a procedure, so its failures are reported under this module.
    logger::Procedure(Host().ErrorEntry(), Module, "butClose_Click", kit::FollowAnswer).Run([&] { Unload(); });
}

void frmLogin::butSignUp_Click()
{
    ToBoxes();
    m_form.SignUp();
}

void frmLogin::butSendDetails_Click()
{
    ToBoxes();
    m_form.SendDetails(this);
}

void frmLogin::lblSavePassword_Click()
{
    // The form toggles from the box's current tick, and the result is then written back to the
    // control.
    ToBoxes();
    m_form.ToggleSavePassword();
    m_savePassword->setChecked(m_form.chkSavePassword != 0);
}

} // namespace Kestrune
