#include "win/module.h"

#include "network_internal.h"
#include "text_internal.h"
#include "win/error.h"
#include "win/pathmap.h"
#include "win/settings.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace win {
namespace {

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_NOT_CONNECTED = 2250;

std::recursive_mutex& moduleMutex()
{
    static std::recursive_mutex m;
    return m;
}

// What a module is known by: a full path and its file name.
struct ModuleName {
    std::string path;
    std::string fileName;
};

struct ModuleState {
    std::map<link_map*, unsigned> references; // references LoadLibrary handed out
    std::map<link_map*, void*> loaderHandles;
    // The full paths a module was loaded by here, kept while it holds references.
    std::map<link_map*, std::vector<ModuleName>> loadedBy;
    // Modules pinned for the rest of the process, with the loader handle that
    // holds each (never closed).
    std::map<link_map*, void*> pinned;
    ModuleCounters counters;
    DWORD failNext = 0;
    DWORD failNextHandleEx = 0;
    std::string lastError;
    unsigned mprReferences = 0;
    MprMode mprMode = MprMode::Available;
    std::vector<MprCall> mprCalls;
    std::multiset<std::u16string> connections; // folded names
};

ModuleState& state()
{
    static ModuleState s;
    return s;
}

char g_mprModule; // the built-in module's handle is this address
HMODULE mprHandle() { return reinterpret_cast<HMODULE>(&g_mprModule); }

std::string realPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

// Whether a path is absolute and has no "." or ".." part and no empty one.
bool isFullPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path.size() == 1)
        return true;
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::size_t length = end - start;
        if (length == 0 || (length <= 2 && path.compare(start, length, std::string("..", length)) == 0))
            return false;
        start = end + 1;
    }
    return true;
}

// The full path a name stands for, as the platform keeps it: absolute, with
// "." and ".." taken out by the text alone; links are never followed.
std::string fullPath(const std::string& path)
{
    if (path.empty() || isFullPath(path))
        return path;
    std::string absolute = path;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return path;
        absolute = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= absolute.size()) {
        std::size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? std::string("/") : out;
}

std::string fileNamePart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool hasFolderPart(const std::string& name)
{
    return name.find_first_of("/\\:") != std::string::npos;
}

// A file name without a '.' gets ".dll"; a trailing '.' says "no extension".
std::string withDefaultExtension(std::string name)
{
    const std::string file = fileNamePart(name);
    if (file.empty())
        return name;
    if (file.find('.') == std::string::npos)
        return name + ".dll";
    if (file.back() == '.' && file.find_first_not_of('.') != std::string::npos)
        name.pop_back();
    return name;
}

bool isMainProgram(const link_map* map) { return !map->l_name || !map->l_name[0]; }

// The loader's counts of libraries added and removed: they move whenever the
// module list changes, whoever loads or unloads.
struct LoaderCounts {
    unsigned long long adds = 0;
    unsigned long long subs = 0;
    bool operator==(const LoaderCounts& other) const { return adds == other.adds && subs == other.subs; }
};

LoaderCounts loaderCounts()
{
    LoaderCounts counts;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t size, void* data) {
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
                auto* c = static_cast<LoaderCounts*>(data);
                c->adds = info->dlpi_adds;
                c->subs = info->dlpi_subs;
            }
            return 1;
        },
        &counts);
    return counts;
}

// The loaded modules, read while the loader holds its lock (the callback of
// dl_iterate_phdr runs under it), so the chain cannot change under the walk.
std::vector<link_map*> readLoadedModules()
{
    struct Walk {
        link_map* start = nullptr;
        std::vector<link_map*> maps;
    } walk;
    void* self = ::dlopen(nullptr, RTLD_LAZY);
    if (self) {
        ::dlinfo(self, RTLD_DI_LINKMAP, &walk.start);
        ::dlclose(self);
    }
    if (!walk.start)
        return {};
    ::dl_iterate_phdr(
        [](dl_phdr_info*, std::size_t, void* data) {
            auto* w = static_cast<Walk*>(data);
            link_map* map = w->start;
            while (map->l_prev)
                map = map->l_prev;
            for (; map; map = map->l_next)
                w->maps.push_back(map);
            return 1;
        },
        &walk);
    return walk.maps;
}

