#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "plans/file_ops.h"

namespace tovalo::test {

namespace fs = std::filesystem;

// The real file calls, of which any one can be made to fail.
class FailingFileOps final : public FileOps {
public:
    enum class Call {
        None,
        Create,
        Write,
        Flush,
        Close,
        Replace,
        RenameNew,
        Inspect,
        Overwrite,
        Identify
    };
    Call fail = Call::None;
    bool presence_unknown = false; // a stat error other than absence
    // The file is there but cannot be opened: held without read sharing, no permission.
    bool read_inaccessible = false;

    Presence presence(const fs::path& p) override
    {
        return presence_unknown ? Presence::Unknown : real().presence(p);
    }
    bool inspect(const fs::path& p, Target& t) override
    {
        return fail != Call::Inspect && real().inspect(p, t);
    }
    // Changes what identify() reports, as another mount or file system would.
    std::function<void(const fs::path&, Identity&)> seen_as;
    bool identify(const fs::path& p, Identity& i) override
    {
        if (fail == Call::Identify || !real().identify(p, i))
            return false;
        if (seen_as)
            seen_as(p, i);
        return true;
    }
    bool overwrite(const fs::path& p, std::string_view data) override
    {
        return fail != Call::Overwrite && real().overwrite(p, data);
    }
    ReadStatus read(const fs::path& p, std::size_t limit, std::string& c) override
    {
        return read_inaccessible ? ReadStatus::Inaccessible : real().read(p, limit, c);
    }
    bool create(const fs::path& p, const Target& like, Handle& h) override
    {
        return fail != Call::Create && real().create(p, like, h);
    }
    bool write(Handle h, std::string_view data) override
    {
        if (fail == Call::Write) // a partial write, then the error
            return real().write(h, data.substr(0, data.size() / 2)) && false;
        return real().write(h, data);
    }
    bool flush(Handle h) override { return fail != Call::Flush && real().flush(h); }
    bool close(Handle h) override
    {
        const bool closed = real().close(h);
        return fail != Call::Close && closed;
    }
    bool replace(const fs::path& from, const fs::path& to) override
    {
        ++replace_calls;
        return fail != Call::Replace && real().replace(from, to);
    }
    int replace_calls = 0;
    bool rename_new(const fs::path& from, const fs::path& to) override
    {
        return fail != Call::RenameNew && real().rename_new(from, to);
    }
    void remove(const fs::path& p) override { real().remove(p); }

private:
    static FileOps& real() { return tovalo::native_file_ops(); }
};

} // namespace tovalo::test
