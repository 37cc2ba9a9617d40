#pragma once

#include <cstddef>
#include <string_view>

namespace tovalo {

// One character read from UTF-8. length is 0 where the bytes there are not
// well-formed UTF-8: a stray or missing continuation byte, an overlong form
// (C0, C1, E0 80..9F, F0 80..8F), an encoded surrogate (ED A0..BF) or anything
// above U+10FFFF. Every reader of text in the program goes by this one rule.
struct Utf8Char {
    char32_t code_point;
    std::size_t length;
};
Utf8Char decode_utf8(std::string_view text, std::size_t pos);
bool is_valid_utf8(std::string_view text);
// How many bytes the first max_characters characters of text take (all of
// them when it has no more). A byte that is not well-formed UTF-8 counts as
// one character, so a cut there never lands inside a character either.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max_characters);

// The characters that end a line of a plan's text: LF, VT, FF, CR, NEL, LS and PS.
bool is_line_break(char32_t c);

// The 29 white-space characters of the trim rule: Unicode category Zs and
// bidirectional classes WS, B and S. Deliberately not a library's notion of
// white space: those differ from this list.
bool is_trim_space(char32_t c);

// The text without white space at either end; inside it nothing changes.
// Stops at bytes that are not valid UTF-8 instead of cutting into them.
std::string_view trim_text(std::string_view text);

inline bool is_blank(std::string_view text)
{
    return trim_text(text).empty();
}

} // namespace tovalo
