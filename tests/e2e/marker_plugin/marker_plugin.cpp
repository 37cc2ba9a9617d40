#include "marker_plugin.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Runs when the library is loaded, before Qt asks the plugin anything.
const bool marked = [] {
    if (const char* path = std::getenv("TOVALO_TEST_MARKER")) {
        if (std::FILE* file = std::fopen(path, "w"))
            std::fclose(file);
    }
    return true;
}();

} // namespace
