/*
 * Checks the plan file writer and readers against exact bytes and fixed tables. The writer's
 * layout is pinned byte for byte, including which characters it escapes, and lists written with
 * either line ending must read back to the same plans and the same bytes. Two readers are
 * compared: parse_written_layout, which returns no value for anything outside the writer's own
 * layout, and parse_any_json, which takes any JSON; wherever the first answers, the two must
 * agree. The LOAD_CASES table fixes how items, texts, done values, depth, byte order marks and
 * damage map to a status and a list. The last test checks the skipped and blank counts.
 */
#include "plans/plan_file.h"
#include "plans/text_rules.h"

#include <gtest/gtest.h>

#include "support/plan_printer.h"

#include <string>
#include <vector>

using tovalo::parse_plans;
using tovalo::ParseStatus;
using tovalo::Plan;
using tovalo::PlanList;
using tovalo::serialize_plans;

namespace {
// The exact bytes the writer gives for two plans with CRLF line endings. The layout test compares
// against it, and the example_crlf load case reads it back.
const std::string EXAMPLE_CRLF = "[\r\n  {\r\n    \"text\": \"买牛奶\",\r\n    \"done\": false\r\n"
                                 "  },\r\n  {\r\n    \"text\": \"周五前交周报\",\r\n"
                                 "    \"done\": true\r\n  }\r\n]";
} // namespace

TEST(PlanFileLayout, ExampleIs123BytesWithCrLf)
{
    // The list is written with an explicit "\r\n" rather than the platform's newline, so the
    // expected bytes are the same on every system.
    const std::string bytes = serialize_plans({{"买牛奶", false}, {"周五前交周报", true}}, "\r\n");
    EXPECT_EQ(bytes, EXAMPLE_CRLF);
    // The length is pinned on its own, so that a change to the layout which also changed
    // EXAMPLE_CRLF would still be caught.
    EXPECT_EQ(bytes.size(), 123u);
    // The leading bytes are spelled as hex escapes, so the check holds even if the source's
    // newline escapes were misread.
    EXPECT_EQ(bytes.substr(0, 8), "\x5B\x0D\x0A\x20\x20\x7B\x0D\x0A");
}

TEST(PlanFileLayout, GoldenBytesWithLf)
{
    // An empty list is written as "[]" with no line ending inside or after it.
    EXPECT_EQ(serialize_plans({}, "\n"), "[]");
    EXPECT_EQ(serialize_plans({{"a", false}}, "\n"),
              "[\n  {\n    \"text\": \"a\",\n    \"done\": false\n  }\n]");
#ifdef _WIN32
    // NATIVE_NEWLINE is what PlanStore writes by default; the store test
    // WritesThePlatformsLineEndingByDefault checks the same choice on disk.
    EXPECT_EQ(tovalo::NATIVE_NEWLINE, "\r\n");
#else
    EXPECT_EQ(tovalo::NATIVE_NEWLINE, "\n");
#endif
}

TEST(PlanFileLayout, EscapesExactlyQuoteBackslashAndControls)
{
    struct Case {
        std::string text, written;
    };
    const Case cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0\x01\x0b\x1b\x1f", 5), R"("\u0000\u0001\u000b\u001b\u001f")"},
        {"/ \x7f \xc2\x85 \u2028\u2029 \ufeff", "\"/ \x7f \xc2\x85 \u2028\u2029 \ufeff\""},
        {"周报 \U0001F600", "\"周报 \U0001F600\""}, // one four-byte sequence, no surrogates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::string out;
        tovalo::append_json_string(out, c.text);
        EXPECT_EQ(out, c.written);
        // The escaped string is read back as a one-item list to prove the reader undoes exactly
        // what the writer did.
        const auto back = parse_plans("[{\"text\":" + out + "}]");
        ASSERT_EQ(back.plans.size(), 1u);
        // The reader trims texts, so the expected text is trim_text of the input rather than the
        // input itself.
        EXPECT_EQ(back.plans[0].text, std::string(tovalo::trim_text(c.text)));
    }
}

TEST(PlanFileLayout, RoundTripGivesTheSameListAndTheSameBytes)
{
    // The length argument to the string constructor keeps the embedded NUL; without it the literal
    // would stop at the NUL.
    const PlanList plans{{"买牛奶", false},
                         {"line\nbreak \"quoted\" \\ tab\tend", true},
                         {"x\u2028 emoji \U0001F680 \u200b", false},
                         {std::string("nul \0 inside", 12), true}};
    for (const char* newline : {"\n", "\r\n"}) {
        const std::string bytes = serialize_plans(plans, newline);
        const auto loaded = parse_plans(bytes);
        ASSERT_EQ(loaded.status, ParseStatus::Ok);
        EXPECT_EQ(loaded.plans, plans);
        // Writing the loaded list again must give the very same bytes: the writer depends only on
        // the list and the newline.
        EXPECT_EQ(serialize_plans(loaded.plans, newline), bytes);
    }
}

