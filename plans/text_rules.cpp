/*
 * Applies a single UTF-8 well-formedness rule and a fixed white-space set to plan text.
 * decode_utf8() is the core: validation, prefix cutting and trimming all step through text with
 * it, and none of them cuts into a well-formed character.
 */
#include "plans/text_rules.h"

#include <cstdint>

namespace tovalo {

bool is_trim_space(char32_t c)
{
    // Exactly 29 code points: 5 + 5 + 2 + 1 + 11 + 5 across these ranges and single values.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// pos must be below text.size(), since the lead byte is read without a check.
Utf8Char decode_utf8(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t c;
    std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // shorter forms are overlong
        else if (lead == 0xED)
            high = 0x9F; // beyond are the surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond is above U+10FFFF
    } else {
        // Stray continuation bytes (80..BF) as a lead, C0, C1 and F5..FF all fail here.
        return {0, 0};
    }
    // The length test comes first, so a sequence cut short by the end of text fails before any
    // byte past it is read.
    if (text.size() - pos < length || byte(pos + 1) < low || byte(pos + 1) > high)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return {0, 0};
        // For example, E2 82 AC: c starts as 2, becomes 0x82, then 0x20AC.
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    return {c, length};
}

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<std::uint8_t>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = decode_utf8(text, pos).length;
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

std::size_t utf8_prefix_length(std::string_view text, std::size_t max_characters)
{
    std::size_t pos = 0;
    for (std::size_t characters = 0; characters < max_characters && pos < text.size();
         ++characters) {
        const std::size_t length = decode_utf8(text, pos).length;
        // An invalid byte advances by one. For example, "aé" with max_characters 1 gives 1, and
        // with 2 gives 3.
        pos += length == 0 ? 1 : length;
    }
    return pos;
}

bool is_line_break(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

std::string_view trim_text(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Char d = decode_utf8(text, begin);
        if (d.length == 0 || !is_trim_space(d.code_point))
            break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last code point (at most 3 continuation bytes).
        std::size_t start = end - 1;
        // Steps back over at most three continuation bytes and never past begin, so the front trim
        // is not undone.
        while (start > begin && end - start < 4 &&
               (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        const Utf8Char d = decode_utf8(text, start);
        // The decode must end exactly at end; a stray continuation byte or an invalid sequence
        // stops the trim there. For example, a trailing C2 A0 (U+00A0) is stripped, leaving end
        // two bytes earlier.
        if (d.length != end - start || !is_trim_space(d.code_point))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace tovalo
