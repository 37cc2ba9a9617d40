#pragma once

#include <string>
#include <vector>

namespace tovalo {

// One plan. text is UTF-8, never blank and never begins or ends with white space.
struct Plan {
    std::string text;
    bool done = false;
    friend bool operator==(const Plan&, const Plan&) = default;
};

using PlanList = std::vector<Plan>;

} // namespace tovalo
