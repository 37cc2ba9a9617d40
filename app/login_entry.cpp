#include "app/login_entry.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <vector>

#include "resources/paths.h"

namespace tovalo::login_entry {

namespace {

// A program that is everywhere and runs its argument as it is, unchanged: the
// words of Exec before the path. No '$', '"' or backslash in them, which systemd's
// xdg-autostart-generator carries into its units mangled.
constexpr std::string_view RUNNER_WORDS[] = {"nice", "-n", "0"};
constexpr std::string_view RUNNER_PREFIX = "nice -n 0 ";

bool has_control(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A string value as the entry means it: \s, \n, \t, \r and \\ are escapes;
// any other backslash stays as it is.
std::string unescape_value(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            text += ' ';
            break;
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            text += '\\';
            text += value[i];
        }
    }
    return text;
}

// Field codes: %% is a percent sign, every other code stands for files or
// names the session passes, none of them at login.
std::string expand_field_codes(std::string_view command)
{
    std::string text;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] != '%') {
            text += command[i];
            continue;
        }
        if (i + 1 < command.size() && command[i + 1] == '%')
            text += '%';
        ++i;
    }
    return text;
}

// The command's arguments, unquoted as a desktop session splits them: double
// quotes with backslash escapes inside, and (as sessions also take them)
// single quotes and backslashes outside quotes.
std::vector<std::string> split_arguments(std::string_view command)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t'))
            ++i;
        if (i == command.size())
            break;
        std::string argument;
        while (i < command.size() && command[i] != ' ' && command[i] != '\t') {
            const char c = command[i++];
            if (c == '"') {
                while (i < command.size() && command[i] != '"') {
                    if (command[i] == '\\' && i + 1 < command.size())
                        ++i;
                    argument += command[i++];
                }
                ++i; // the closing quote
            } else if (c == '\'') {
                while (i < command.size() && command[i] != '\'')
                    argument += command[i++];
                ++i;
            } else if (c == '\\' && i < command.size()) {
                argument += command[i++];
            } else {
                argument += c;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// A path as the file system reads it: no empty or "." components, ".." taking
// the one before it away. Either separator for Windows paths.
template <typename Char>
std::basic_string<Char> plain_path(std::basic_string_view<Char> path, bool windows)
{
    std::vector<std::basic_string<Char>> parts;
    std::basic_string<Char> part;
    const auto end_part = [&] {
        if (part.size() == 2 && part[0] == Char('.') && part[1] == Char('.')) {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && !(part.size() == 1 && part[0] == Char('.'))) {
            parts.push_back(part);
        }
        part.clear();
    };
    for (const Char c : path) {
        if (c == Char('/') || (windows && c == Char('\\')))
            end_part();
        else
            part += windows ? static_cast<Char>(std::towlower(static_cast<std::wint_t>(c))) : c;
    }
    end_part();
    std::basic_string<Char> plain;
    const bool absolute = !path.empty() && (path[0] == Char('/') || path[0] == Char('\\'));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 || absolute)
            plain += windows ? Char('\\') : Char('/');
        plain += parts[i];
    }
    return plain;
}

} // namespace

std::string name_for(const std::filesystem::path& folder)
{
    return "tovalo-" + path_hash(folder);
}

std::optional<std::string> exec_argument(std::string_view path)
{
    if (has_control(path))
        return std::nullopt;
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    return string_value(quoted);
}

std::optional<std::string> string_value(std::string_view text)
{
    if (has_control(text))
        return std::nullopt;
    std::string value;
    for (const char c : text) {
        value += c;
        if (c == '\\')
            value += '\\';
    }
    return value;
}

std::optional<std::string> desktop_entry(std::string_view exe, std::string_view icon)
{
    const auto exec = exec_argument(exe);
    const auto try_exec = string_value(exe);
    const auto picture = string_value(icon);
    if (!exec || !try_exec || !picture)
        return std::nullopt;
    // The path goes to nice, with no change of priority, as an argument: GLib
    // (GNOME's sessions, gio launch) looks for the program of Exec before it
    // turns %% into %, and skips an entry whose program it cannot find, and
    // systemd's generator refuses a program whose name holds a quote. nice is
    // found everywhere and runs the path as it is ('=' and all, which env would
    // take for a variable).
    // TryExec: an entry left behind by a folder that was moved away is skipped
    // by the session instead of failing at every login.
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Tovalo 待办便签\n"
                        "Comment=登录时启动停靠在屏幕右边缘的待办便签\n";
    entry += "Exec=" + std::string(RUNNER_PREFIX) + *exec + "\n";
    entry += "TryExec=" + *try_exec + "\n";
    entry += "Icon=" + *picture + "\n";
    entry += "Terminal=false\n"
             "StartupNotify=false\n";
    return entry;
}

std::optional<std::string> started_program(std::string_view entry)
{
    std::optional<std::string> exec;
    bool in_group = false;
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        const std::string_view line = trim(entry.substr(0, end));
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_group || equals == std::string_view::npos)
            continue;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "Exec")
            exec = unescape_value(value);
        else if ((key == "Hidden" && value == "true") ||
                 (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return std::nullopt;
    }
    if (!exec)
        return std::nullopt;
    const std::vector<std::string> arguments = split_arguments(expand_field_codes(*exec));
    std::size_t first = 0;
    if (arguments.size() == std::size(RUNNER_WORDS) + 1 &&
        std::equal(std::begin(RUNNER_WORDS), std::end(RUNNER_WORDS), arguments.begin()))
        return arguments.back();
    if (!arguments.empty() && arguments[0] == "env") {
        first = 1;
        while (first < arguments.size() && (arguments[first].find('=') != std::string::npos ||
                                            arguments[first].starts_with('-')))
            ++first;
    }
    if (first >= arguments.size())
        return std::nullopt;
    return arguments[first];
}

bool starts(std::string_view entry, std::string_view exe)
{
    const auto program = started_program(entry);
    // A bare name is looked up on PATH: not a path to this folder.
    return program && program->starts_with('/') &&
           plain_path<char>(*program, false) == plain_path<char>(exe, false);
}

std::wstring run_command(std::wstring_view exe)
{
    return L"\"" + std::wstring(exe) + L"\"";
}

bool run_command_starts(std::wstring_view command, std::wstring_view exe)
{
    const std::wstring wanted = plain_path<wchar_t>(exe, true);
    return run_command_starts(
        command, [&](std::wstring_view path) { return plain_path<wchar_t>(path, true) == wanted; });
}

bool run_command_starts(std::wstring_view command, const std::function<bool(std::wstring_view)>& is)
{
    while (!command.empty() && command.front() == L' ')
        command.remove_prefix(1);
    if (command.starts_with(L'"')) {
        command.remove_prefix(1);
        return is(command.substr(0, command.find(L'"')));
    }
    // Unquoted, Windows tries the command up to each space in turn.
    for (std::size_t space = command.find(L' ');; space = command.find(L' ', space + 1)) {
        if (is(command.substr(0, space)))
            return true;
        if (space == std::wstring_view::npos)
            return false;
    }
}

} // namespace tovalo::login_entry
