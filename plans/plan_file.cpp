/*
 * Reads and writes the plan file as a JSON array of objects with "text" and "done" members.
 * parse_plans first tries WrittenLayoutReader, which accepts only the exact layout serialize_plans
 * produces. Anything else goes to parse_any_json, which feeds nlohmann's SAX parser into PlanSax,
 * building plans from parser events without a document tree. Both readers trim texts, drop blank
 * ones and count what they skipped in the ParseResult. append_json_string is shared by the writer
 * and by PlanSax, which spells nested values out again as JSON text.
 */
#include "plans/plan_file.h"

#include <nlohmann/json.hpp>

#include "plans/text_rules.h"

namespace tovalo {

namespace {

using json = nlohmann::json;

// A JSON number is zero when every digit before its exponent is 0, whatever a
// conversion to double would make of it (1e-400 is not zero).
bool lexeme_is_zero(std::string_view lexeme)
{
    // Sign, point and leading zeros pass, and digits after an exponent are not looked at: "-0.0"
    // and "0e7" are zero, "0.5" is not.
    for (char c : lexeme) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            return false;
    }
    return true;
}

// Builds plans straight from the parser's events, without a document tree.
class PlanSax {
public:
    ParseResult result;
    bool top_is_array = false;

    bool null() { return scalar(Value::Null); }
    bool boolean(bool value) { return scalar(value ? Value::True : Value::False); }
    bool number_integer(json::number_integer_t value)
    {
        // The decimal form is kept so that a text member holding a number reads as it: 42 becomes
        // the text "42".
        _lexeme = std::to_string(value);
        return scalar(value == 0 ? Value::Zero : Value::Number);
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        _lexeme = std::to_string(value);
        return scalar(value == 0 ? Value::Zero : Value::Number);
    }
    bool number_float(json::number_float_t, const std::string& lexeme)
    {
        // The lexeme as written, not a reformatted double, so 1.50 stays "1.50" in a text.
        _lexeme = lexeme;
        return scalar(lexeme_is_zero(lexeme) ? Value::Zero : Value::Number);
    }
    bool string(std::string& value)
    {
        // Set only for this call so that scalar and append_scalar can read or move the parser's
        // string; reset afterwards so that no later event uses it.
        _string = &value;
        const bool ok = scalar(value.empty() ? Value::EmptyString : Value::String);
        _string = nullptr;
        return ok;
    }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open('{'); }
    bool start_array(std::size_t) { return open('['); }
    bool end_object() { return close('}'); }
    bool end_array() { return close(']'); }

