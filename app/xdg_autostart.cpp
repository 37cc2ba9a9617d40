/*
 * Turns start-at-login on and off on Linux by keeping a .desktop entry in an autostart folder. An
 * entry counts as this program's when login_entry::starts finds it launching _exe, so enabled()
 * and disabling scan every .desktop file in the folder, while enabling writes only entry_file().
 * Each failure becomes a LoginStartFailure that names the folder and says whether the error was
 * one of permission.
 */
#include "app/xdg_autostart.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "app/login_entry.h"

namespace fs = std::filesystem;

namespace tovalo {

namespace {

// Entries are a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t ENTRY_LIMIT = 64 * 1024;

std::string utf8(const fs::path& path)
{
    // u8string holds char8_t, so its bytes are copied into a plain std::string.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::string read_entry(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text;
    // Reads at most ENTRY_LIMIT bytes and trims the string to what arrived, so an unreadable file
    // gives an empty text.
    text.resize(ENTRY_LIMIT);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

bool write_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A write cut short by a signal is retried; a write of zero bytes counts as failure so the
        // loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

XdgAutostart::XdgAutostart(fs::path folder, fs::path exe, fs::path icon)
    : _folder(std::move(folder)), _exe(std::move(exe)), _icon(std::move(icon))
{
}

fs::path XdgAutostart::account_folder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only absolute paths count: a relative or empty value falls back to HOME, and with neither
    // the empty path makes set_enabled report ENOENT.
    if (config && *config == '/')
        return fs::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? fs::path(home) / ".config" / "autostart" : fs::path();
}

fs::path XdgAutostart::entry_file() const
{
    return _folder / (login_entry::name_for(_exe.parent_path()) + ".desktop");
}

std::vector<fs::path> XdgAutostart::entries_starting_this() const
{
    std::vector<fs::path> found;
    std::error_code error;
    // An iteration error, such as a missing folder, ends the scan with what was found, so no
    // folder reads as disabled.
    for (fs::directory_iterator it(_folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        std::error_code ignored;
        if (file.extension() != ".desktop" || !it->is_regular_file(ignored) ||
            it->file_size(ignored) > ENTRY_LIMIT)
            continue;
        if (login_entry::starts(read_entry(file), utf8(_exe)))
            found.push_back(file);
    }
    return found;
}

bool XdgAutostart::enabled() const
{
    return !entries_starting_this().empty();
}

std::optional<LoginStartFailure> XdgAutostart::set_enabled(bool on)
{
    if (_folder.empty())
        return LoginStartFailure{"$XDG_CONFIG_HOME/autostart", false, ENOENT};
    // Any matching entry, even one not at entry_file(), leaves enabling a no-op.
    if (on)
        return enabled() ? std::nullopt : write_entry();
    for (const fs::path& file : entries_starting_this()) {
        // ENOENT is ignored because an entry already gone no longer starts the program.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            return failure(errno);
    }
    return std::nullopt;
}

std::optional<LoginStartFailure> XdgAutostart::write_entry() const
{
    const auto text = login_entry::desktop_entry(utf8(_exe), utf8(_icon));
    if (!text)
        return failure(EINVAL);
    std::error_code error;
    fs::create_directories(_folder, error);
    if (error)
        return failure(error.value());
    // Written aside and renamed over: a session never reads half an entry.
    const fs::path file = entry_file();
    const fs::path temporary = fs::path(file).concat(".new");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure(errno);
    const bool written = write_all(fd, *text) && ::fsync(fd) == 0;
    // errno is saved before close can change it.
    const int write_error = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        // When the write succeeded, the failure was the rename's, so the current errno belongs to
        // it.
        const int failed = written ? errno : write_error;
        ::unlink(temporary.c_str());
        return failure(failed);
    }
    return std::nullopt;
}

LoginStartFailure XdgAutostart::failure(int error) const
{
    return {utf8(_folder), error == EACCES || error == EPERM || error == EROFS, error};
}

} // namespace tovalo
