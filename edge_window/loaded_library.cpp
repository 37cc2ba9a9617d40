#include "edge_window/loaded_library.h"

#include <dlfcn.h>

namespace tovalo {

LoadedLibrary::LoadedLibrary(const char* soname)
    // Its symbols stay its own: nothing loaded later binds to them by chance.
    : _handle(::dlopen(soname, RTLD_LAZY | RTLD_LOCAL))
{
}

void* LoadedLibrary::symbol(const char* name) const
{
    return _handle ? ::dlsym(_handle, name) : nullptr;
}

} // namespace tovalo