    bool key(std::string& name)
    {
        // Inside a captured value, keys are written out as JSON keys. At depth 2, inside an
        // element object, the key picks which member the next value fills, and a repeated key
        // overwrites the earlier value.
        if (_capture_depth > 0) {
            separate();
            append_json_string(_capture, name);
            _capture += ':';
        } else if (_depth == 2) {
            _member = name == "text" ? Member::Text : name == "done" ? Member::Done : Member::Other;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        // Returning false makes sax_parse stop and return false, so a syntax error yields the
        // default result in parse_any_json.
        return false;
    }

private:
    enum class Value { Null, True, False, Zero, Number, EmptyString, String };
    enum class Member { Text, Done, Other };

    bool scalar(Value value)
    {
        // Inside a captured array or object, every scalar is appended in its JSON spelling rather
        // than read as a member.
        if (_capture_depth > 0) {
            separate();
            append_scalar(_capture, value);
            return true;
        }
        if (_depth == 0)
            return true; // a top-level scalar: not an array
        if (_depth == 1) {
            ++result.skipped; // an element that is not an object
            return true;
        }
        if (_depth == 2) {
            // A text that is not a string takes its JSON spelling, so true becomes "true" and null
            // becomes "null"; a string is moved out of the parser to avoid a copy.
            if (_member == Member::Text) {
                _text.clear();
                if (value == Value::String || value == Value::EmptyString)
                    _text = std::move(*_string);
                else
                    append_scalar(_text, value);
                _has_text = true;
            } else if (_member == Member::Done) {
                // Null, false, any zero and "" count as not done; every other value, even the
                // string "false", counts as done.
                _done = !(value == Value::Null || value == Value::False || value == Value::Zero ||
                          value == Value::EmptyString);
            }
        }
        return true;
    }

    void append_scalar(std::string& out, Value value)
    {
        switch (value) {
        case Value::Null:
            out += "null";
            break;
        case Value::True:
            out += "true";
            break;
        case Value::False:
            out += "false";
            break;
        case Value::Zero:
        case Value::Number:
            out += _lexeme;
            break;
        case Value::EmptyString:
        case Value::String:
            append_json_string(out, *_string);
            break;
        }
    }

    // Inside a captured value, a comma goes before every value or key that does
    // not directly follow an opening bracket or a colon.
    void separate()
    {
        // An empty capture has no previous value. Otherwise "[1" followed by 2 becomes "[1,2",
        // while "[" followed by 1 becomes "[1".
        if (!_capture.empty()) {
            const char last = _capture.back();
            if (last != '{' && last != '[' && last != ':')
                _capture += ',';
        }
    }

    bool open(char bracket)
    {
        // Nesting deeper than MAX_JSON_DEPTH aborts the whole parse.
        if (_depth >= MAX_JSON_DEPTH)
            return false;
        ++_depth;
        if (_capture_depth > 0) {
            separate();
            _capture += bracket;
            ++_capture_depth;
        } else if (_depth == 1) {
            // Depth 1 is the top value; only an array there makes the result usable.
            top_is_array = bracket == '[';
        } else if (_depth == 2) {
            if (bracket == '{') {
                _in_element = true;
                _has_text = false;
                _text.clear();
                _done = false;
            } else {
                // An element that is itself an array counts as skipped. It is captured only to
                // swallow its contents, with Member::Other so that nothing is taken from it.
                ++result.skipped;
                _capture_depth = 1; // swallow the nested array
                _capture.assign(1, bracket);
                _member = Member::Other;
            }
        } else if (_depth == 3 && _in_element) {
            // An array or object as a member's value starts a capture, spelled out as compact JSON
            // text until its bracket closes.
            _capture_depth = 1;
            _capture.assign(1, bracket);
        }
        return true;
    }

    bool close(char bracket)
    {
        --_depth;
        if (_capture_depth > 0) {
            _capture += bracket;
            // The capture ends when its opening bracket closes. It is used only as a member value,
            // with the depth back at 2 inside an element; a swallowed array element ends at depth
            // 1 and is dropped.
            if (--_capture_depth == 0 && _depth == 2 && _in_element) {
                if (_member == Member::Text) {
                    _text = std::move(_capture);
                    _has_text = true;
                } else if (_member == Member::Done) {
                    // A captured value longer than its two brackets has content and counts as
                    // done.
                    _done = _capture.size() > 2; // [] and {} count as false
                }
            }
            return true;
        }
        if (_depth == 1 && _in_element) {
            _in_element = false;
            // When an element object closes, one without text is only skipped, while one whose
            // text is blank after trimming is also counted as blank.
            const std::string_view trimmed = _has_text ? trim_text(_text) : std::string_view();
            if (trimmed.empty()) {
                ++result.skipped;
                result.blank += _has_text ? 1 : 0;
            } else
                result.plans.push_back(Plan{std::string(trimmed), _done});
        }
        return true;
    }

    int _depth = 0;
    int _capture_depth = 0;
    std::string _capture;
    bool _in_element = false;
    Member _member = Member::Other;
    bool _has_text = false;
    std::string _text;
    bool _done = false;
    std::string _lexeme;
    std::string* _string = nullptr;
};

} // namespace

namespace {

// Reads the layout that serialize_plans writes; any other byte sends the whole
// text to the general reader.
class WrittenLayoutReader {
public:
    explicit WrittenLayoutReader(std::string_view content) : _text(content) {}

    std::optional<ParseResult> read()
    {
        // Any deviation returns nullopt so that the caller falls back to the general reader; the
        // layout must match down to indentation and spacing.
        ParseResult result;
        result.status = ParseStatus::Ok;
        if (_text == "[]")
            return result;
        if (!take("["))
            return std::nullopt;
        // The line break after the opening bracket fixes whether every later one must be LF or
        // CRLF.
        _newline = _text.substr(_pos, 2) == "\r\n" ? "\r\n" : "\n";
        if (!take(_newline))
            return std::nullopt;
        for (;;) {
            std::string text;
            if (!take("  {") || !take(_newline) || !take("    \"text\": ") || !string(text) ||
                !take(",") || !take(_newline) || !take("    \"done\": "))
                return std::nullopt;
            bool done;
            if (take("true"))
                done = true;
            else if (take("false"))
                done = false;
            else
                return std::nullopt;
            if (!take(_newline) || !take("  }"))
                return std::nullopt;
            const std::string_view trimmed = trim_text(text);
            if (trimmed.empty()) {
                ++result.skipped;
                ++result.blank;
            } else if (trimmed.size() == text.size())
                result.plans.push_back(Plan{std::move(text), done});
            else
                result.plans.push_back(Plan{std::string(trimmed), done});
            if (take(",")) {
                if (!take(_newline))
                    return std::nullopt;
                continue;
            }
            // serialize_plans ends with the bracket and no line break, so nothing may follow it.
            if (take(_newline) && take("]") && _pos == _text.size())
                return result;
            return std::nullopt;
        }
    }

private:
    bool take(std::string_view expected)
    {
        if (_text.substr(_pos, expected.size()) != expected)
            return false;
        _pos += expected.size();
        return true;
    }

