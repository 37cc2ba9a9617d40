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
#ifndef _WIN32
#include "app/account_lock.h"
#endif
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
// One try at one name: a copy that ends leaves callers waiting, not answered.
constexpr int ASK_ROUND_MS = 500;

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

SingleInstance::SingleInstance(const fs::path& data_file)
    : _folder(data_file.parent_path()), _name(name_for(data_file, {}))
{
    const QString runtime = runtime_dir();
    _socket_name = socket_name(data_file, runtime);
#ifndef _WIN32
    if (!runtime.isEmpty())
        _account_file = QDir(runtime).filePath(_name + QStringLiteral(".lock")).toStdU16String();
#endif
    take();
}

bool SingleInstance::take()
{
#ifndef _WIN32
    // Two locks, and neither puts anything in the program's folder. In the
    // private runtime directory, one per plan file for this account, which
    // nothing that happens to the program's folder changes: a copy started
    // while the folder was read-only, or before it was mounted again, is found
    // by every later start. It carries the note that says where the copy
    // listens. The folder's own, for every account, where the folder allows it
    // (its file system may not: FAT through FUSE and some shares have no flock;
    // then the first one holds on this computer for this account).
    if (!_account_file.empty()) {
        _account_lock = std::make_unique<AccountLock>(_account_file);
        if (_account_lock->state() == FolderLock::State::HeldElsewhere)
            return false;
    }
#endif
    _lock = std::make_unique<FolderLock>(_folder, _name.toStdString());
    if (_lock->state() == FolderLock::State::HeldElsewhere) {
        release_account_lock();
        return false;
    }
    const bool held = _lock->state() == FolderLock::State::Held || account_lock_held();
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
    return true;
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
#ifndef _WIN32
    if (_account_lock)
        _account_lock->write_note(_channel->full_name().toStdString());
#endif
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
    release_account_lock();
}

bool SingleInstance::account_lock_held() const
{
#ifdef _WIN32
    return false;
#else
    return _account_lock && _account_lock->state() == FolderLock::State::Held;
#endif
}

void SingleInstance::release_account_lock()
{
#ifndef _WIN32
    if (_account_lock)
        _account_lock->release();
#endif
}

QStringList SingleInstance::holder_sockets() const
{
    // The running copy names its socket in the account's lock; started with
    // another runtime directory, it is found through the folder's lock: the
    // sockets its process listens on. Its own name is the fallback.
    QStringList names;
    std::vector<std::string> found = FolderLock::holder_sockets(_folder);
#ifndef _WIN32
    if (!_account_file.empty())
        if (const auto note = AccountLock::read_note(_account_file))
            found.insert(found.begin(), *note);
#endif
    for (const std::string& socket : found) {
        const QString named = QString::fromStdString(socket);
        if (trusted_socket(named) && !names.contains(named))
            names << named;
    }
    if (!_socket_name.isEmpty() && !names.contains(_socket_name))
        names << _socket_name;
    return names;
}

bool SingleInstance::notify_running()
{
    // The running copy may still be starting, or be ending: try for a short
    // while, and take its place once it has gone.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < REACH_MS) {
        for (const QString& name : holder_sockets()) {
            const int left = std::max(1, REACH_MS - static_cast<int>(clock.elapsed()));
            if (LocalChannel::ask(name, std::min(left, ASK_ROUND_MS)))
                return true;
        }
        if (take())
            return false;
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::on_activate(std::function<void()> handler)
{
    _handler = std::move(handler);
}

} // namespace tovalo
