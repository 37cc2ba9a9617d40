#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plans/plan.h"

namespace tovalo {

#ifdef _WIN32
inline constexpr std::string_view NATIVE_NEWLINE = "\r\n";
#else
inline constexpr std::string_view NATIVE_NEWLINE = "\n";
#endif

// Nesting deeper than this makes a file unreadable; the program's own files nest 2 deep.
inline constexpr int MAX_JSON_DEPTH = 256;

enum class ParseStatus {
    Ok,         // an array; plans holds what it yields
    Malformed,  // not one JSON text (or nested beyond MAX_JSON_DEPTH)
    NotAnArray, // valid JSON, but the top-level value is something else
};

struct ParseResult {
    ParseStatus status = ParseStatus::Malformed;
    PlanList plans;
    std::size_t skipped = 0; // array elements that gave no plan
    std::size_t blank = 0;   // of those, objects whose text is blank: nothing to keep
};

// Reads the content of a plan file. Never throws.
ParseResult parse_plans(std::string_view content);

// The two readers behind parse_plans. The first takes only the exact layout that
// serialize_plans writes, fast, and gives up (no value) on anything else; the
// second reads any JSON text. Where the first gives a result, the second gives
// the same one.
std::optional<ParseResult> parse_written_layout(std::string_view content);
ParseResult parse_any_json(std::string_view content);

// The exact bytes of a plan file holding these plans, lines ended by newline.
std::string serialize_plans(const PlanList& plans, std::string_view newline = NATIVE_NEWLINE);

// Appends text as a JSON string in quotation marks, escaping only the quotation
// mark, the reverse solidus and U+0000 to U+001F.
void append_json_string(std::string& out, std::string_view text);

} // namespace tovalo
