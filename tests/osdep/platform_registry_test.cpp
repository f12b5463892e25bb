/*
 * Tests the registry and shell-folder emulation. Keys live in a text file named by
 * setRegistryFile, and remote machines read their own files below setRemoteRegistryDir.
 * RegOpenKeyExA, RegQueryValueExA and RegCreateKeyExA read and extend these files. The
 * PlatformRegistry fixture counts open registry handles, so each test must close every key it
 * opens. PlatformShell drives SHGetFolderPathA through a setting and an injectable failure.
 */
#include "TempTree.h"
#include "win/error.h"
#include "win/module.h"
#include "win/pathmap.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/codepage.h"
#include "win/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const std::string kFixtures = std::string(TSV_TEST_DIR) + "/fixtures";

class PlatformRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::setRegistryFile(kFixtures + "/local.reg");
        win::setRemoteRegistryDir(kFixtures + "/remote");
    }
    void TearDown() override
    {
        win::setRegistryFile("");
        win::setRemoteRegistryDir("");
        win::setCodePage(0);
        // The count was taken when the fixture was built, before SetUp, so a key left open by the
        // test shows up here as a mismatch. Resetting the code page undoes the 1252 switch in the
        // size test.
        EXPECT_EQ(win::openRegistryHandles(), handles);
    }
    // Uses EXPECT rather than ASSERT because the helper returns a value. On failure the caller
    // gets the nullptr that key started with.
    win::HKEY open(const char* path, win::REGSAM access = win::KEY_READ)
    {
        win::HKEY key = nullptr;
        EXPECT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path, 0, access, &key), 0) << path;
        return key;
    }
    unsigned handles = win::openRegistryHandles();
};

struct Queried {
    win::LONG result;
    win::DWORD type;
    win::DWORD size;
    std::string data;
};

// The buffer starts as room bytes of filler, and size starts as room. Data is copied only on
// success, and only the size bytes the call reported, so filler never reaches a comparison. On
// failure data stays empty and size keeps what the call wrote, such as the length it needs.
Queried query(win::HKEY key, const char* name, win::DWORD room)
{
    Queried q{};
    std::string buffer(room, '\x7f');
    q.size = room;
    q.result = win::RegQueryValueExA(key, name, nullptr, &q.type, reinterpret_cast<win::BYTE*>(buffer.data()), &q.size);
    if (q.result == 0)
        q.data.assign(buffer.data(), q.size);
    return q;
}

