/*
 * Exercises RegKey and the helpers built on it against a simulated registry that reads .reg
 * fixture files. It covers value reads and type checks, the source stamps that failures carry, key
 * paths and access masks, key creation, remote keys whose network connection is cancelled on
 * destruction, platform detection, and the public data folder lookup with its fallbacks. The
 * RegistryKeys fixture points the simulation at the fixtures in SetUp and resets every switch a
 * test may flip in TearDown, so tests stay independent. TearDown then compares the open-handle
 * count with the one taken when the fixture was built, catching any key or remote root a test
 * leaves open.
 */
#include "TempTree.h"
#include "TestText.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/RegKey.h"
#include "vq/qel/osdep/WinError.h"
#include "vq/qel/osdep/getPlatform.h"

#include "win/memory.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/settings.h"
#include "win/shell.h"
#include "win/version.h"

#include <gtest/gtest.h>

#include <new>

#include <filesystem>
#include <functional>

using vq::qel::WString;
using vq::qel::uint32;
using vq::qel::osdep::RegKey;
using vq::qel::osdep::WinError;
namespace ex = vq::qel::exception;

namespace {

const std::string kFixtures = std::string(TSV_TEST_DIR) + "/fixtures";

class RegistryKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::setRegistryFile(kFixtures + "/local.reg");
        win::setRemoteRegistryDir(kFixtures + "/remote");
        win::clearMprCalls();
    }
    void TearDown() override
    {
        win::setRegistryFile("");
        win::setRemoteRegistryDir("");
        win::setMprMode(win::MprMode::Available);
        win::clearMprCalls();
        win::clearSetting("TSV_OS_VERSION");
        win::clearSetting("TSV_COMMON_APPDATA");
        win::setFolderPathFailure(win::S_OK);
        EXPECT_EQ(win::openRegistryHandles(), handles) << "every key and remote root closed";
    }
    // Initialised when the fixture object is built, before SetUp runs, so the baseline excludes
    // every key the test opens.
    unsigned handles = win::openRegistryHandles();
};

// Runs f, which must throw E stamped with the registry key's source and `line`.
template <class E>
E expectThrowAt(const std::function<void()>& f, int line)
{
    // Only E is caught; any other exception leaves this function and fails the test through
    // gtest's own handler.
    try {
        f();
    } catch (const E& e) {
        EXPECT_EQ(e.sourceLine, line);
        EXPECT_STREQ(e.sourceFile, "vq\\qel\\osdep\\RegKey");
        return e;
    }
    ADD_FAILURE() << "expected a throw from line " << line;
    // When f returns normally, a default-built E is handed back so the caller's follow-on checks
    // still run; this needs E to be default-constructible.
    return E();
}