// Handle lookups come several times per file the dialog reads: the module list
// and the answers found in it are kept until a library is loaded or
// unloaded, by this stand-in or behind its back.
struct LoadedModule {
    link_map* map;
    std::string path; // as the loader keeps it
    std::string fileName;
    // Made when first compared, where the loader's path is not already full.
    std::string fullPath;
    bool fullPathKnown = false;
};

struct ModuleList {
    bool valid = false;
    LoaderCounts counts;
    std::vector<LoadedModule> modules;
    std::string programPath;
    // Answers for this list, by the name or full path asked for: each host call asks again.
    std::unordered_map<std::string, link_map*> byFileName;
    std::unordered_map<std::string, link_map*> byPath;
    // The host executable as the environment names it, once looked up.
    bool hostExecutableKnown = false;
    link_map* hostExecutable = nullptr;
};

ModuleList& moduleList()
{
    static ModuleList list;
    return list;
}

void forgetModuleList() { moduleList().valid = false; }

// Callers hold moduleMutex().
ModuleList& currentModules()
{
    ModuleList& list = moduleList();
    const LoaderCounts counts = loaderCounts();
    if (list.valid && list.counts == counts)
        return list;
    list.counts = counts;
    list.programPath = realPath("/proc/self/exe");
    list.modules.clear();
    list.byFileName.clear();
    list.byPath.clear();
    list.hostExecutableKnown = false;
    list.hostExecutable = nullptr;
    for (link_map* map : readLoadedModules()) {
        LoadedModule module{map, isMainProgram(map) ? list.programPath : std::string(map->l_name), {}, {}};
        module.fileName = fileNamePart(module.path);
        list.modules.push_back(std::move(module));
    }
    list.valid = true;
    return list;
}

// A module is known by the path the loader opened it by and by every path it
// was loaded by here, as they were when it was loaded: a link that has since
// moved or gone changes none of them. The first module loaded wins a name.
template <class Matches>
link_map* findKnownAs(std::unordered_map<std::string, link_map*>& answers, const std::string& asked,
                      Matches matches)
{
    const auto known = answers.find(asked);
    if (known != answers.end())
        return known->second;
    link_map* found = nullptr;
    const ModuleState& s = state();
    for (LoadedModule& module : currentModules().modules) {
        bool match = matches(module, nullptr);
        const auto loaded = match ? s.loadedBy.end() : s.loadedBy.find(module.map);
        if (loaded != s.loadedBy.end())
            for (const ModuleName& name : loaded->second)
                match = match || matches(module, &name);
        if (match) {
            found = module.map;
            break;
        }
    }
    answers.emplace(asked, found);
    return found;
}

std::string mainProgramPath() { return currentModules().programPath; }

LoadedModule* findModule(const link_map* map)
{
    for (LoadedModule& module : currentModules().modules)
        if (module.map == map)
            return &module;
    return nullptr;
}

link_map* firstModule()
{
    const ModuleList& list = currentModules();
    return list.modules.empty() ? nullptr : list.modules.front().map;
}

std::string modulePath(const link_map* map)
{
    if (const LoadedModule* module = findModule(map))
        return module->path;
    return isMainProgram(map) ? mainProgramPath() : std::string(map->l_name);
}

bool isLoadedModule(HMODULE module) { return findModule(reinterpret_cast<link_map*>(module)) != nullptr; }

link_map* findByPath(const std::string& nativePath)
{
    if (nativePath.empty())
        return nullptr;
    const std::string want = fullPath(nativePath);
    return findKnownAs(currentModules().byPath, want, [&want](LoadedModule& module, const ModuleName* name) {
        if (name)
            return detail::equalsNoCase(name->path, want);
        if (!module.fullPathKnown) {
            if (!isFullPath(module.path))
                module.fullPath = fullPath(module.path);
            module.fullPathKnown = true;
        }
        return detail::equalsNoCase(module.fullPath.empty() ? module.path : module.fullPath, want);
    });
}

