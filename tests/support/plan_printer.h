#pragma once

#include <ostream>

#include "plans/plan.h"

namespace tovalo {
// Readable failure messages for plan lists.
inline void PrintTo(const Plan& plan, std::ostream* os)
{
    *os << "{\"" << plan.text << "\", " << (plan.done ? "true" : "false") << "}";
}
} // namespace tovalo
