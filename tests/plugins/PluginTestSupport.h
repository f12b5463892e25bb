#pragma once
// What the plug-in tests share: temporary plug-in roots built at run time, a
// host helper that names such a root, the host runtime and the test libraries.
#include <string>
#include <vector>

#include "variable/ZTHelper.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/WString.h"

namespace plugintest {

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& text);
void copyFile(const std::string& from, const std::string& to);
void makeDirs(const std::string& path);
vq::qel::WString wide(const std::string& text);
std::string narrow(const vq::qel::WChar* text);

// The schema and the test plug-in libraries.
std::string schemaFile();
std::string multiLibrary();    // GetInterface as described in libs/testplugin.cpp
std::string noExportLibrary(); // no GetInterface

// A descriptor: root attributes and body as given.
std::string descriptor(const std::string& rootAttributes, const std::string& body);

// `text` `times` over.
std::string repeated(const std::string& text, std::size_t times);

// `ascii` in the EBCDIC code page IBM037, whose markup bytes differ from
// ASCII's. Letters, digits, white space and the marks of XML only.
std::string ebcdic(const std::string& ascii);

// `utf8` in the encoding that ICU knows as `encoding`, without a byte-order
// mark (UTF-16 and UTF-32 as ICU writes them, with one).
std::string encoded(const std::string& utf8, const char* encoding);

// A plugins root below `resourceFolder` (dialog/variable/Qt/plugins) holding
// the schema; returns its path.
std::string makePluginsRoot(const std::string& resourceFolder, bool withSchema = true);
// A plug-in folder below `root` with the given descriptor (file name as
// given) and, unless empty, a copy of `library` named `libraryName`.
std::string makePluginFolder(const std::string& root, const std::string& name, const std::string& descriptorText,
                             const std::string& library = std::string(),
                             const std::string& libraryName = "multi.dll",
                             const std::string& descriptorName = "plugin.xml");

// The sample plug-in's folder below `root`, with its own descriptor and the
// build of its library that in-process tests load.
void makeSamplePluginFolder(const std::string& root);

// Loads the stand-in host runtime once, so host functions bind to it.
void ensureHostRuntime();

// A host helper that names a resource folder, or fails with an error code.
class FakeHelper : public vq::qel::RefCountedImplementation<vq::variable::ZTHelper> {
public:
    explicit FakeHelper(std::string resourceFolder, int errorCode = 0)
        : folder(std::move(resourceFolder)), error(errorCode)
    {
    }
    int loadControlType(const char*, ZtVariant**, HostTextHandle*) override { return 1; }
    int getTypeImage(ZtVariant*, int*, std::uint8_t**, int*, int*) override { return 1; }
    int compareTypes(ZtVariant*, ZtVariant*) override { return 1; }
    int getResourceFolder(HostPath path) override;
    bool isRuntimeHost() override { return false; }
    int getTypeInfo(ZtVariant*, int*, void*, char**) override { return 1; }
    bool getErrorText(int, char**) override { return false; }
    int showHelp(const char*, const char*) override { return 1; }

    int calls = 0;

private:
    std::string folder;
    int error;
};

} // namespace plugintest