link_map* findByFileName(const std::string& file)
{
    return findKnownAs(currentModules().byFileName, file, [&file](const LoadedModule& module, const ModuleName* name) {
        return detail::equalsNoCase(name ? name->fileName : module.fileName, file);
    });
}

// A module named by a setting: a path when it holds a '/', else a file name.
link_map* findBySetting(const std::string& value)
{
    if (value.find('/') != std::string::npos)
        return findByPath(value);
    return findByFileName(value);
}

link_map* hostExecutable()
{
    // Asked for on every host call: the environment's answer is kept until a
    // library comes or goes.
    std::string configured;
    if (settingOverride("TSV_HOST_EXECUTABLE_MODULE", &configured))
        return configured.empty() ? firstModule() : findBySetting(configured);
    ModuleList& list = currentModules();
    if (!list.hostExecutableKnown) {
        static const std::string atStart = processSetting("TSV_HOST_EXECUTABLE_MODULE");
        link_map* found = atStart.empty() ? firstModule() : findBySetting(atStart);
        list.hostExecutable = found;
        list.hostExecutableKnown = true;
    }
    return list.hostExecutable;
}

// "ztrt.dll" and "ztffrt.dll" stand for the host runtime's shared objects.
const char* runtimeSetting(const std::string& file, std::string& fallback)
{
    if (detail::equalsNoCase(file, "ztrt.dll")) {
        fallback = "libztrt.so";
        return "TSV_ZTRT_MODULE";
    }
    if (detail::equalsNoCase(file, "ztffrt.dll")) {
        fallback = "libztffrt.so";
        return "TSV_ZTFFRT_MODULE";
    }
    return nullptr;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

HMODULE fail(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

// Where a bare name is looked for: beside the host executable, then the current folder.
std::string searchBareName(const std::string& file)
{
    std::string exe = mainProgramPath();
    const std::size_t slash = exe.rfind('/');
    std::vector<std::string> folders;
    if (slash != std::string::npos)
        folders.push_back(exe.substr(0, slash));
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd))
        folders.push_back(cwd);
    for (const std::string& folder : folders) {
        const std::string candidate = toNativePath(folder + "/" + file);
        if (isRegularFile(candidate))
            return candidate;
    }
    return std::string();
}

HMODULE loadModule(const std::string& requested)
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    ModuleState& s = state();
    if (s.failNext) {
        const DWORD error = s.failNext;
        s.failNext = 0;
        s.lastError = "failure injected by a test";
        return fail(error);
    }
    if (requested.empty())
        return fail(ERROR_INVALID_PARAMETER);
    const std::string name = withDefaultExtension(requested);
    std::string path;
    bool regularFile = false;
    // A module that is loaded already is taken by the name it is known by,
    // wherever its file has gone since.
    link_map* loaded = nullptr;
    if (!hasFolderPart(name)) {
        std::string fallback;
        if (detail::equalsNoCase(name, "mpr.dll")) {
            if (s.mprMode == MprMode::Missing) {
                s.lastError = "mpr.dll switched off";
                return fail(ERROR_MOD_NOT_FOUND);
            }
            ++s.mprReferences;
            ++s.counters.loaded;
            return mprHandle();
        }
        if (const char* key = runtimeSetting(name, fallback)) {
            const std::string value = setting(key, fallback);
            loaded = findBySetting(value);
            if (!loaded && value.find('/') != std::string::npos)
                path = value;
        } else {
            loaded = findByFileName(name);
            if (!loaded)
                path = searchBareName(name);
        }
    } else {
        // The name as given first: its case is looked up only when it is not found.
        path = toNativePathNoCase(name);
        loaded = findByPath(path);
        struct stat st;
        if (loaded)
            path.clear();
        else if (path.empty() || ::stat(path.c_str(), &st) != 0)
            path = toNativePath(name);
        else if (S_ISREG(st.st_mode))
            regularFile = true;
        else
            path.clear();
    }
    if (!loaded) {
        // The loader is given the full path, which it keeps; it never searches for a bare name.
        const std::string full = fullPath(path);
        if (full != path)
            regularFile = false;
        path = full;
        if (!regularFile && !isRegularFile(path)) {
            s.lastError = "module not found: " + requested;
            return fail(ERROR_MOD_NOT_FOUND);
        }
    }
    // The loader finds a loaded module by the name it keeps before it looks at any file.
    void* handle = !loaded                ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)
        : isMainProgram(loaded)           ? ::dlopen(nullptr, RTLD_NOW)
                                          : ::dlopen(loaded->l_name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) {
        const char* text = ::dlerror();
        s.lastError = text ? text : "dlopen failed";
        return fail(ERROR_BAD_EXE_FORMAT);
    }
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        ::dlclose(handle);
        return fail(ERROR_MOD_NOT_FOUND);
    }
    forgetModuleList();
    if (!loaded) {
        std::vector<ModuleName>& names = s.loadedBy[map];
        if (std::none_of(names.begin(), names.end(), [&path](const ModuleName& known) { return known.path == path; }))
            names.push_back(ModuleName{path, fileNamePart(path)});
    }
    ++s.references[map];
    s.loaderHandles[map] = handle;
    ++s.counters.loaded;
    return reinterpret_cast<HMODULE>(map);
}