TEST(PlanFileReaders, TheFastReaderTakesWhatTheWriterWritesAndNothingElse)
{
    const PlanList plans{{"say \"hi\" \\ \t/", true},
                         {"买牛奶 \U0001F600\nline two", false},
                         {std::string("nul \0 and \x1b", 11), true}};
    for (const char* newline : {"\n", "\r\n"}) {
        const std::string bytes = serialize_plans(plans, newline);
        const auto general = tovalo::parse_any_json(bytes);
        const auto fast = tovalo::parse_written_layout(bytes);
        EXPECT_EQ(general.plans, plans);
        // \u escapes, here of the control characters, are left to the general reader.
        EXPECT_FALSE(fast.has_value());
        const PlanList plain(plans.begin(), plans.begin() + 2);
        const auto fast_plain = tovalo::parse_written_layout(serialize_plans(plain, newline));
        ASSERT_TRUE(fast_plain.has_value());
        EXPECT_EQ(fast_plain->plans, plain);
    }
    // Valid JSON in another layout, or damaged text, goes to the general reader.
    for (const std::string& other :
         {std::string("[{\"text\":\"a\",\"done\":true}]"),
          std::string("[\n  {\n    \"text\": \"a\",\n    \"done\": 1\n  }\n]"),
          std::string("[\n  {\n    \"text\": \"\xff\",\n    \"done\": true\n  }\n]"),
          std::string("[\n  {\n    \"text\": \"a\",\n    \"done\": true\n  }\n] "),
          std::string("[\r\n  {\n    \"text\": \"a\",\n    \"done\": true\n  }\n]")}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(tovalo::parse_written_layout(other).has_value());
    }
}

// One plan in exactly the layout the program writes, with the text's bytes as
// given (unescaped) and the done value's literal: what the fast reader takes.
namespace {
// The text bytes are pasted between the quotes without escaping, so a row can hold raw bytes or
// its own escape sequences. The line ending is always LF.
std::string written_layout(const std::string& text_bytes, const std::string& done)
{
    return "[\n  {\n    \"text\": \"" + text_bytes + "\",\n    \"done\": " + done + "\n  }\n]";
}
} // namespace

