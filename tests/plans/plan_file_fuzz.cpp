// libFuzzer target for the plan file reader. Whatever the bytes, the reader
// returns; every plan it yields has a trimmed, non-blank text; and what the
// writer makes of them reads back to the same plans.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plans/plan_file.h"
#include "plans/text_rules.h"

namespace {

// The fast reader of the written layout agrees with the general one.
void check_readers_agree(std::string_view content)
{
    if (const auto fast = tovalo::parse_written_layout(content)) {
        const tovalo::ParseResult general = tovalo::parse_any_json(content);
        if (general.status != fast->status || general.plans != fast->plans ||
            general.skipped != fast->skipped || general.blank != fast->blank)
            std::abort();
    }
}

// The input as the text of one plan in the exact layout the program writes
// (its first byte picks the line ending and the done value): without this, the
// fuzzer's compact JSON would hardly ever reach the fast reader.
std::string in_written_layout(std::string_view input)
{
    const bool crlf = !input.empty() && (input[0] & 1);
    const bool done = !input.empty() && (input[0] & 2);
    if (!input.empty())
        input.remove_prefix(1);
    const std::string nl = crlf ? "\r\n" : "\n";
    return "[" + nl + "  {" + nl + "    \"text\": \"" + std::string(input) + "\"," + nl +
           "    \"done\": " + (done ? "true" : "false") + nl + "  }" + nl + "]";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const tovalo::ParseResult result = tovalo::parse_plans(content);
    if (result.status != tovalo::ParseStatus::Ok && !result.plans.empty())
        std::abort();
    check_readers_agree(content);
    check_readers_agree(in_written_layout(content));
    for (const tovalo::Plan& plan : result.plans) {
        if (plan.text.empty() || tovalo::trim_text(plan.text) != plan.text)
            std::abort();
    }
    const std::string written = tovalo::serialize_plans(result.plans, "\r\n");
    const tovalo::ParseResult again = tovalo::parse_plans(written);
    if (again.status != tovalo::ParseStatus::Ok || again.plans != result.plans)
        std::abort();
    return 0;
}
