#include "resources/paths.h"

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
} // namespace

const fs::path& APP_DIR = app_dir;
const fs::path& RESOURCE_DIR = resource_dir;
const fs::path& DATA_FILE = data_file;

fs::path executable_dir()
{
    std::error_code error;
#ifdef _WIN32
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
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
    fs::path resolved = fs::canonical(exe, error);
    if (error)
        resolved = fs::absolute(exe, error);
    return resolved.parent_path();
}

void init_paths()
{
    static const bool once = [] {
        app_dir = executable_dir();
        // This build unpacks nothing at start-up: resources lie beside the executable.
        resource_dir = app_dir;
        data_file = app_dir / "plans.json";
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
