#pragma once

#include <filesystem>
#include <vector>

#include "edge_window/login_start.h"

namespace tovalo {

// Start at login on Linux desktops: an XDG autostart entry,
// <folder>/tovalo-<hash of the program folder>.desktop.
class XdgAutostart final : public LoginStart {
public:
    // folder: the account's autostart folder; exe: this program, absolute;
    // icon: its picture.
    XdgAutostart(std::filesystem::path folder, std::filesystem::path exe,
                 std::filesystem::path icon);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart; empty without either.
    static std::filesystem::path account_folder();

    bool enabled() const override;
    std::optional<LoginStartFailure> set_enabled(bool on) override;

    // The entry this program folder writes.
    std::filesystem::path entry_file() const;

private:
    // Every entry in the folder that starts this executable.
    std::vector<std::filesystem::path> entries_starting_this() const;
    std::optional<LoginStartFailure> write_entry() const;
    LoginStartFailure failure(int error) const;

    const std::filesystem::path _folder;
    const std::filesystem::path _exe;
    const std::filesystem::path _icon;
};

} // namespace tovalo