TEST(PlanFileReaders, BothReadersApplyTheSameRulesToTheWrittenLayout)
{
    struct Case {
        const char* name;
        std::string text_bytes, done;
        ParseStatus status;
        PlanList plans;
    };
    // Each row gives the text bytes and the done literal, plus the status and list both readers
    // must produce. The overlong, surrogate, beyond-range and truncated rows must be Malformed,
    // and the largest code point must pass. Blank and empty texts give an Ok empty list. Any
    // spelling of zero as done, including 0E5 and -0, reads as false.
    const Case cases[] = {
        {"plain", "买牛奶", "true", ParseStatus::Ok, {{"买牛奶", true}}},
        {"trimmed", R"( \u3000 a  b\t\u2029 )", "false", ParseStatus::Ok, {{"a  b", false}}},
        {"trimmed_raw", "\xe3\x80\x80 a b \xc2\xa0", "false", ParseStatus::Ok, {{"a b", false}}},
        {"blank_skipped", "\xe3\x80\x80 \xe2\x80\xa8", "true", ParseStatus::Ok, {}},
        {"empty_skipped", "", "true", ParseStatus::Ok, {}},
        {"zero_with_exponent_is_false", "a", "0E5", ParseStatus::Ok, {{"a", false}}},
        {"negative_zero_is_false", "a", "-0", ParseStatus::Ok, {{"a", false}}},
        {"overlong_c0", "a\xc0\xaf", "true", ParseStatus::Malformed, {}},
        {"overlong_c1", "\xc1\xbf", "true", ParseStatus::Malformed, {}},
        {"overlong_three_bytes", "\xe0\x80\xaf", "true", ParseStatus::Malformed, {}},
        {"encoded_high_surrogate", "\xed\xa0\x80", "true", ParseStatus::Malformed, {}},
        {"encoded_low_surrogate", "x\xed\xbf\xbf", "true", ParseStatus::Malformed, {}},
        {"beyond_u10ffff", "\xf4\x90\x80\x80", "true", ParseStatus::Malformed, {}},
        {"truncated_sequence", "\xe4\xb9", "true", ParseStatus::Malformed, {}},
        {"largest_code_point",
         "\xf4\x8f\xbf\xbf",
         "true",
         ParseStatus::Ok,
         {{"\xf4\x8f\xbf\xbf", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = written_layout(c.text_bytes, c.done);
        const auto result = parse_plans(bytes);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.plans, c.plans);
        const auto general = tovalo::parse_any_json(bytes);
        // The general reader must produce the same status and list as parse_plans, so a file read
        // by either path gives one answer.
        EXPECT_EQ(general.status, c.status) << "the two readers disagree";
        EXPECT_EQ(general.plans, c.plans);
        // Raw text and true or false: the fast reader's own ground, where it must
        // give the same answer rather than pass the file on.
        const bool raw = c.text_bytes.find('\\') == std::string::npos;
        const bool literal = c.done == "true" || c.done == "false";
        const auto fast = tovalo::parse_written_layout(bytes);
        // Outside its own ground the fast reader may decline, but whenever it does answer, its
        // status must still match the table.
        if (raw && literal && c.status == ParseStatus::Ok) {
            ASSERT_TRUE(fast.has_value());
            EXPECT_EQ(fast->plans, c.plans);
        } else if (fast) {
            EXPECT_EQ(fast->status, c.status);
        }
    }
}

// Whatever the fast reader takes, the general reader reads the same: for every
// escape, every control byte and every byte above ASCII, alone in a text in the
// exact written layout, with either line ending and either done value.
TEST(PlanFileReaders, AgreeOnEveryEscapeAndByteInTheWrittenLayout)
{
    // Between letters: an escape of white space alone would make a blank text.
    std::vector<std::string> texts = {"a\\\"b", "a\\\\b", "a\\/b",    "a\\bb", "a\\fb", "a\\nb",
                                      "a\\rb",  "a\\tb",  "a\\u0041", "a\\xb", "a\\"};
    const std::size_t escapes = 8; // the first ones: the fast reader's own ground
    for (int byte = 0; byte <= 0xFF; ++byte) {
        // Quote and backslash are left out because raw, they would end the string or begin an
        // escape.
        if (byte != '"' && byte != '\\') {
            // Each byte is tried alone, then after "a" with two different tails. This shows how it
            // is handled both as the whole text and in the middle of one.
            texts.push_back(std::string(1, static_cast<char>(byte)));
            texts.push_back("a" + std::string(1, static_cast<char>(byte)) + "\xe4\xb9\xb0");
            texts.push_back("a" + std::string(1, static_cast<char>(byte)) + "nb");
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (const std::string newline : {"\n", "\r\n"}) {
            for (const std::string done : {"true", "false"}) {
                std::string bytes = written_layout(texts[i], done);
                // The LF layout is turned into CRLF by replacing each '\n', so both line endings
                // are covered with one helper.
                if (newline != "\n") {
                    std::string crlf;
                    for (char c : bytes)
                        crlf += c == '\n' ? newline : std::string(1, c);
                    bytes = crlf;
                }
                // The printed form makes control and high bytes visible in a failure message.
                SCOPED_TRACE(testing::PrintToString(bytes));
                const auto fast = tovalo::parse_written_layout(bytes);
                if (i < escapes) {
                    ASSERT_TRUE(fast.has_value());
                }
                // Input the fast reader declines belongs to the general reader alone, so there is
                // nothing to compare.
                if (!fast)
                    continue;
                const auto general = tovalo::parse_any_json(bytes);
                // All four fields must match, the counts as well as the list, so the store sees
                // the same result whichever reader answered.
                EXPECT_EQ(fast->status, general.status);
                EXPECT_EQ(fast->plans, general.plans);
                EXPECT_EQ(fast->skipped, general.skipped);
                EXPECT_EQ(fast->blank, general.blank);
            }
        }
    }
}

namespace {

// One row of the parameterised load table: a name, the file content, and the status and list
// parse_plans must produce.
struct LoadCase {
    const char* name;
    std::string content;
    ParseStatus status;
    PlanList plans;
};

// gtest prints the parameter in failure messages. Printing only the name keeps cases whose content
// runs to a million bytes readable.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class PlanFileLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(PlanFileLoad, Reads)
{
    const LoadCase& c = GetParam();
    const auto result = parse_plans(c.content);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.plans, c.plans);
}

// Cases run in table order. The content of each is given to parse_plans and must yield exactly the
// listed status and plans.
const LoadCase LOAD_CASES[] = {
    {"example_crlf", EXAMPLE_CRLF, ParseStatus::Ok, {{"买牛奶", false}, {"周五前交周报", true}}},
    {"cr_only_line_ends", "[\r{\"text\":\"a\"}\r]", ParseStatus::Ok, {{"a", false}}},
    {"empty_array", "[]", ParseStatus::Ok, {}},
    {"whitespace_around", " \t\r\n[]\n ", ParseStatus::Ok, {}},
    {"done_truth",
     R"([{"text":"absent"},{"text":"null","done":null},{"text":"zero","done":0},
        {"text":"empty","done":""},{"text":"false","done":false},{"text":"ea","done":[]},
        {"text":"eo","done":{}},{"text":"negzero","done":-0.0},{"text":"zexp","done":0e10},
        {"text":"one","done":1},{"text":"sfalse","done":"false"},{"text":"s0","done":"0"},
        {"text":"tiny","done":1e-400},{"text":"arr","done":[0]},{"text":"obj","done":{"a":0}},
        {"text":"neg","done":-2},{"text":"big","done":18446744073709551615}])",
     ParseStatus::Ok,
     {{"absent", false},
      {"null", false},
      {"zero", false},
      {"empty", false},
      {"false", false},
      {"ea", false},
      {"eo", false},
      {"negzero", false},
      {"zexp", false},
      {"one", true},
      {"sfalse", true},
      {"s0", true},
      {"tiny", true},
      {"arr", true},
      {"obj", true},
      {"neg", true},
      {"big", true}}},
    {"done_digits",
     R"([{"text":"d1","done":0.1},{"text":"d9","done":9e-400},{"text":"d5","done":-0.05},
        {"text":"z","done":0.0},{"text":"ze","done":-0.000e-99},{"text":"zE","done":0E+9}])",
     ParseStatus::Ok,
     {{"d1", true}, {"d9", true}, {"d5", true}, {"z", false}, {"ze", false}, {"zE", false}}},
    {"blank_and_missing_texts_skipped",
     R"([{"done":true},{"text":""},{"text":" \u3000\t"},{"text":"keep"}])",
     ParseStatus::Ok,
     {{"keep", false}}},
    {"texts_trimmed", R"([{"text":"  a b \n"}])", ParseStatus::Ok, {{"a b", false}}},
    {"member_order_and_extras",
     R"([{"done":true,"x":1,"text":"t","Text":"no","DONE":false}])",
     ParseStatus::Ok,
     {{"t", true}}},
    {"later_duplicate_wins",
     R"([{"text":"a","text":"b","done":true,"done":false}])",
     ParseStatus::Ok,
     {{"b", false}}},
    {"non_string_texts_become_compact_json",
     R"([{"text":12},{"text":-1.50},{"text":true},{"text":false},{"text":null},
        {"text":[1, "a\"b", {"k" : [ ]}]},{"text":{}},{"text":1e-400}])",
     ParseStatus::Ok,
     {{"12", false},
      {"-1.50", false},
      {"true", false},
      {"false", false},
      {"null", false},
      {R"([1,"a\"b",{"k":[]}])", false},
      {"{}", false},
      {"1e-400", false}}},
    {"elements_not_objects_skipped",
     R"([1,"text",null,[{"text":"inner"}],{"text":"ok"}])",
     ParseStatus::Ok,
     {{"ok", false}}},
    {"escaped_text",
     R"([{"text":"\u4e70\ud83d\ude00\/"}])",
     ParseStatus::Ok,
     {{"买\U0001F600/", false}}},
    {"nesting_within_limit",
     "[{\"text\":" + std::string(200, '[') + std::string(200, ']') + "}]",
     ParseStatus::Ok,
     {{std::string(200, '[') + std::string(200, ']'), false}}},

    {"nesting_at_the_limit",
     std::string(tovalo::MAX_JSON_DEPTH, '[') + std::string(tovalo::MAX_JSON_DEPTH, ']'),
     ParseStatus::Ok,
     {}},
    {"nesting_one_beyond_the_limit",
     std::string(tovalo::MAX_JSON_DEPTH + 1, '[') + std::string(tovalo::MAX_JSON_DEPTH + 1, ']'),
     ParseStatus::Malformed,
     {}},

    {"top_object", R"({"text":"a","done":true})", ParseStatus::NotAnArray, {}},
    {"top_string", R"("[]")", ParseStatus::NotAnArray, {}},
    {"top_number", "0", ParseStatus::NotAnArray, {}},
    {"top_null", "null", ParseStatus::NotAnArray, {}},
    {"top_true", "true", ParseStatus::NotAnArray, {}},

    {"empty_file", "", ParseStatus::Malformed, {}},
    {"whitespace_only", " \r\n\t", ParseStatus::Malformed, {}},
    {"byte_order_mark_as_notepad_saves",
     "\xEF\xBB\xBF[\r\n  {\"text\": \"a\", \"done\": true}\r\n]\r\n",
     ParseStatus::Ok,
     {{"a", true}}},
    {"byte_order_mark_alone", "\xEF\xBB\xBF", ParseStatus::Malformed, {}},
    {"byte_order_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF[]", ParseStatus::Malformed, {}},
    {"text_after_value", "[] x", ParseStatus::Malformed, {}},
    {"two_values", "[][]", ParseStatus::Malformed, {}},
    {"trailing_comma_array", R"([{"text":"a"},])", ParseStatus::Malformed, {}},
    {"trailing_comma_object", R"([{"text":"a",}])", ParseStatus::Malformed, {}},
    {"raw_control_in_string", "[{\"text\":\"a\tb\"}]", ParseStatus::Malformed, {}},
    {"raw_newline_in_string", "[{\"text\":\"a\nb\"}]", ParseStatus::Malformed, {}},
    {"nan", R"([{"text":"a","done":NaN}])", ParseStatus::Malformed, {}},
    {"infinity", R"([{"text":"a","done":-Infinity}])", ParseStatus::Malformed, {}},
    {"number_beyond_double", R"([{"text":"a","done":1e400}])", ParseStatus::Malformed, {}},
    {"comment", "[/* x */]", ParseStatus::Malformed, {}},
    {"single_quotes", "[{'text':'a'}]", ParseStatus::Malformed, {}},
    {"invalid_utf8_in_string", "[{\"text\":\"\xff\"}]", ParseStatus::Malformed, {}},
    {"overlong_utf8", "[{\"text\":\"\xc0\xaf\"}]", ParseStatus::Malformed, {}},
    {"encoded_surrogate", "[{\"text\":\"\xed\xa0\x80\"}]", ParseStatus::Malformed, {}},
    {"escaped_lone_surrogate", R"([{"text":"\ud800"}])", ParseStatus::Malformed, {}},
    {"escaped_lone_low_surrogate", R"([{"text":"\udc00x"}])", ParseStatus::Malformed, {}},
    {"truncated", R"([{"text":"a")", ParseStatus::Malformed, {}},
    {"nul_byte_outside_string", std::string("[]\0", 3), ParseStatus::Malformed, {}},
    {"deep_nesting",
     std::string(100000, '[') + std::string(100000, ']'),
     ParseStatus::Malformed,
     {}},
    {"deep_nesting_in_text",
     "[{\"text\":" + std::string(5000, '[') + std::string(5000, ']') + "}]",
     ParseStatus::Malformed,
     {}},
    {"deep_unclosed", std::string(1000000, '['), ParseStatus::Malformed, {}},
};