TEST_F(PlatformRegistry, ValuesReadWithTheirTypesAndSizes)
{
    win::HKEY key = open("software\\VELQUORN\\qel");
    ASSERT_NE(key, nullptr);
    // Each value must come back with its stored type and exact byte count. A string keeps its
    // embedded nul and terminator, a DWORD stored with two bytes reports two, and an empty name
    // reads the default value.
    struct Case {
        const char* name;
        win::DWORD type;
        std::string data;
    } cases[] = {
        {"ShowReleaseAsserts", win::REG_DWORD, std::string("\x01\0\0\0", 4)},
        {"releaseassertlogfilesize", win::REG_DWORD, std::string("\x0a\0\0\0", 4)},
        {"Text", win::REG_SZ, std::string("Hello, \"world\"\0", 15)},
        {"Expand", win::REG_EXPAND_SZ, std::string("%TMP%\0", 6)},
        {"Padded", win::REG_SZ, std::string("AB\0C\0", 5)},
        {"ShortDword", win::REG_DWORD, std::string("\x01\x02", 2)},
        {"Blob", win::REG_BINARY, std::string("\xde\xad\xbe\xef", 4)},
        {"Unicode", win::REG_SZ, std::string(u8"Grüße 中") + '\0'},
        {"", win::REG_SZ, std::string("default\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Queried q = query(key, c.name, 64);
        EXPECT_EQ(q.result, 0);
        EXPECT_EQ(q.type, c.type);
        EXPECT_EQ(q.data, c.data);
    }
    EXPECT_EQ(query(key, "Missing", 64).result, static_cast<win::LONG>(win::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(win::RegCloseKey(key), 0);
}

TEST_F(PlatformRegistry, NarrowStringSizeQueryMayOverstateAndShortBufferAsksForMore)
{
    win::HKEY key = open("Software\\Velquorn\\QEL");
    win::DWORD type = 0, size = 0;
    ASSERT_EQ(win::RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, win::REG_SZ);
    // "Hello, \"world\"" is 14 characters plus the terminator, which makes 15. A size-only query
    // reports two bytes for each, 30, which is more than the narrow copy needs.
    EXPECT_EQ(size, 30u) << "the wide size of 15 characters";
    const Queried shortRoom = query(key, "Text", 10);
    EXPECT_EQ(shortRoom.result, static_cast<win::LONG>(win::ERROR_MORE_DATA));
    // With only 10 bytes the call fails with ERROR_MORE_DATA, but it sets size to 15, the exact
    // narrow length including the terminator.
    EXPECT_EQ(shortRoom.size, 15u);
    // In UTF-8 a CJK character is longer than in UTF-16: the size query still suffices.
    ASSERT_EQ(win::RegQueryValueExA(key, "Unicode", nullptr, nullptr, nullptr, &size), 0);
    EXPECT_GE(size, std::strlen(u8"Grüße 中") + 1);
    win::RegCloseKey(key);

    // Under code page 1252 the text is converted to that page instead of UTF-8. A character the
    // page lacks becomes the default character.
    win::setCodePage(1252);
    key = open("Software\\Velquorn\\QEL");
    const Queried q = query(key, "Unicode", 64);
    EXPECT_EQ(q.data, std::string("Gr\xfc\xdf" "e ?", 7) + '\0') << "no best fit: the default character";
    win::RegCloseKey(key);
}

TEST_F(PlatformRegistry, MissingKeysAccessAndViews)
{
    win::HKEY key = nullptr;
    EXPECT_EQ(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, "Software\\Nobody", 0, win::KEY_READ, &key),
              static_cast<win::LONG>(win::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
    // A parent of a listed key exists.
    key = open("Software\\Velquorn");
    win::RegCloseKey(key);

    key = open("Software\\Velquorn\\QEL", win::KEY_ENUMERATE_SUB_KEYS);
    EXPECT_EQ(query(key, "Text", 64).result, static_cast<win::LONG>(win::ERROR_ACCESS_DENIED));
    win::RegCloseKey(key);

    // The 32-bit view flag moves the path under WOW6432Node. The recorded open shows the rewritten
    // path and the access mask that was passed on.
    key = open("Software\\Velquorn\\QEL", 0x20009 | win::KEY_WOW64_32KEY);
    EXPECT_EQ(win::lastRegistryOpen().path, "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Velquorn\\QEL");
    EXPECT_EQ(win::lastRegistryOpen().access, 0x20209u);
    EXPECT_EQ(query(key, "View", 64).data, std::string("32-bit\0", 7));
    win::RegCloseKey(key);

    // A pointer that no open returned is rejected with ERROR_INVALID_HANDLE.
    EXPECT_EQ(win::RegCloseKey(reinterpret_cast<win::HKEY>(&key)), static_cast<win::LONG>(win::ERROR_INVALID_HANDLE));
}

TEST_F(PlatformRegistry, CreateAddsTheKeyToTheFileAndOpenRereadsIt)
{
    TempTree tree;
    const std::string file = tree.path("machine.reg");
    std::filesystem::copy_file(kFixtures + "/local.reg", file);
    win::setRegistryFile(file);
    win::HKEY key = nullptr;
    win::DWORD disposition = 0;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "Software\\Velquorn\\New\\Deep", 0, nullptr, 0, 0x2000F,
                                   nullptr, &key, &disposition),
              0);
    EXPECT_EQ(disposition, win::REG_CREATED_NEW_KEY);
    win::RegCloseKey(key);
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "software\\velquorn\\new", 0, nullptr, 0, 0x2000F, nullptr,
                                   &key, &disposition),
              0);
    // This call names, in different case, a parent that the first call made, so it opens that key
    // instead of creating one.
    EXPECT_EQ(disposition, win::REG_OPENED_EXISTING_KEY);
    win::RegCloseKey(key);

    // Another writer changes the file: the next open sees it.
    {
        std::ofstream out(file, std::ios::app);
        out << "\n[HKEY_LOCAL_MACHINE\\Software\\Velquorn\\New]\n\"Later\"=dword:00000003\n";
    }
    key = open("Software\\Velquorn\\New");
    EXPECT_EQ(query(key, "Later", 8).data, std::string("\x03\0\0\0", 4));
    win::RegCloseKey(key);

    // With no registry file set there is nowhere to write, so creating a key is denied.
    win::setRegistryFile("");
    EXPECT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, 0x2000F, nullptr, &key,
                                   nullptr),
              static_cast<win::LONG>(win::ERROR_ACCESS_DENIED));
}

