/*
 * Tells sync clients' conflict copies by name: is_copy splits the data file's name at its last dot
 * into stem and extension, takes what lies between them in the candidate's name, and tries it
 * against each client's pattern with matches, a small recursive matcher for the wildcards '#', '@'
 * and '*'.
 */
#include "plans/conflict_names.h"

#include <string>

namespace tovalo {

const ConflictNames::Pattern ConflictNames::PATTERNS[] = {
    {"Syncthing", ".sync-conflict-########-######-@@@@@@@"},
    {"Nextcloud", " (conflicted copy ####-##-## ######)"},
    {"ownCloud", "_conflict-########-######"},
    {"Dropbox", " (*'s conflicted copy ####-##-##)"},
    {"Seafile", " (SFConflict * ####-##-##-##-##-##)"},
};
const std::size_t ConflictNames::PATTERN_COUNT = std::size(PATTERNS);

namespace {

bool free_character(char c)
{
    // Parentheses and slashes end a '*' run, so in a pattern like Dropbox's the free part cannot
    // run past its closing parenthesis.
    return c != '(' && c != ')' && c != '/' && c != '\\';
}

bool matches(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
        return text.empty();
    const char want = pattern.front();
    if (want == '*') {
        // One or more, the shortest first: the rest of the pattern is short.
        for (std::size_t taken = 1; taken <= text.size() && free_character(text[taken - 1]);
             ++taken) {
            if (matches(pattern.substr(1), text.substr(taken)))
                return true;
        }
        return false;
    }
    if (text.empty())
        return false;
    const char c = text.front();
    const bool fits = want == '#'   ? c >= '0' && c <= '9'
                      : want == '@' ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
                                    : c == want;
    return fits && matches(pattern.substr(1), text.substr(1));
}

} // namespace

bool ConflictNames::is_copy(std::string_view file_name, std::string_view data_name)
{
    // Only the last dot splits: "archive.tar.gz" gives stem "archive.tar" and extension ".gz",
    // while "notes" is all stem with an empty extension.
    const std::size_t dot = data_name.rfind('.');
    const std::string_view stem =
        dot == std::string_view::npos ? data_name : data_name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : data_name.substr(dot);
    // The name must be longer than stem plus extension, so the data file itself, with an empty
    // middle, is never its own copy.
    if (stem.empty() || file_name.size() <= stem.size() + extension.size() ||
        !file_name.starts_with(stem) || !file_name.ends_with(extension))
        return false;
    const std::string_view middle =
        file_name.substr(stem.size(), file_name.size() - stem.size() - extension.size());
    for (const Pattern& pattern : PATTERNS) {
        if (matches(pattern.middle, middle))
            return true;
    }
    return false;
}

} // namespace tovalo
