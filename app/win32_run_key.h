#pragma once

#include "app/run_key.h"

namespace tovalo {

// The Run key in the registry, through the Win32 registry functions.
class Win32RunKey final : public RunKey {
public:
    std::vector<Value> values() const override;
    int set(const std::wstring& name, const std::wstring& data) override;
    int remove(const std::wstring& name) override;
    std::string place() const override;
};

} // namespace tovalo
