/*
 * Tests the win module layer: loading libraries by mapped names, symbol lookup limited to a
 * module's own symbols, and reference and pin counting. It also covers lookups by name, path, link
 * and address, configured runtime and host executable modules, the built-in MPR module, and
 * thread-local slots. Most tests load osdeptestlib.dll from TSV_TESTLIB_DIR and must free every
 * reference they take, because later tests assert that it is not loaded. TearDown restores every
 * piece of layer state a test may change: the path mapping, the host executable module and path,
 * the runtime module setting, and the MPR mode with its call record. ModuleCounters snapshots
 * taken before and after show whether references were added, freed or pinned.
 */
#include "win/error.h"
#include "win/module.h"
#include "win/pathmap.h"
#include "win/settings.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// Folder of the built test libraries, from TSV_TESTLIB_DIR; kLib is the full path of the main test
// library.
const std::string kLibDir = TSV_TESTLIB_DIR;
const std::string kLib = kLibDir + "/osdeptestlib.dll";

using IntFn = int (*)();

class PlatformModules : public ::testing::Test {
protected:
    void TearDown() override
    {
        win::resetPathMapping();
        win::setHostExecutableModule("");
        win::setHostExecutablePath("");
        win::clearSetting("TSV_ZTRT_MODULE");
        win::setMprMode(win::MprMode::Available);
        win::clearMprCalls();
    }
};