TEST_F(PlatformRegistry, RemoteMachinesHaveTheirOwnFilesAndConnections)
{
    const unsigned connections = win::openRemoteConnections();
    win::HKEY root = nullptr;
    // An unknown machine fails, leaves root null and adds no connection.
    EXPECT_EQ(win::RegConnectRegistryW(u"\\\\nowhere", win::HKEY_LOCAL_MACHINE, &root),
              static_cast<win::LONG>(win::ERROR_BAD_NETPATH));
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(win::openRemoteConnections(), connections);

    ASSERT_EQ(win::RegConnectRegistryW(u"\\\\SERVER1", win::HKEY_LOCAL_MACHINE, &root), 0);
    EXPECT_EQ(win::openRemoteConnections(), connections + 1);
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExA(root, "Software\\Velquorn\\QEL", 0, win::KEY_READ, &key), 0);
    // Keys under a remote root read that machine's own file, which has Where but not the local
    // Text value.
    EXPECT_EQ(win::lastRegistryOpen().machine, "SERVER1");
    EXPECT_EQ(query(key, "Where", 64).data, std::string("server1\0", 8));
    EXPECT_EQ(query(key, "Text", 64).result, static_cast<win::LONG>(win::ERROR_FILE_NOT_FOUND));
    win::RegCloseKey(key);
    win::RegCloseKey(root);

    using CancelW = win::DWORD (*)(const win::WCHAR*, win::DWORD, win::BOOL);
    // The connection is dropped through the WNetCancelConnection2W export of mpr.dll. The
    // lower-case server name still matches the connection made as SERVER1.
    win::HMODULE mpr = win::LoadLibraryA("mpr.dll");
    auto cancel = reinterpret_cast<CancelW>(win::GetProcAddress(mpr, "WNetCancelConnection2W"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel(u"\\\\server1\\IPC$", 0, win::FALSE), 0u);
    EXPECT_EQ(win::openRemoteConnections(), connections);
    win::FreeLibrary(mpr);
    win::clearMprCalls();

    // HKEY_CURRENT_USER cannot be connected on a remote machine.
    EXPECT_EQ(win::RegConnectRegistryW(u"\\\\SERVER1", win::HKEY_CURRENT_USER, &root),
              static_cast<win::LONG>(win::ERROR_INVALID_HANDLE));
}

class PlatformShell : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Both values are process-wide, so they are reset for later tests.
        win::setFolderPathFailure(win::S_OK);
        win::clearSetting("TSV_COMMON_APPDATA");
    }
};

TEST_F(PlatformShell, CommonAppDataComesFromTheSettingOrFails)
{
    char path[win::MAX_PATH];
    ASSERT_EQ(win::SHGetFolderPathA(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, path),
              win::S_OK);
    if (!std::getenv("TSV_COMMON_APPDATA")) {
        // Without the variable the folder falls back to a default whose path contains
        // /tarsivel-programdata.
        EXPECT_NE(std::string(path).find("/tarsivel-programdata"), std::string::npos) << path;
    }
    win::setSetting("TSV_COMMON_APPDATA", "/var/lib/shared");
    win::SHGetFolderPathA(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, path);
    EXPECT_STREQ(path, "/var/lib/shared");
    // A 300-character value does not fit in a MAX_PATH buffer, so the call fails with E_FAIL.
    win::setSetting("TSV_COMMON_APPDATA", std::string(300, 'x'));
    EXPECT_EQ(win::SHGetFolderPathA(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, path),
              win::E_FAIL);
    // An injected failure is returned as given and leaves an empty path in the buffer.
    win::setFolderPathFailure(win::E_OUTOFMEMORY);
    EXPECT_EQ(win::SHGetFolderPathA(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, path),
              win::E_OUTOFMEMORY);
    EXPECT_STREQ(path, "");
}

} // namespace