    bool string(std::string& out)
    {
        if (!take("\""))
            return false;
        // Read as unsigned bytes so that the 0x20 and 0x80 comparisons hold where char is signed.
        const auto* bytes = reinterpret_cast<const unsigned char*>(_text.data());
        for (;;) {
            std::size_t i = _pos;
            bool ascii = true;
            // A run of plain bytes up to a quote, a backslash or a control byte, copied in one
            // append.
            while (i < _text.size() && bytes[i] != '"' && bytes[i] != '\\' && bytes[i] >= 0x20) {
                ascii &= bytes[i] < 0x80;
                ++i;
            }
            // A raw control byte, or the end of the input inside a string, is not this layout.
            if (i >= _text.size() || bytes[i] < 0x20)
                return false;
            // Only runs with bytes at or above 0x80 need the UTF-8 check; invalid UTF-8 goes to
            // the general reader.
            if (!ascii && !is_valid_utf8(_text.substr(_pos, i - _pos)))
                return false;
            out.append(_text, _pos, i - _pos);
            _pos = i + 1;
            if (bytes[i] == '"')
                return true;
            if (_pos >= _text.size())
                return false;
            switch (_text[_pos++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                return false; // \u escapes are the general reader's
            }
        }
    }

    std::string_view _text;
    std::size_t _pos = 0;
    std::string_view _newline;
};

} // namespace

std::optional<ParseResult> parse_written_layout(std::string_view content)
{
    return WrittenLayoutReader(content).read();
}

ParseResult parse_plans(std::string_view content)
{
    if (auto result = parse_written_layout(content))
        return std::move(*result);
    return parse_any_json(content);
}

ParseResult parse_any_json(std::string_view content)
{
    // A byte-order mark, as Windows editors (Notepad before 2019) put before
    // UTF-8: the JSON text follows it. The program never writes one.
    if (content.starts_with("\xEF\xBB\xBF"))
        content.remove_prefix(3);
    // The parser would skip another one silently.
    if (content.starts_with("\xEF\xBB\xBF"))
        return {};
    // No valid JSON text holds a raw NUL byte, and the parser would take one for the end.
    if (content.find('\0') != std::string_view::npos)
        return {};
    PlanSax sax;
    bool ok = false;
    try {
        // The final true makes the parse strict: anything after the top-level value fails it. An
        // exception from the parser also counts as failure.
        ok =
            json::sax_parse(content.begin(), content.end(), &sax, json::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        return {};
    // Well-formed JSON that is not an array gives NotAnArray with no plans.
    if (!sax.top_is_array)
        return {ParseStatus::NotAnArray, {}, 0};
    sax.result.status = ParseStatus::Ok;
    return std::move(sax.result);
}

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0; // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes at or above 0x80 are copied unchanged, so UTF-8 passes through as it is; 0x7F is
        // not escaped either.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

std::string serialize_plans(const PlanList& plans, std::string_view newline)
{
    // The same "[]" that WrittenLayoutReader accepts as the empty list.
    if (plans.empty())
        return "[]";
    std::string out;
    std::size_t size = 2 + newline.size();
    for (const Plan& plan : plans)
        size += plan.text.size() + 40 + 4 * newline.size();
    out.reserve(size);
    out += '[';
    out += newline;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        out += "  {";
        out += newline;
        out += "    \"text\": ";
        append_json_string(out, plans[i].text);
        out += ',';
        out += newline;
        out += plans[i].done ? "    \"done\": true" : "    \"done\": false";
        out += newline;
        // The last element has no comma, matching the reader, which continues on a comma and
        // otherwise expects a line break and the closing bracket.
        out += i + 1 < plans.size() ? "  }," : "  }";
        out += newline;
    }
    out += ']';
    return out;
}

} // namespace tovalo