TEST_F(PlatformModules, LoadFindsOwnSymbolNeverADependencysAndCountsHandles)
{
    const win::ModuleCounters before = win::moduleCounters();
    win::HMODULE module = win::LoadLibraryA(kLib.c_str());
    ASSERT_NE(module, nullptr) << win::lastLoadLibraryError();
    auto answer = reinterpret_cast<IntFn>(win::GetProcAddress(module, "tsvTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto via = reinterpret_cast<IntFn>(win::GetProcAddress(module, "tsvTestViaDependency"));
    ASSERT_NE(via, nullptr);
    EXPECT_EQ(via(), 8);

    // The last error is cleared so that the value read next comes from this lookup.
    win::SetLastError(0);
    // A symbol defined only by the library's dependency is not found through this module, although
    // tsvTestViaDependency reached it above. The error is the same as for a name that nothing
    // defines.
    EXPECT_EQ(win::GetProcAddress(module, "tsvTestDependency"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(win::GetProcAddress(module, "noSuchSymbol"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND);

    // One LoadLibraryA adds one open reference; FreeLibrary removes it and counts one free.
    EXPECT_EQ(win::moduleCounters().open(), before.open() + 1);
    EXPECT_TRUE(win::FreeLibrary(module));
    EXPECT_EQ(win::moduleCounters().open(), before.open());
    EXPECT_EQ(win::moduleCounters().freed, before.freed + 1);
}

TEST_F(PlatformModules, NamesAreMappedAndGetDefaultExtension)
{
    win::setDriveTable("T=" + kLibDir);
    // A lower-case drive letter, a name without extension, and a drive-relative name with no
    // separator after the colon all reach the same file under the mapped T:.
    const char* names[] = {"T:\\osdeptestlib", "t:\\OSDEPTESTLIB.DLL", "T:osdeptestlib.dll"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        win::HMODULE module = win::LoadLibraryA(name);
        ASSERT_NE(module, nullptr) << win::lastLoadLibraryError();
        EXPECT_NE(win::GetProcAddress(module, "tsvTestAnswer"), nullptr);
        EXPECT_TRUE(win::FreeLibrary(module));
    }
    const std::u16string wide = u"T:\\OsdepTestLib";
    // The wide Ex variant with LOAD_WITH_ALTERED_SEARCH_PATH also resolves a mixed-case name
    // without extension.
    win::HMODULE module = win::LoadLibraryExW(wide.c_str(), nullptr, win::LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(win::FreeLibrary(module));
}

TEST_F(PlatformModules, MissingOrRefusedLoadsFailWithModuleNotFound)
{
    win::SetLastError(0);
    // A missing file fails with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(win::LoadLibraryA((kLibDir + "/nothing-here.dll").c_str()), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);

    // The injected failure affects the next load only.
    win::failNextLoadLibrary(win::ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(win::LoadLibraryA(kLib.c_str()), nullptr);
    win::HMODULE module = win::LoadLibraryA(kLib.c_str());
    EXPECT_NE(module, nullptr) << "the injected failure is for one load only";
    win::FreeLibrary(module);
}

TEST_F(PlatformModules, BareNameIsNeverSearchedOnTheLoaderPath)
{
    // A system library that this process has not loaded: the loader would find
    // it by its bare name, the stand-in must not.
    const char* candidates[] = {"libgmp.so.10", "libexpat.so.1", "libbz2.so.1.0", "libzstd.so.1", "liblzma.so.5"};
    // Takes the first candidate that is present in the system library folder but not yet loaded in
    // this process. After checking one candidate the test ends; if none qualifies, the test is
    // skipped.
    for (const char* name : candidates) {
        struct stat st;
        const std::string system = std::string("/lib/x86_64-linux-gnu/") + name;
        if (::stat(system.c_str(), &st) != 0 || win::GetModuleHandleA(name))
            continue;
        EXPECT_EQ(win::LoadLibraryA(name), nullptr) << name;
        EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
        return;
    }
    GTEST_SKIP() << "no unloaded system library to try";
}

TEST_F(PlatformModules, ModuleHandleFindsOnlyLoadedModules)
{
    // Before loading, no module answers to the name; this holds only if no earlier test left the
    // library loaded.
    EXPECT_EQ(win::GetModuleHandleA("osdeptestlib.dll"), nullptr);
    win::HMODULE module = win::LoadLibraryA(kLib.c_str());
    ASSERT_NE(module, nullptr);
    const win::ModuleCounters counters = win::moduleCounters();
    // A loaded module is found by its file name in any case, without its extension, or by its full
    // path.
    EXPECT_EQ(win::GetModuleHandleA("OSDEPTESTLIB.DLL"), module);
    EXPECT_EQ(win::GetModuleHandleA("osdeptestlib"), module);
    EXPECT_EQ(win::GetModuleHandleA(kLib.c_str()), module);
    EXPECT_EQ(win::moduleCounters().loaded, counters.loaded) << "a handle lookup adds no reference";
    // A bare name of a loaded module gives the same module.
    win::HMODULE again = win::LoadLibraryA("osdeptestlib");
    EXPECT_EQ(again, module);
    // Loading by bare name took a reference of its own, so both handles must be freed.
    win::FreeLibrary(again);
    win::FreeLibrary(module);
}

// Lookups are answered from a kept module list: a library loaded or unloaded
// after a lookup, through the stand-in or straight through the loader, is seen.
TEST_F(PlatformModules, LookupsSeeLibrariesLoadedAndUnloadedSinceTheLastOne)
{
    struct Way {
        const char* name;
        std::function<win::HMODULE()> load;
        std::function<void(win::HMODULE)> unload;
    };
    // The loader way stores its dlopen handle here so that the unload lambda can close that same
    // handle.
    void* raw = nullptr;
    const Way ways[] = {
        {"stand-in", [] { return win::LoadLibraryA(kLib.c_str()); }, [](win::HMODULE m) { win::FreeLibrary(m); }},
        {"loader",
         [&raw] {
             raw = ::dlopen(kLib.c_str(), RTLD_NOW | RTLD_LOCAL);
             link_map* map = nullptr;
             if (raw)
                 ::dlinfo(raw, RTLD_DI_LINKMAP, &map);
             // The test expects the layer's handle for a module to be its loader link map, so this
             // value can be compared with the lookups.
             return reinterpret_cast<win::HMODULE>(map);
         },
         [&raw](win::HMODULE) { ::dlclose(raw); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts with the library unloaded, by file name and by full path.
        ASSERT_EQ(win::GetModuleHandleA("osdeptestlib.dll"), nullptr);
        ASSERT_EQ(win::GetModuleHandleA(kLib.c_str()), nullptr);
        const win::HMODULE module = way.load();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(win::GetModuleHandleA("osdeptestlib.dll"), module);
        EXPECT_EQ(win::GetModuleHandleA(kLib.c_str()), module);
        char path[PATH_MAX];
        // While loaded, the module has a file name and exposes its symbols.
        EXPECT_GT(win::GetModuleFileNameA(module, path, sizeof path), 0u);
        EXPECT_NE(win::GetProcAddress(module, "tsvTestAnswer"), nullptr);
        way.unload(module);
        EXPECT_EQ(win::GetModuleHandleA("osdeptestlib.dll"), nullptr);
        EXPECT_EQ(win::GetModuleHandleA(kLib.c_str()), nullptr);
        // After the unload, the old handle gives no file name and no symbol, whichever way it was
        // loaded and unloaded.
        EXPECT_EQ(win::GetModuleFileNameA(module, path, sizeof path), 0u);
        EXPECT_EQ(win::GetProcAddress(module, "tsvTestAnswer"), nullptr);
    }
}

// A module is known by the full path it was loaded by and by that path's file
// name, ignoring case, as they were at its load: whatever becomes of a link it
// was loaded through, before or after the first lookup, it is found, loaded
// again and named by them, and never by where the link led.
TEST_F(PlatformModules, ModuleLoadedThroughALinkIsFoundByTheNameItWasLoadedWith)
{
    namespace fs = std::filesystem;
    const std::string otherLibrary = kLibDir + "/osdeptestdep.so";
    struct Case {
        const char* what;
        const char* loadedBy; // below the temporary folder
        const char* fileName;
        std::function<void(const TempTree&)> link;
        std::function<void(const TempTree&)> change;
    };
    const auto fileLink = [](const TempTree& t) { fs::create_symlink(kLib, t.path("links/ViaLink.dll")); };
    const auto folderLink = [](const TempTree& t) { fs::create_directory_symlink(kLibDir, t.path("links/lib")); };
    const Case cases[] = {
        {"file link moved", "links/ViaLink.dll", "VIALINK.DLL", fileLink,
         [](const TempTree& t) { fs::rename(t.path("links/ViaLink.dll"), t.path("links/Moved.dll")); }},
        {"file link removed", "links/ViaLink.dll", "vialink", fileLink,
         [](const TempTree& t) { fs::remove(t.path("links/ViaLink.dll")); }},
        {"file link led elsewhere", "links/ViaLink.dll", "ViaLink.dll", fileLink,
         [&otherLibrary](const TempTree& t) {
             fs::remove(t.path("links/ViaLink.dll"));
             fs::create_symlink(otherLibrary, t.path("links/ViaLink.dll"));
         }},
        {"folder link removed", "links/lib/osdeptestlib.dll", "OsdepTestLib.dll", folderLink,
         [](const TempTree& t) { fs::remove(t.path("links/lib")); }},
    };
    for (const Case& c : cases) {
        // Each case runs twice, once with no lookup before the change and once with one. Each run
        // uses its own TempTree, so links from earlier rounds are gone.
        for (const bool askedBeforeTheChange : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (askedBeforeTheChange ? ", asked before" : ""));
            TempTree tree;
            tree.folder("links");
            c.link(tree);
            const std::string loadedBy = tree.path(c.loadedBy);
            // The whole path in upper case, to check that lookups and loads ignore case.
            std::string upper = loadedBy;
            for (char& ch : upper)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
            win::HMODULE module = win::LoadLibraryA(loadedBy.c_str());
            ASSERT_NE(module, nullptr) << win::lastLoadLibraryError();
            if (askedBeforeTheChange) {
                EXPECT_EQ(win::GetModuleHandleA(loadedBy.c_str()), module);
            }
            c.change(tree);

            // substr(6) drops the leading links/ of loadedBy, so for ViaLink.dll this gives
            // root/links/./x/../ViaLink.dll. The folder x is never created in the tree.
            const std::string dotted = tree.path("links/./x/../") + std::string(c.loadedBy).substr(6);
            // Each spelling must still find the module after the change: the full path, the same
            // in upper case, the dotted form, and the case's file name. In some rows that file
            // name has a different case or no extension.
            for (const std::string& name : {loadedBy, upper, dotted, std::string(c.fileName)}) {
                SCOPED_TRACE(name);
                EXPECT_EQ(win::GetModuleHandleA(name.c_str()), module);
            }
            char path[PATH_MAX];
            // The reported file name is the path the module was loaded by, not where the link led.
            ASSERT_GT(win::GetModuleFileNameA(module, path, sizeof path), 0u);
            EXPECT_EQ(std::string(path), loadedBy);
            EXPECT_NE(win::GetProcAddress(module, "tsvTestAnswer"), nullptr);
            // Loading again by the upper-case path gives the same module with another reference,
            // which is freed at once.
            win::HMODULE again = win::LoadLibraryA(upper.c_str());
            EXPECT_EQ(again, module) << win::lastLoadLibraryError();
            if (again)
                win::FreeLibrary(again);

            EXPECT_TRUE(win::FreeLibrary(module));
            // Once the last reference is freed, neither the path nor the file name finds the
            // module.
            EXPECT_EQ(win::GetModuleHandleA(loadedBy.c_str()), nullptr);
            EXPECT_EQ(win::GetModuleHandleA(c.fileName), nullptr);
        }
    }
}

TEST_F(PlatformModules, RuntimeNamesMapToTheConfiguredSharedObjects)
{
    // The setting names the shared object that the runtime module name stands for. The runtime
    // name is matched only against modules already loaded, so loading by it fails at first.
    win::setSetting("TSV_ZTRT_MODULE", "osdeptestlib.dll");
    EXPECT_EQ(win::GetModuleHandleA("ztrt.dll"), nullptr);
    EXPECT_EQ(win::LoadLibraryA("ztrt.dll"), nullptr) << "found only when already loaded";
    win::HMODULE module = win::LoadLibraryA(kLib.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win::GetModuleHandleA("ZTRT.DLL"), module);
    // Another runtime name with no setting finds nothing.
    EXPECT_EQ(win::GetModuleHandleA("ztffrt.dll"), nullptr);
    // The setting may also be a full path.
    win::setSetting("TSV_ZTRT_MODULE", kLib);
    EXPECT_EQ(win::GetModuleHandleA("ztrt.dll"), module);
    win::FreeLibrary(module);
}

TEST_F(PlatformModules, HostExecutableIsTheMainProgramOrTheConfiguredModule)
{
    // A null name gives the main program's handle, in which the test library's symbol is not
    // found.
    win::HMODULE main = win::GetModuleHandleA(nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(win::GetProcAddress(main, "tsvTestAnswer"), nullptr);

    win::HMODULE module = win::LoadLibraryA(kLib.c_str());
    ASSERT_NE(module, nullptr);
    // Naming a loaded module as the host makes it the answer for null, both in lookups and in
    // GetProcAddress. An empty name restores the main program.
    win::setHostExecutableModule("osdeptestlib.dll");
    EXPECT_EQ(win::GetModuleHandleA(nullptr), module);
    EXPECT_NE(win::GetProcAddress(nullptr, "tsvTestAnswer"), nullptr);
    win::setHostExecutableModule("");
    EXPECT_EQ(win::GetModuleHandleA(nullptr), main);
    win::FreeLibrary(module);
}

TEST_F(PlatformModules, ModuleFileNameGivesTheHostExecutablePath)
{
    char expected[PATH_MAX];
    // The resolved path of the running program, used for the default answer.
    ASSERT_NE(::realpath("/proc/self/exe", expected), nullptr);
    char buffer[PATH_MAX];
    win::DWORD n = 0;
    // The default answer is compared only when the environment variable is unset.
    if (!std::getenv("TSV_HOST_EXECUTABLE_PATH")) {
        n = win::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), expected);
        EXPECT_EQ(n, std::string(expected).size());
    }

    // A path that has been set is reported exactly as given.
    win::setHostExecutablePath("C:\\Program Files\\Zantrel\\zantrel.exe");
    n = win::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "C:\\Program Files\\Zantrel\\zantrel.exe");

    char small[8];
    // An 8-character buffer holds 7 characters plus the terminator. The result is cut to its first
    // 7 characters, the return value is the buffer size 8, and the last error reports that the
    // buffer was too small.
    n = win::GetModuleFileNameA(nullptr, small, sizeof small);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, "C:\\Prog");
}

TEST_F(PlatformModules, FreeingAHandleWithoutAReferenceIsRefused)
{
    const win::ModuleCounters before = win::moduleCounters();
    // A handle from a plain lookup carries no LoadLibrary reference, so freeing it is refused with
    // ERROR_INVALID_HANDLE. A null handle is refused too, and neither attempt counts as freed.
    EXPECT_FALSE(win::FreeLibrary(win::GetModuleHandleA(nullptr)));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(win::FreeLibrary(nullptr));
    EXPECT_EQ(win::moduleCounters().freed, before.freed);
}

// Pinned by address, a module outlives its last reference and the link it was
// loaded through, and is still known by that link's name. The library is used
// by this test alone: it stays loaded for the rest of the process.
TEST_F(PlatformModules, ModulePinnedByAnAddressInItStaysLoadedAndKnown)
{
    namespace fs = std::filesystem;
    TempTree tree;
    tree.folder("links");
    const std::string loadedBy = tree.path("links/PinMe.dll");
    fs::create_symlink(kLibDir + "/osdeptestpin.dll", loadedBy);
    win::HMODULE module = win::LoadLibraryA(loadedBy.c_str());
    ASSERT_NE(module, nullptr) << win::lastLoadLibraryError();
    auto pinned = reinterpret_cast<IntFn>(win::GetProcAddress(module, "tsvTestPinned"));
    ASSERT_NE(pinned, nullptr);
    // A code address inside the module, passed in the name parameter as the address flag requires.
    const auto* inside = reinterpret_cast<win::LPCWSTR>(pinned);
    const win::ModuleCounters before = win::moduleCounters();

    // Without PIN the lookup takes a reference, or none with UNCHANGED_REFCOUNT.
    win::HMODULE found = nullptr;
    ASSERT_TRUE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                            | win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        inside, &found));
    EXPECT_EQ(found, module);
    EXPECT_EQ(win::moduleCounters().open(), before.open());
    found = nullptr;
    ASSERT_TRUE(win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, inside, &found));
    EXPECT_EQ(found, module);
    EXPECT_EQ(win::moduleCounters().open(), before.open() + 1);
    // Frees the reference that the lookup above took.
    EXPECT_TRUE(win::FreeLibrary(found));

    found = nullptr;
    // With PIN the pin counter grows, but the open count does not.
    ASSERT_TRUE(win::GetModuleHandleExW(
        win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | win::GET_MODULE_HANDLE_EX_FLAG_PIN, inside, &found));
    EXPECT_EQ(found, module);
    EXPECT_EQ(win::moduleCounters().pinned, before.pinned + 1);
    EXPECT_EQ(win::moduleCounters().open(), before.open()) << "a pin is no reference to give back";
    // Drops the LoadLibrary reference, then removes the link the module was loaded through.
    EXPECT_TRUE(win::FreeLibrary(module));
    fs::remove(loadedBy);

    // The module is still found by the removed link's path and by its file name, ignoring case and
    // extension, and its code still runs.
    EXPECT_EQ(win::GetModuleHandleA(loadedBy.c_str()), module);
    EXPECT_EQ(win::GetModuleHandleA("pinme"), module);
    EXPECT_EQ(pinned(), 5);
    // RTLD_NOLOAD only reports a library that is already loaded, and the reference it takes is
    // given back at once.
    void* loader = ::dlopen(loadedBy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loader, nullptr) << "still loaded";
    if (loader)
        ::dlclose(loader);
    EXPECT_FALSE(win::FreeLibrary(module)) << "the pin holds no reference of LoadLibrary";
}

TEST_F(PlatformModules, ModuleHandleExRefusesBadArgumentsAndUnknownAddresses)
{
    // The out handle starts at this non-null value, so each failing case can show that it was
    // reset to null.
    const int sentinel = 0;
    // A heap address, which lies in no module.
    const auto* nowhere = reinterpret_cast<win::LPCWSTR>(new int(0));
    // The address of a global in the test program, which belongs to the host executable.
    const auto* inThisProgram = reinterpret_cast<win::LPCWSTR>(&kLibDir);
    struct Case {
        const char* what;
        win::DWORD flags;
        win::LPCWSTR nameOrAddress;
        bool withModule;
        win::DWORD error;
    };
    const win::DWORD fromAddress = win::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    // PIN combined with UNCHANGED_REFCOUNT, an unknown flag bit, and a missing out pointer are
    // invalid parameters. An address in no module, a null address, and the name of an unloaded
    // module are not found.
    const Case cases[] = {
        {"PIN with UNCHANGED_REFCOUNT",
         fromAddress | win::GET_MODULE_HANDLE_EX_FLAG_PIN | win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
         inThisProgram, true, win::ERROR_INVALID_PARAMETER},
        {"unknown flag", fromAddress | 0x8, inThisProgram, true, win::ERROR_INVALID_PARAMETER},
        {"no place for the module", fromAddress | win::GET_MODULE_HANDLE_EX_FLAG_PIN, inThisProgram, false,
         win::ERROR_INVALID_PARAMETER},
        {"heap address", fromAddress | win::GET_MODULE_HANDLE_EX_FLAG_PIN, nowhere, true, win::ERROR_MOD_NOT_FOUND},
        {"null address", fromAddress, nullptr, true, win::ERROR_MOD_NOT_FOUND},
        {"name of no loaded module", win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"not-loaded-here.dll", true,
         win::ERROR_MOD_NOT_FOUND},
    };
    const win::ModuleCounters before = win::moduleCounters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win::HMODULE module = reinterpret_cast<win::HMODULE>(const_cast<int*>(&sentinel));
        win::SetLastError(0);
        EXPECT_FALSE(win::GetModuleHandleExW(c.flags, c.nameOrAddress, c.withModule ? &module : nullptr));
        EXPECT_EQ(win::GetLastError(), c.error);
        if (c.withModule) {
            EXPECT_EQ(module, nullptr);
        }
    }
    // Freed only after the loop, so its address stays valid while it is looked up.
    delete reinterpret_cast<const int*>(nowhere);

    // An injected failure is for one call only.
    win::failNextModuleHandleEx(win::ERROR_MOD_NOT_FOUND);
    win::HMODULE module = nullptr;
    EXPECT_FALSE(win::GetModuleHandleExW(fromAddress | win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                         inThisProgram, &module));
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
    // After the failed call, the same request finds the host executable. With UNCHANGED_REFCOUNT,
    // nothing here changes the loaded or pinned counts.
    EXPECT_TRUE(win::GetModuleHandleExW(fromAddress | win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        inThisProgram, &module));
    EXPECT_EQ(module, win::GetModuleHandleA(nullptr)) << "the test program is the host executable";
    const win::ModuleCounters after = win::moduleCounters();
    EXPECT_EQ(after.loaded, before.loaded);
    EXPECT_EQ(after.pinned, before.pinned);
}

TEST_F(PlatformModules, BuiltInMprOffersTheCancelFunctionAndRecordsCalls)
{
    using CancelW = win::DWORD (*)(const win::WCHAR*, win::DWORD, win::BOOL);
    // MPR.DLL is built into the layer, so it loads without any file and can then be found by its
    // bare name.
    win::HMODULE mpr = win::LoadLibraryA("MPR.DLL");
    ASSERT_NE(mpr, nullptr);
    EXPECT_EQ(win::GetModuleHandleA("mpr"), mpr);
    auto cancel = reinterpret_cast<CancelW>(win::GetProcAddress(mpr, "WNetCancelConnection2W"));
    ASSERT_NE(cancel, nullptr);
    // The cancel call is recorded with its name and with whether the wide variant was used.
    EXPECT_EQ(cancel(u"\\\\nobody\\ipc$", 0, win::FALSE), 2250u) << "not connected";
    ASSERT_EQ(win::mprCalls().size(), 1u);
    EXPECT_EQ(win::mprCalls()[0].name, u"\\\\nobody\\ipc$");
    EXPECT_TRUE(win::mprCalls()[0].wide);
    // The narrow cancel function exists too, but no other function of the module does.
    EXPECT_NE(win::GetProcAddress(mpr, "WNetCancelConnection2A"), nullptr);
    EXPECT_EQ(win::GetProcAddress(mpr, "WNetAddConnection2W"), nullptr);

    // NoCancelProc hides the cancel function, and Missing makes the module fail to load; TearDown
    // restores Available.
    win::setMprMode(win::MprMode::NoCancelProc);
    EXPECT_EQ(win::GetProcAddress(mpr, "WNetCancelConnection2W"), nullptr);
    EXPECT_TRUE(win::FreeLibrary(mpr));

    win::setMprMode(win::MprMode::Missing);
    EXPECT_EQ(win::LoadLibraryA("mpr.dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
}

TEST_F(PlatformModules, ThreadLocalSlotsAreSeparatePerThreadAndResetOnReuse)
{
    const unsigned inUse = win::tlsSlotsInUse();
    win::DWORD slot = win::TlsAlloc();
    ASSERT_NE(slot, win::TLS_OUT_OF_INDEXES);
    EXPECT_EQ(win::tlsSlotsInUse(), inUse + 1);
    int value = 5;
    // A slot's value is per thread: a new thread sees null.
    EXPECT_TRUE(win::TlsSetValue(slot, &value));
    EXPECT_EQ(win::TlsGetValue(slot), &value);
    void* seenByOther = &value;
    std::thread([&] { seenByOther = win::TlsGetValue(slot); }).join();
    EXPECT_EQ(seenByOther, nullptr);

    EXPECT_TRUE(win::TlsFree(slot));
    EXPECT_FALSE(win::TlsSetValue(slot, &value));
    // Freeing and allocating again gives the same slot, the lowest free one, with its value reset
    // to null. ERROR_SUCCESS distinguishes this null from a failure.
    win::DWORD again = win::TlsAlloc();
    ASSERT_EQ(again, slot) << "the lowest free slot is handed out";
    EXPECT_EQ(win::TlsGetValue(again), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
    win::TlsFree(again);
    // A freed slot answers null with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(win::TlsGetValue(again), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

} // namespace