DWORD cancelConnection(const std::u16string& name, bool wide, DWORD flags, BOOL force)
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    ModuleState& s = state();
    MprCall call;
    call.name = name;
    call.wide = wide;
    call.flags = flags;
    call.force = force;
    auto it = s.connections.find(detail::foldCase(name));
    if (it != s.connections.end()) {
        s.connections.erase(it);
        call.result = 0;
    } else {
        call.result = ERROR_NOT_CONNECTED;
    }
    s.mprCalls.push_back(call);
    return call.result;
}

DWORD mprCancelConnection2W(LPCWSTR name, DWORD flags, BOOL force)
{
    const WCHAR empty[] = {0};
    const WCHAR* text = name ? name : empty;
    std::size_t n = 0;
    while (text[n])
        ++n;
    return cancelConnection(std::u16string(text, n), true, flags, force);
}

DWORD mprCancelConnection2A(LPCSTR name, DWORD flags, BOOL force)
{
    return cancelConnection(detail::ansiToUtf16(name), false, flags, force);
}

} // namespace

HMODULE LoadLibraryA(LPCSTR name)
{
    if (!name)
        return fail(ERROR_INVALID_PARAMETER);
    return loadModule(detail::ansiToUtf8(name));
}

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags)
{
    if (!name || file || (flags & ~LOAD_WITH_ALTERED_SEARCH_PATH))
        return fail(ERROR_INVALID_PARAMETER);
    return loadModule(detail::utf16ToUtf8(name));
}

namespace {

// The loaded module a name stands for (UTF-8), null for none; callers hold moduleMutex().
HMODULE findNamedModule(const std::string& name)
{
    const std::string file = withDefaultExtension(name);
    std::string fallback;
    link_map* map = nullptr;
    if (hasFolderPart(file)) {
        map = findByPath(toNativePathNoCase(file));
    } else if (detail::equalsNoCase(file, "mpr.dll")) {
        if (state().mprReferences > 0)
            return mprHandle();
    } else if (const char* key = runtimeSetting(file, fallback)) {
        map = findBySetting(setting(key, fallback));
    } else {
        map = findByFileName(file);
    }
    return reinterpret_cast<HMODULE>(map);
}

// The loaded module whose image holds `address`; callers hold moduleMutex().
HMODULE findModuleAt(const void* address)
{
    Dl_info info;
    link_map* map = nullptr;
    if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map
        || !isLoadedModule(reinterpret_cast<HMODULE>(map)))
        return nullptr;
    return reinterpret_cast<HMODULE>(map);
}

