#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What starts the program when its user logs in, one entry per program folder:
// an XDG autostart entry on Linux desktops, a value under the account's Run key
// on Windows. How such an entry names the program, and whether an entry found
// there starts this very executable. Text only: nothing here touches the disk.
namespace tovalo::login_entry {

// The name of this program folder's entry: "tovalo-" and the folder's hash
// (the .desktop file's name without its suffix; the Run key's value name).
std::string name_for(const std::filesystem::path& folder);

// Desktop entries (UTF-8 paths).
//
// The Exec argument that runs this program path: in double quotes, with '"',
// '`', '$' and '\' escaped by a backslash, '%' doubled (a field code otherwise),
// and then escaped as any string value is (each '\' doubled again). Nothing for
// a path no entry can hold: a line break or another control character.
std::optional<std::string> exec_argument(std::string_view path);
// A string value as an entry holds it: '\' doubled. Nothing for control characters.
std::optional<std::string> string_value(std::string_view text);
// A whole login entry that starts exe with icon as its picture (through
// `nice -n 0`); nothing when either path cannot be written in an entry.
std::optional<std::string> desktop_entry(std::string_view exe, std::string_view icon);
// The program an entry's Exec line starts, as a desktop session reads it: the
// string unescaped, field codes expanded to nothing, the first argument
// unquoted (after an `env NAME=value …` prefix, or `nice -n 0` as
// desktop_entry writes it). Nothing when the entry starts
// nothing at login: no [Desktop Entry] Exec, Hidden=true, or
// X-GNOME-Autostart-enabled=false.
std::optional<std::string> started_program(std::string_view entry);
// Whether the entry starts the program at exe (absolute): the same path once
// both are spelled plainly ("//", "/./", "dir/.." read as a file system does).
bool starts(std::string_view entry, std::string_view exe);

// The Windows Run key.
//
// The value's data: the path in double quotes (a Windows path holds none).
std::wstring run_command(std::wstring_view exe);
// Whether a Run value's command line starts exe: its first argument, quoted or
// not, is the same path, whatever the case of its letters and its separators.
bool run_command_starts(std::wstring_view command, std::wstring_view exe);
// Whether its first argument, quoted or not, is a path that is (a call of is).
bool run_command_starts(std::wstring_view command,
                        const std::function<bool(std::wstring_view)>& is);

} // namespace tovalo::login_entry
