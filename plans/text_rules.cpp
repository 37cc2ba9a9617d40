#include "plans/text_rules.h"

#include <cstdint>

namespace tovalo {

bool is_trim_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Decodes the code point that starts at text[pos]; length 0 when not valid UTF-8.
struct Decoded {
    char32_t c;
    std::size_t length;
};

Decoded decode_at(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length;
    char32_t c;
    if (lead < 0x80)
        return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (pos + length > text.size())
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    return {c, length};
}

} // namespace

std::string_view trim_text(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        if (d.length == 0 || !is_trim_space(d.c))
            break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last code point (at most 3 continuation bytes).
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        const Decoded d = decode_at(text, start);
        if (d.length != end - start || !is_trim_space(d.c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace tovalo