// The name generator turns each row's name into the test name, so the names must stay valid gtest
// identifiers: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PlanFileLoad, ::testing::ValuesIn(LOAD_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PlanFile, CountsTheItemsThatGaveNoPlanAndWhichOfThemWereBlank)
{
    struct Case {
        const char* name;
        std::string content;
        std::size_t skipped, blank;
    };
    // skipped counts every item that gave no plan: a missing text, a non-object element, or a
    // blank text. blank counts only the last kind. For example, in "both kinds" the blank text and
    // the text-less object give skipped 2 and blank 1.
    const Case cases[] = {
        {"every item a plan", R"([{"text":"a"},{"text":"b","done":true}])", 0, 0},
        {"blank texts only", "[\n  {\n    \"text\": \" \",\n    \"done\": false\n  }\n]", 1, 1},
        {"blank and empty texts", R"([{"text":""},{"text":" \u3000"},{"text":"a"}])", 2, 2},
        {"no text, a scalar, a list", R"([{"done":true},"a bare string",42,[1],{"text":"a"}])", 4,
         0},
        {"both kinds", R"([{"text":" "},{"done":false}])", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tovalo::ParseResult result = tovalo::parse_plans(c.content);
        EXPECT_EQ(result.status, tovalo::ParseStatus::Ok);
        EXPECT_EQ(result.skipped, c.skipped);
        EXPECT_EQ(result.blank, c.blank);
    }
}
