#pragma once

#include <string_view>

namespace tovalo {

// The names sync clients give the version of a file that lost when two
// computers changed it at once, kept beside the winner. Only the names their
// documentation makes unambiguous: Dropbox's words follow the account's
// language, so only its English name is known; OneDrive's (plans-COMPUTER.json)
// could be any file of the user's, so it is not.
class ConflictNames {
public:
    // Whether file_name, in the folder of the file named data_name, is such a copy of it.
    static bool is_copy(std::string_view file_name, std::string_view data_name);

    // What lies between the file's stem and its extension, one pattern per
    // client: '#' a digit, '@' a capital letter or digit, '*' one or more
    // characters other than parentheses and slashes, anything else itself.
    struct Pattern {
        const char* client;
        const char* middle;
    };
    static const Pattern PATTERNS[];
    static const std::size_t PATTERN_COUNT;
};

} // namespace tovalo
