// libFuzzer target for the plan file reader. Whatever the bytes, the reader
// returns; every plan it yields has a trimmed, non-blank text; and what the
// writer makes of them reads back to the same plans.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plans/plan_file.h"
#include "plans/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const tovalo::ParseResult result = tovalo::parse_plans(content);
    if (result.status != tovalo::ParseStatus::Ok && !result.plans.empty())
        std::abort();
    // The fast reader of the written layout agrees with the general one.
    if (const auto fast = tovalo::parse_written_layout(content)) {
        const tovalo::ParseResult general = tovalo::parse_any_json(content);
        if (general.status != fast->status || general.plans != fast->plans ||
            general.skipped != fast->skipped || general.blank != fast->blank)
            std::abort();
    }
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
