#include "app/single_instance.h"

#include <cstdlib>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include "app/folder_lock.h"
#include "app/local_channel.h"
#include "resources/folder_identity.h"

#ifndef _WIN32
#include <cstdlib>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tovalo {

namespace {

constexpr int REACH_MS = 3000;
// A copy that runs answers at once; nobody at all, sooner.
constexpr int ASK_FIRST_MS = 1000;

SingleInstance* running_instance = nullptr;

// Short and stable for one plan file, however its folder is spelled: the
// socket's path must fit in 108 bytes.
QString name_for(const fs::path& data_file, const QByteArray& account)
{
    const QByteArray identity =
        QByteArray::fromStdString(file_identity(data_file)) + '\0' + account;
    return QStringLiteral("tovalo-") +
           QString::fromLatin1(
               QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24));
}

#ifndef _WIN32
// A directory of this account's that no other account may enter.
bool private_folder(const QString& path)
{
    struct stat folder {};
    return ::lstat(QFile::encodeName(path).constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
}
#endif

// This account's runtime directory, when it is what it should be: its own and
// no other account's way in. Empty otherwise: another account may have made
// /tmp/runtime-<user> first.
QString runtime_dir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#ifndef _WIN32
    if (dir.isEmpty() || !private_folder(dir))
        return {};
#endif
    return dir;
}

QString socket_name(const fs::path& data_file, [[maybe_unused]] const QString& runtime)
{
#ifdef _WIN32
    // Pipes have one namespace for all accounts: the account is part of the name,
    // and the pipe admits only its creator.
    return name_for(data_file, qgetenv("USERNAME"));
#else
    if (runtime.isEmpty())
        return {};
    // Empty too when the path is too long for a socket (108 bytes).
    const QString name = runtime + QLatin1Char('/') + name_for(data_file, {});
    if (QFile::encodeName(name).size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return {};
    return name;
#endif
}

// A socket named in the lock is trusted only inside a directory of this account
// that no other account may enter: anyone who may write the folder writes notes.
bool trusted_socket(const QString& path)
{
#ifdef _WIN32
    Q_UNUSED(path);
    return false;
#else
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    struct stat socket {};
    return private_folder(QFileInfo(path).absolutePath()) &&
           ::lstat(QFile::encodeName(path).constData(), &socket) == 0 && S_ISSOCK(socket.st_mode) &&
           socket.st_uid == ::geteuid();
#endif
}

} // namespace

fs::path SingleInstance::lock_file(const fs::path& data_file)
{
    fs::path lock = data_file;
    lock += ".lock";
    return lock;
}

SingleInstance::SingleInstance(const fs::path& data_file)
{
    const QString runtime = runtime_dir();
    _socket_name = socket_name(data_file, runtime);
    // Two locks. In the private runtime directory, one per plan file for this
    // account, which nothing that happens to the program's folder changes: a
    // copy started while the folder was read-only, or before it was mounted
    // again, is found by every later start. Beside the plan file, one for every
    // account, where the folder allows it (its file system may not: FAT
    // through FUSE and some shares have no flock; then the first one holds on
    // this computer for this account).
    if (!runtime.isEmpty()) {
        const QString folder =
            QDir(runtime).filePath(name_for(data_file, {}) + QStringLiteral(".lock.d"));
        QDir().mkdir(folder);
        _account_lock = std::make_unique<FolderLock>(
            fs::path(QDir(folder).filePath(QStringLiteral("lock")).toStdU16String()));
        if (_account_lock->state() == FolderLock::State::HeldElsewhere) {
            _primary = false;
            return;
        }
    }
    _lock = std::make_unique<FolderLock>(lock_file(data_file));
    if (_lock->state() == FolderLock::State::HeldElsewhere) {
        _account_lock.reset();
        _primary = false;
        return;
    }
    const bool held = _lock->state() == FolderLock::State::Held ||
                      (_account_lock && _account_lock->state() == FolderLock::State::Held);
    if (!held)
        qWarning("tovalo: no lock could be taken; running without one");
    _primary = true;
    running_instance = this;
    static const bool registered = [] {
        std::atexit([] {
            if (running_instance)
                running_instance->release_files();
        });
        return true;
    }();
    Q_UNUSED(registered);
}

SingleInstance::~SingleInstance()
{
    if (running_instance == this)
        running_instance = nullptr;
    _channel.reset(); // removes the socket
    release_files();
}

bool SingleInstance::listen()
{
    // Somebody answers at this plan file's name already: a copy that runs on
    // (its folder's lock lost to a remount, say). It was asked to come out;
    // this one never runs beside it.
    if (!_socket_name.isEmpty() && LocalChannel::ask(_socket_name, ASK_FIRST_MS))
        return false;
    _channel = std::make_unique<LocalChannel>();
    const auto on_show = [this] {
        if (_handler)
            _handler();
    };
    bool listening = !_socket_name.isEmpty() && _channel->listen(_socket_name, on_show);
#ifndef _WIN32
    // No runtime directory to trust, or its name taken by a copy that still
    // answers there: a private folder of this run's own, named in the lock's note.
    if (!listening) {
        char folder[] = "/tmp/tovalo-XXXXXX";
        if (::mkdtemp(folder)) {
            _private_dir = folder;
            listening =
                _channel->listen(QFile::decodeName(folder) + QStringLiteral("/socket"), on_show);
        }
    }
#endif
    if (!listening) {
        qWarning("tovalo: cannot listen for later starts");
        return true;
    }
    _socket_file = _channel->full_name().toStdU16String();
    for (FolderLock* lock : {_lock.get(), _account_lock.get()})
        if (lock)
            lock->write_note(_channel->full_name().toStdString());
    return true;
}

void SingleInstance::release_files()
{
    // Plain file calls: at exit, Qt's event loop may be gone.
    std::error_code ignored;
    if (!_socket_file.empty() && _socket_file.is_absolute())
        fs::remove(_socket_file, ignored);
    _socket_file.clear();
    if (!_private_dir.empty())
        fs::remove(_private_dir, ignored); // empty now: only if nothing else was put there
    _private_dir.clear();
    if (_lock)
        _lock->release();
    if (_account_lock)
        _account_lock->release();
}

bool SingleInstance::notify_running() const
{
    // The running copy names its socket in the lock: it may have been started
    // with another runtime directory. Its own name is the fallback.
    QStringList names;
    for (const FolderLock* lock : {_account_lock.get(), _lock.get()}) {
        if (!lock)
            continue;
        if (const auto note = FolderLock::read_note(lock->file())) {
            const QString named = QString::fromStdString(*note);
            if (trusted_socket(named) && !names.contains(named))
                names << named;
        }
    }
    if (!_socket_name.isEmpty() && !names.contains(_socket_name))
        names << _socket_name;
    // The running copy may still be starting: try for a short while.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < REACH_MS) {
        for (const QString& name : names) {
            const int left = std::max(1, REACH_MS - static_cast<int>(clock.elapsed()));
            if (LocalChannel::ask(name, left))
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::on_activate(std::function<void()> handler)
{
    _handler = std::move(handler);
}

} // namespace tovalo