TEST_F(RegistryKeys, ReadsStringsAndDwordsOfTheFixture)
{
    // The key is named in lower case here and "QEL" elsewhere, and values are read both as "Text"
    // and "TEXT", so key and value names match regardless of case.
    RegKey key(RegKey::LocalMachine, WString(u"qel"), true, false);
    struct Text {
        const char16_t* name;
        const char16_t* value;
    } texts[] = {
        {u"Text", u"Hello, \"world\""},
        {u"TEXT", u"Hello, \"world\""},
        {u"Expand", u"%TMP%"},   // not expanded
        {u"Padded", u"AB"},      // ends at the first NUL although the size says more
        {u"Unicode", u"Grüße 中"},
        {u"", u"default"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(utf8(t.name));
        EXPECT_EQ(u16(key.readString(WString(t.name))), t.value);
    }
    // These names also differ in case from the other tests, which read "ReleaseAssertLogFileSize"
    // to the same 10.
    EXPECT_EQ(key.readDWORD(WString(u"ShowReleaseAsserts")), 1u);
    EXPECT_EQ(key.readDWORD(WString(u"releaseassertlogfilesize")), 10u);
}

TEST_F(RegistryKeys, MissingAndMistypedValuesThrowWithTheirStamps)
{
    RegKey key(RegKey::LocalMachine, WString(u"QEL"), true, false);
    // A missing value fails differently per read: the string read's WinError is checked through
    // its native error, the DWORD read's through its error code, and each carries its own
    // source-line stamp.
    EXPECT_EQ(expectThrowAt<WinError>([&] { key.readString(WString(u"Missing")); }, 284).getNativeError(), 2);
    EXPECT_EQ(expectThrowAt<WinError>([&] { key.readDWORD(WString(u"Missing")); }, 311).getErrorCode(), 7);
    // A value of DWORD type and a binary value both fail the string read at one stamp, so every
    // non-string type is refused by the same check.
    expectThrowAt<ex::InvalidOperation>([&] { key.readString(WString(u"ShowReleaseAsserts")); }, 298);
    expectThrowAt<ex::InvalidOperation>([&] { key.readString(WString(u"Blob")); }, 298);
    // The DWORD read in turn refuses a string, the fixture's short and long values and a blob, all
    // at one stamp.
    for (const char16_t* name : {u"Text", u"ShortDword", u"LongDword", u"Blob"}) {
        SCOPED_TRACE(utf8(name));
        expectThrowAt<ex::InvalidOperation>([&] { key.readDWORD(WString(name)); }, 323);
    }
}

TEST_F(RegistryKeys, OptionalDwordKeepsTheDefaultForMissingOrMistypedValues)
{
    RegKey key(RegKey::LocalMachine, WString(u"QEL"), true, false);
    struct Case {
        const char16_t* name;
        uint32 expected;
    } cases[] = {
        {u"ReleaseAssertLogFileSize", 10},
        {u"Missing", 99},
        {u"Text", 99},
        {u"ShortDword", 99},
        {u"LongDword", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.name));
        // Reset for each case, so a value left at 99 shows readOptionalDWORD wrote nothing: a
        // missing value and every mistyped one keep the caller's default, and only a proper DWORD
        // replaces it.
        uint32 value = 99;
        vq::qel::readOptionalDWORD(key, WString(c.name), value);
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(RegistryKeys, KeysOpenBelowThePrefixWithTheirAccessMasks)
{
    struct Case {
        vq::qel::int32 kind;
        bool readonly;
        bool create;
        const char16_t* prefix;
        const char* path;
        win::REGSAM access;
    } cases[] = {
        {RegKey::LocalMachine, true, false, nullptr, "HKEY_LOCAL_MACHINE\\Software\\Velquorn\\QEL", 0x20009},
        {RegKey::LocalMachine, false, false, nullptr, "HKEY_LOCAL_MACHINE\\Software\\Velquorn\\QEL", 0x2000F},
        {RegKey::LocalMachine32, true, false, nullptr,
         "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Velquorn\\QEL", 0x20209},
        {RegKey::CurrentUser, true, false, nullptr, "HKEY_CURRENT_USER\\Software\\Velquorn\\QEL", 0x20009},
        {RegKey::LocalMachine, true, false, u"Software\\Velquorn\\Q", "HKEY_LOCAL_MACHINE\\Software\\Velquorn\\QEL",
         0x20009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // With a prefix, the key name is appended to it with no separator: the prefix ending in
        // "Q" followed by "EL" gives the same path as the default prefix followed by "QEL", as the
        // last case checks.
        RegKey key(c.kind, WString(c.prefix ? u"EL" : u"QEL"), c.readonly, c.create, c.prefix);
        const win::RegistryOpen open = win::lastRegistryOpen();
        EXPECT_EQ(open.path, c.path);
        EXPECT_EQ(open.access, c.access);
        // No case asks to create, so each open is recorded as a plain open, including the
        // writeable one.
        EXPECT_FALSE(open.create);
    }
    // These reads show that the 32-bit view and the current-user root each reach a different part
    // of the fixture than the default local-machine key.
    RegKey view(RegKey::LocalMachine32, WString(u"QEL"), true, false);
    EXPECT_EQ(u16(view.readString(WString(u"View"))), u"32-bit");
    RegKey user(RegKey::CurrentUser, WString(u"QEL"), true, false);
    EXPECT_EQ(u16(user.readString(WString(u"Who"))), u"user");
    // A kind outside the known constants is refused at construction with InvalidArgument.
    EXPECT_THROW(RegKey(7, WString(u"QEL"), true, false), ex::InvalidArgument);
}

TEST_F(RegistryKeys, MissingKeyThrowsAndReadOnlyCreateGetsWriteAccessAndCreates)
{
    // A missing key already fails in the constructor, not at the first read.
    const WinError e = expectThrowAt<WinError>([] { RegKey key(RegKey::LocalMachine, WString(u"Nope"), true, false); },
                                               159);
    EXPECT_EQ(e.getNativeError(), 2);

    // Creation writes to the registry file, so it works on a copy in a temporary tree and leaves
    // the shared fixture unchanged.
    TempTree tree;
    const std::string file = tree.path("machine.reg");
    std::filesystem::copy_file(kFixtures + "/local.reg", file);
    win::setRegistryFile(file);
    {
        // Asking to create overrides the read-only request: the open uses the writeable mask and
        // the create flag.
        RegKey created(RegKey::LocalMachine, WString(u"Fresh\\Key"), true, true);
        EXPECT_EQ(win::lastRegistryOpen().access, 0x2000Fu);
        EXPECT_TRUE(win::lastRegistryOpen().create);
    }
    // Reopening under different case after the creating key is gone shows the new key was kept; it
    // has no values, so reading any name throws WinError.
    RegKey reopened(RegKey::LocalMachine, WString(u"fresh\\key"), true, false);
    EXPECT_THROW(reopened.readString(WString(u"x")), WinError);
}

TEST_F(RegistryKeys, RemoteKeyReadsThatMachineAndCancelsItsConnectionOnce)
{
    const unsigned connections = win::openRemoteConnections();
    const win::ModuleCounters modules = win::moduleCounters();
    {
        // The machine name carries its two leading backslashes; values then come from that
        // machine's fixture in the remote directory, not from local.reg.
        RegKey key(RegKey::LocalMachine, WString(u"QEL"), true, false, nullptr, u"\\\\SERVER1");
        EXPECT_EQ(u16(key.readString(WString(u"Where"))), u"server1");
        EXPECT_EQ(key.readDWORD(WString(u"ShowReleaseAsserts")), 0u);
        EXPECT_EQ(win::openRemoteConnections(), connections + 1);
        // While the key lives, one remote connection is counted and no cancel request has been
        // made.
        EXPECT_TRUE(win::mprCalls().empty());
    }
    // Destruction cancels the connection exactly once, through the wide call, naming the machine's
    // ipc$ share with flags 0 and without forcing, and that call returns 0.
    ASSERT_EQ(win::mprCalls().size(), 1u);
    EXPECT_EQ(win::mprCalls()[0].name, u"\\\\SERVER1\\ipc$");
    EXPECT_TRUE(win::mprCalls()[0].wide);
    EXPECT_EQ(win::mprCalls()[0].flags, 0u);
    EXPECT_EQ(win::mprCalls()[0].force, win::FALSE);
    EXPECT_EQ(win::mprCalls()[0].result, 0u);
    EXPECT_EQ(win::openRemoteConnections(), connections);
    // The library loaded for the cancel is released again, so the module count returns to its
    // earlier value.
    EXPECT_EQ(win::moduleCounters().open(), modules.open()) << "mpr.dll freed again";
}

TEST_F(RegistryKeys, FailedRemoteOpenLeavesNothingOpen)
{
    const unsigned connections = win::openRemoteConnections();
    // An unknown machine fails at connecting, with its own stamp; as no connection was made,
    // nothing is cancelled.
    const WinError unknown = expectThrowAt<WinError>(
        [] { RegKey key(RegKey::LocalMachine, WString(u"QEL"), true, false, nullptr, u"\\\\NOWHERE"); }, 130);
    EXPECT_EQ(unknown.getNativeError(), 53);
    EXPECT_TRUE(win::mprCalls().empty()) << "nothing was connected";

    // Taken here so the module baseline comes after the first failure.
    const win::ModuleCounters modules = win::moduleCounters();
    // Here the connection succeeds but the key is missing: the constructor cancels the connection
    // once before throwing, and no connection or module stays open.
    const WinError missing = expectThrowAt<WinError>(
        [] { RegKey key(RegKey::LocalMachine, WString(u"Nope"), true, false, nullptr, u"\\\\server1"); }, 159);
    EXPECT_EQ(missing.getNativeError(), 2);
    EXPECT_EQ(win::mprCalls().size(), 1u) << "the connection is cancelled once";
    EXPECT_EQ(win::openRemoteConnections(), connections);
    EXPECT_EQ(win::moduleCounters().open(), modules.open());
}

TEST_F(RegistryKeys, RemoteKeyDestructionNeverThrowsWithoutMpr)
{
    // With the cancel library absent, or present without its cancel function, destruction skips
    // cancelling without throwing and records no call.
    for (win::MprMode mode : {win::MprMode::Missing, win::MprMode::NoCancelProc}) {
        win::setMprMode(mode);
        EXPECT_NO_THROW({ RegKey key(RegKey::LocalMachine, WString(u"QEL"), true, false, nullptr, u"\\\\Server1"); });
        EXPECT_TRUE(win::mprCalls().empty());
    }
}

TEST_F(RegistryKeys, NineXFamilyUsesTheNarrowRemoteCalls)
{
    // This version override makes getPlatform return 1, and the remote cancel then uses the narrow
    // call while naming the same share.
    win::setSetting("TSV_OS_VERSION", "4.10.1998.1");
    EXPECT_EQ(vq::qel::osdep::getPlatform(), 1);
    {
        RegKey key(RegKey::LocalMachine, WString(u"QEL"), true, false, nullptr, u"\\\\server1");
        EXPECT_EQ(u16(key.readString(WString(u"Where"))), u"server1");
    }
    ASSERT_EQ(win::mprCalls().size(), 1u);
    EXPECT_FALSE(win::mprCalls()[0].wide);
    EXPECT_EQ(win::mprCalls()[0].name, u"\\\\server1\\ipc$");
    EXPECT_EQ(win::mprCalls()[0].result, 0u);

    // Without the override getPlatform gives 2, and a failing version query gives 2 as well rather
    // than throwing.
    win::clearSetting("TSV_OS_VERSION");
    EXPECT_EQ(vq::qel::osdep::getPlatform(), 2);
    win::setVersionQueryFails(true);
    EXPECT_EQ(vq::qel::osdep::getPlatform(), 2);
    win::setVersionQueryFails(false);
}

TEST_F(RegistryKeys, PublicDataFolderFromRegistryThenShellThenNothing)
{
    // The local fixture's value is returned as stored, trailing separator included.
    EXPECT_EQ(u16(vq::qel::getPublicAppDataDir()), u"D:\\Data\\") << "unchanged, trailing separator kept";

    win::setRegistryFile(kFixtures + "/typed.reg");
    win::setSetting("TSV_COMMON_APPDATA", "C:\\ProgramData");
    // When the registry value is a DWORD, the shell's folder is used with a subfolder appended; a
    // separator is added only where one is lacking, so C:\ProgramData gains one and /srv/common/
    // does not.
    EXPECT_EQ(u16(vq::qel::getPublicAppDataDir()), u"C:\\ProgramData\\Velquorn") << "a DWORD value falls back";

    win::setRegistryFile(kFixtures + "/remote/Server1.reg");
    win::setSetting("TSV_COMMON_APPDATA", "/srv/common/");
    // A registry file without the key falls back the same way.
    EXPECT_EQ(u16(vq::qel::getPublicAppDataDir()), u"/srv/common/Velquorn") << "no key falls back";

    win::setFolderPathFailure(win::E_FAIL);
    // When the shell lookup fails too, the result is an empty string, not an exception.
    EXPECT_TRUE(vq::qel::getPublicAppDataDir().empty());
}

TEST_F(RegistryKeys, PublicDataFolderLetsAFailedAllocationThrough)
{
    // Whichever request fails, the failure reaches the caller: it is never
    // taken for a missing value that falls back to the shell's folder.
    win::setSetting("TSV_COMMON_APPDATA", "C:\\ProgramData");
    // Fails the first, second, third request and so on until a run completes; each failed run must
    // end in std::bad_alloc, and any other exception escapes the loop and fails the test.
    bool failed = false;
    for (unsigned nth = 1; nth < 50; ++nth) {
        SCOPED_TRACE(nth);
        win::taskMemFailNth(nth);
        try {
            const WString folder = vq::qel::getPublicAppDataDir();
            // Cleared here as well because break skips the clearing at the end of the loop.
            win::taskMemClearFailure();
            EXPECT_EQ(u16(folder), u"D:\\Data\\");
            break;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        win::taskMemClearFailure();
    }
    // Proves that at least one injected failure reached the caller, so the lookup does request
    // task memory.
    EXPECT_TRUE(failed);
}

} // namespace
