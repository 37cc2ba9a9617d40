#pragma once

namespace tovalo {

// A system library opened the first time it is needed instead of at start-up:
// every library linked to the program is loaded, and searched for each symbol
// any library looks up, before the window can be mapped. Linux only.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* soname);
    // Left loaded: a library such as libXi hooks itself into the displays it
    // has served, which would call into it after it had gone.
    ~LoadedLibrary() = default;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The function of that name, typed as its header declares it
    // (get<decltype(name)>); null when the library or the function is missing.
    template <typename Function> Function* get(const char* name) const
    {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    void* _handle = nullptr;
};

} // namespace tovalo
