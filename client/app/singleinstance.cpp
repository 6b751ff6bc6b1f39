#include "singleinstance.h"

#include "files/wholefile.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrune::app {

namespace {

// The folder made 0700 when missing; refused when it is a link, another user's, or open to others.
bool PrivateFolder(const std::string &folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace

class SingleInstance::Private {
public:
    std::string folder;
    files::FileDescriptor lock; // closed after the server: the lock goes last
    std::unique_ptr<QLocalServer> server;
    std::function<void()> onActivate;

    std::string SocketPath() const { return folder + "/kestrune.socket"; }
};

SingleInstance::SingleInstance(std::string folder) : d(std::make_unique<Private>())
{
    d->folder = std::move(folder);
}

SingleInstance::~SingleInstance()
{
    d->server.reset();
}

std::string SingleInstance::DefaultFolder()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::string(runtime) + "/kestrune";
    return "/tmp/kestrune-" + std::to_string(::getuid());
}

bool SingleInstance::Acquire(std::function<void()> onActivate)
{
    if (!PrivateFolder(d->folder))
        return true;
    const std::string lockPath = d->folder + "/kestrune.lock";
    // Only a regular file of our own: a link, a named pipe or a device put at its name is no lock.
    if (files::OpenPlainFileForWriting(AT_FDCWD, lockPath, O_RDWR | O_CREAT, 0600, d->lock))
        return true;
    if (::flock(d->lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        d->lock.Reset();
        return false;
    }
    d->onActivate = std::move(onActivate);
    d->server = std::make_unique<QLocalServer>();
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that crashed: the lock says no one listens on it.
    QLocalServer::removeServer(QString::fromStdString(d->SocketPath()));
    d->server->listen(QString::fromStdString(d->SocketPath()));
    QObject::connect(d->server.get(), &QLocalServer::newConnection, d->server.get(), [this] {
        while (QLocalSocket *socket = d->server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->readAll().contains("activate") && d->onActivate)
                    d->onActivate();
            });
        }
    });
    return true;
}

bool SingleInstance::ActivateRunning(int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(d->SocketPath()));
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write("activate\n");
    const bool written = socket.waitForBytesWritten(timeoutMilliseconds);
    socket.disconnectFromServer();
    return written;
}

} // namespace Kestrune::app