// Keeps a module loaded until the process ends: the loader is told never to
// unload it, and the handle that says so is never closed.
bool pinModule(HMODULE module)
{
    ModuleState& s = state();
    if (module == mprHandle()) {
        ++s.mprReferences; // a reference nobody gives back
        return true;
    }
    link_map* map = reinterpret_cast<link_map*>(module);
    if (isMainProgram(map) || s.pinned.count(map))
        return true;
    void* handle = ::dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (!handle)
        return false;
    s.pinned.emplace(map, handle);
    return true;
}

// A reference as LoadLibrary hands it out, to a module already loaded.
bool addReference(HMODULE module)
{
    ModuleState& s = state();
    if (module == mprHandle()) {
        ++s.mprReferences;
        return true;
    }
    link_map* map = reinterpret_cast<link_map*>(module);
    void* handle = isMainProgram(map) ? ::dlopen(nullptr, RTLD_NOW)
                                      : ::dlopen(map->l_name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return false;
    ++s.references[map];
    s.loaderHandles[map] = handle;
    return true;
}

} // namespace

HMODULE GetModuleHandleA(LPCSTR name)
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    HMODULE module = name ? findNamedModule(detail::ansiToUtf8(name)) : reinterpret_cast<HMODULE>(hostExecutable());
    if (!module)
        return fail(ERROR_MOD_NOT_FOUND);
    return module;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR nameOrAddress, HMODULE* module)
{
    constexpr DWORD served =
        GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    const bool pin = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
    const bool unchanged = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) != 0;
    if (module)
        *module = nullptr;
    if (!module || (flags & ~served) || (pin && unchanged)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    ModuleState& s = state();
    if (s.failNextHandleEx) {
        const DWORD error = s.failNextHandleEx;
        s.failNextHandleEx = 0;
        SetLastError(error);
        return FALSE;
    }
    HMODULE found = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        found = findModuleAt(nameOrAddress);
    else if (nameOrAddress)
        found = findNamedModule(detail::utf16ToUtf8(nameOrAddress));
    else
        found = reinterpret_cast<HMODULE>(hostExecutable());
    if (!found || (pin && !pinModule(found)) || (!pin && !unchanged && !addReference(found))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (pin)
        ++s.counters.pinned;
    else if (!unchanged)
        ++s.counters.loaded;
    *module = found;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!name || reinterpret_cast<std::uintptr_t>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND); // no exports by ordinal here
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (module == mprHandle()) {
        if (state().mprReferences == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        if (state().mprMode == MprMode::Available) {
            if (std::strcmp(name, "WNetCancelConnection2W") == 0)
                return reinterpret_cast<FARPROC>(&mprCancelConnection2W);
            if (std::strcmp(name, "WNetCancelConnection2A") == 0)
                return reinterpret_cast<FARPROC>(&mprCancelConnection2A);
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    link_map* map = module ? reinterpret_cast<link_map*>(module) : hostExecutable();
    // A module loaded here is looked up through its own loader handle; any
    // other is first confirmed to be loaded and then opened again.
    const auto own = state().loaderHandles.find(map);
    const bool ownHandle = map && own != state().loaderHandles.end() && own->second;
    if (!map || (!ownHandle && !isLoadedModule(reinterpret_cast<HMODULE>(map)))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* handle = ownHandle ? own->second
        : isMainProgram(map)  ? ::dlopen(nullptr, RTLD_LAZY)
                              : ::dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle, name);
    if (!ownHandle)
        ::dlclose(handle);
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // The loader also searches the module's dependencies: the symbol must live in the module itself.
    Dl_info info;
    link_map* owner = nullptr;
    if (!::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != map) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module)
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    ModuleState& s = state();
    if (module && module == mprHandle()) {
        if (s.mprReferences == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        --s.mprReferences;
        ++s.counters.freed;
        return TRUE;
    }
    link_map* map = reinterpret_cast<link_map*>(module);
    auto it = s.references.find(map);
    if (!module || it == s.references.end() || it->second == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    void* handle = s.loaderHandles[map];
    if (--it->second == 0) {
        s.references.erase(it);
        s.loaderHandles.erase(map);
        // A pinned module stays, and is still known by the names it was loaded by.
        if (!s.pinned.count(map))
            s.loadedBy.erase(map);
    }
    ++s.counters.freed;
    ::dlclose(handle);
    forgetModuleList();
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    if (!buffer && size > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> lock(moduleMutex());
        if (module == mprHandle() && state().mprReferences > 0) {
            path = "C:\\Windows\\System32\\mpr.dll";
        } else if (!module || (isLoadedModule(module) && isMainProgram(reinterpret_cast<link_map*>(module)))) {
            path = setting("TSV_HOST_EXECUTABLE_PATH");
            if (path.empty())
                path = mainProgramPath();
        } else if (isLoadedModule(module)) {
            path = modulePath(reinterpret_cast<link_map*>(module));
        } else {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    }
    const std::string text = detail::utf8ToAnsi(path);
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() >= size) {
        std::memcpy(buffer, text.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

// Thread-local slots: a slot's generation changes each time it is handed out,
// so a reused slot reads null in every thread until that thread sets it.
namespace {

constexpr DWORD kTlsSlots = 256;
std::atomic<std::uint64_t> g_tlsSlot[kTlsSlots]; // 0 free, else the generation
std::atomic<std::uint64_t> g_tlsGeneration{0};
std::mutex g_tlsMutex;

struct TlsValue {
    void* value;
    std::uint64_t generation;
};
thread_local TlsValue t_tls[kTlsSlots];

} // namespace

DWORD TlsAlloc()
{
    std::lock_guard<std::mutex> lock(g_tlsMutex);
    for (DWORD i = 0; i < kTlsSlots; ++i) {
        if (g_tlsSlot[i].load() == 0) {
            g_tlsSlot[i].store(++g_tlsGeneration);
            return i;
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TLS_OUT_OF_INDEXES;
}

LPVOID TlsGetValue(DWORD index)
{
    const std::uint64_t generation = index < kTlsSlots ? g_tlsSlot[index].load() : 0;
    if (generation == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return t_tls[index].generation == generation ? t_tls[index].value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value)
{
    const std::uint64_t generation = index < kTlsSlots ? g_tlsSlot[index].load() : 0;
    if (generation == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_tls[index] = TlsValue{value, generation};
    return TRUE;
}

BOOL TlsFree(DWORD index)
{
    std::lock_guard<std::mutex> lock(g_tlsMutex);
    if (index >= kTlsSlots || g_tlsSlot[index].load() == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    g_tlsSlot[index].store(0);
    return TRUE;
}

unsigned tlsSlotsInUse()
{
    std::lock_guard<std::mutex> lock(g_tlsMutex);
    unsigned n = 0;
    for (DWORD i = 0; i < kTlsSlots; ++i)
        if (g_tlsSlot[i].load() != 0)
            ++n;
    return n;
}

ModuleCounters moduleCounters()
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return state().counters;
}

void failNextLoadLibrary(DWORD error)
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    state().failNext = error ? error : ERROR_MOD_NOT_FOUND;
}

void failNextModuleHandleEx(DWORD error)
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    state().failNextHandleEx = error ? error : ERROR_MOD_NOT_FOUND;
}

std::string lastLoadLibraryError()
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return state().lastError;
}

void setHostExecutableModule(const std::string& nameOrPath)
{
    if (nameOrPath.empty())
        clearSetting("TSV_HOST_EXECUTABLE_MODULE");
    else
        setSetting("TSV_HOST_EXECUTABLE_MODULE", nameOrPath);
}

void setHostExecutablePath(const std::string& path)
{
    if (path.empty())
        clearSetting("TSV_HOST_EXECUTABLE_PATH");
    else
        setSetting("TSV_HOST_EXECUTABLE_PATH", path);
}

void setMprMode(MprMode mode)
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    state().mprMode = mode;
}

std::vector<MprCall> mprCalls()
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return state().mprCalls;
}

void clearMprCalls()
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    state().mprCalls.clear();
}

namespace detail {

void addRemoteConnection(const std::u16string& name)
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    state().connections.insert(foldCase(name));
}

unsigned remoteConnectionCount()
{
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return static_cast<unsigned>(state().connections.size());
}

} // namespace detail
} // namespace win
