/*
 * Works out, once per process, where the executable, its resources, the plan file and the
 * per-account data files live. init_paths() fills hidden globals that the exported constant
 * references read, so those references are empty until it has run. The rescue and versions file
 * names carry a hash of the plan file's identity, so every folder gets its own pair.
 */
#include "resources/paths.h"

#include "resources/folder_identity.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <vector>
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace tovalo {

namespace {
fs::path app_dir;
fs::path resource_dir;
fs::path data_file;
fs::path rescue_file;
fs::path versions_file;

fs::path data_home()
{
#ifdef _WIN32
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    // An unset or empty variable gives an empty path, which leaves the rescue and versions files
    // unset.
    return local && *local ? fs::path(local) : fs::path();
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME and HOME are used only when absolute; a relative value is ignored.
    if (xdg && *xdg == '/')
        return fs::path(xdg);
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? fs::path(home) / ".local" / "share" : fs::path();
#endif
}
} // namespace

// FNV-1a: the same name for the same folder in every run, however it is spelled.
std::string path_hash(const fs::path& path)
{
    std::uint64_t hash = 14695981039346656037ull;
    // Hashing file_identity rather than the raw path gives one name for every spelling of the same
    // file.
    for (const char c : file_identity(path)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    // Always 16 lowercase hex digits, zero-padded.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

const fs::path& APP_DIR = app_dir;
const fs::path& RESOURCE_DIR = resource_dir;
const fs::path& DATA_FILE = data_file;
const fs::path& RESCUE_FILE = rescue_file;
const fs::path& VERSIONS_FILE = versions_file;

fs::path executable_dir()
{
    return executable_file().parent_path();
}

fs::path executable_file()
{
    std::error_code error;
#ifdef _WIN32
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the name was cut off, so the buffer doubles and
        // the call is repeated.
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const fs::path exe(std::wstring(buffer.begin(), buffer.end()));
#else
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
#endif
    // canonical() resolves links; when it fails, the absolute path is used instead.
    fs::path resolved = fs::canonical(exe, error);
    if (error)
        resolved = fs::absolute(exe, error);
    return resolved;
}

void init_paths()
{
    // A function-local static runs its initializer once, even across threads, so repeated calls
    // change nothing.
    static const bool once = [] {
        app_dir = executable_dir();
        // This build unpacks nothing at start-up: resources lie beside the executable.
        resource_dir = app_dir;
        data_file = app_dir / "plans.json";
        if (const fs::path home = data_home(); !home.empty()) {
            const std::string hash = path_hash(data_file);
            rescue_file = home / "tovalo" / ("rescue-" + hash + ".json");
            versions_file = home / "tovalo" / ("versions-" + hash + ".json");
        }
        return true;
    }();
    (void)once;
}

fs::path resource_path(const fs::path& dir, std::initializer_list<std::string_view> components)
{
    fs::path result = dir;
    for (std::string_view component : components)
        result /= fs::path(std::u8string(component.begin(), component.end()));
    return result;
}

} // namespace tovalo
