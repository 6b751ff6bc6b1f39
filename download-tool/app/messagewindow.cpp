#include "messagewindow.h"

#include "artwork.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace ksdownload {
namespace {

class MessageDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(rect(), art::Background(Skin::Own));
    }
};

} // namespace

std::optional<int32_t> QtMessageWindow::ShowModal(const std::string &message, bool question)
{
    MessageDialog dialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog);
    dialog.setWindowTitle("Message form");
    dialog.setWindowIcon(art::Icon());
    // 4665 by 2940 twips at the design scale.
    dialog.setFixedSize(static_cast<int>(std::lround(311 * m_factor)), static_cast<int>(std::lround(196 * m_factor)));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 44, 18, 14);
    // Plain text: "&" and markup show as written.
    auto *label = new QLabel(QString::fromStdString(message), &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 1);
    auto *buttons = new QHBoxLayout;
    std::optional<int32_t> answer;
    const auto add = [&](const char *text, std::optional<int32_t> value) {
        auto *button = new QPushButton(text, &dialog);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, value] {
            answer = value;
            dialog.accept();
        });
        buttons->addWidget(button);
        return button;
    };
    buttons->addStretch();
    if (question) {
        add("Yes", 6)->setDefault(true);
        add("No", 7);
    } else {
        add("OK", std::nullopt)->setDefault(true);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    dialog.exec();
    return answer;
}

} // namespace ksdownload
