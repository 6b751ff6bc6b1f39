#include "lostdisplay.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace Kestrune::app {

namespace {

struct Hook {
    std::function<void()> close;
    QtMessageHandler previous = nullptr;
    bool closing = false;
};

// A message handler is a plain function: the one object in place is how it finds the close.
Hook *g_installed = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Hook *hook = g_installed;
    if (hook != nullptr && hook->previous != nullptr)
        hook->previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    // Qt's own words, said just before it ends the process; the close runs only on the program's
    // thread, and once.
    if (hook == nullptr || hook->closing || type != QtWarningMsg ||
        !message.startsWith(QLatin1String("The X11 connection broke")) || QCoreApplication::instance() == nullptr ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    hook->closing = true;
    if (hook->close)
        hook->close();
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

class LostDisplay::Private : public Hook {};

LostDisplay::LostDisplay(std::function<void()> close) : d(std::make_unique<Private>())
{
    d->close = std::move(close);
    g_installed = d.get();
    d->previous = qInstallMessageHandler(OnQtMessage);
}

LostDisplay::~LostDisplay()
{
    qInstallMessageHandler(d->previous);
    g_installed = nullptr;
}

} // namespace Kestrune::app
