/*
 * Builds the files and objects that plug-in tests need at run time: temporary folders removed with
 * their contents, plug-in roots and folders laid out below a resource folder with copies of the
 * schema, descriptor and library, descriptor text in chosen encodings, and a helper that reports
 * the resource folder to the host or fails. ensureHostRuntime loads the host runtime library once
 * so that host functions, such as the one getResourceFolder calls, can bind to it.
 */
#include "PluginTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unicode/ucnv.h>

#include "hostlink/HostFunctions.h"
#include "win/module.h"

namespace plugintest {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "tsv-plugins-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern string becomes the created
    // folder's path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Checked after writing, so a file that could not be opened or written throws.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void copyFile(const std::string& from, const std::string& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void makeDirs(const std::string& path)
{
    fs::create_directories(path);
}

vq::qel::WString wide(const std::string& text)
{
    std::u16string result;
    // Each byte is widened unchanged, without decoding: ASCII round-trips, but a UTF-8 "é" (0xC3
    // 0xA9) becomes two code units.
    for (const char c : text)
        result += static_cast<char16_t>(static_cast<unsigned char>(c));
    return vq::qel::WString(result.c_str());
}

std::string narrow(const vq::qel::WChar* text)
{
    std::string result;
    // A null pointer gives an empty string, and each code unit from 0x80 up becomes '?'.
    for (; text && *text; ++text)
        result += *text < 0x80 ? static_cast<char>(*text) : '?';
    return result;
}

std::string schemaFile()
{
    return TSV_SOURCE_DIR "/plugins/plugin.xsd";
}

std::string multiLibrary()
{
    return TSV_PLUGIN_MULTI;
}

std::string noExportLibrary()
{
    return TSV_PLUGIN_NOEXPORT;
}

std::string descriptor(const std::string& rootAttributes, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vdlg-plugin " + rootAttributes + ">\n" + body
           + "\n</vdlg-plugin>\n";
}

std::string repeated(const std::string& text, std::size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string encoded(const std::string& utf8, const char* encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    // Four bytes per input byte plus 16 leaves room for wider encodings and a byte-order mark;
    // output that still does not fit sets a failure status and throws, and the returned length
    // trims the rest.
    std::string out(utf8.size() * 4 + 16, '\0');
    const int32_t length = ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                        static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        throw std::invalid_argument(std::string("cannot encode in ") + encoding);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string ebcdic(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii) {
        unsigned char e = 0;
        // Letters map in three runs each, for example 'k' to 0x91 + 1 = 0x92; digits start at
        // 0xF0.
        if (c >= 'a' && c <= 'i')
            e = 0x81 + (c - 'a');
        else if (c >= 'j' && c <= 'r')
            e = 0x91 + (c - 'j');
        else if (c >= 's' && c <= 'z')
            e = 0xA2 + (c - 's');
        else if (c >= 'A' && c <= 'I')
            e = 0xC1 + (c - 'A');
        else if (c >= 'J' && c <= 'R')
            e = 0xD1 + (c - 'J');
        else if (c >= 'S' && c <= 'Z')
            e = 0xE2 + (c - 'S');
        else if (c >= '0' && c <= '9')
            e = 0xF0 + (c - '0');
        else {
            const std::string marks = " <>?/=\"-.:_\n!";
            const unsigned char codes[] = {0x40, 0x4C, 0x6E, 0x6F, 0x61, 0x7E, 0x7F, 0x60, 0x4B, 0x7A, 0x6D, 0x25, 0x5A};
            // Other characters are looked up in marks and take the code at the same position in
            // codes; any character not listed throws.
            const std::size_t at = marks.find(c);
            if (at == std::string::npos)
                throw std::invalid_argument(std::string("no EBCDIC code for ") + c);
            e = codes[at];
        }
        out += static_cast<char>(e);
    }
    return out;
}

std::string makePluginsRoot(const std::string& resourceFolder, bool withSchema)
{
    const std::string root = resourceFolder + "/dialog/variable/Qt/plugins";
    makeDirs(root);
    if (withSchema)
        copyFile(schemaFile(), root + "/plugin.xsd");
    return root;
}

std::string makePluginFolder(const std::string& root, const std::string& name, const std::string& descriptorText,
                             const std::string& library, const std::string& libraryName,
                             const std::string& descriptorName)
{
    const std::string folder = root + "/" + name;
    makeDirs(folder);
    // An empty descriptor name or library skips that file, so tests can build folders that lack
    // either one.
    if (!descriptorName.empty())
        writeFile(folder + "/" + descriptorName, descriptorText);
    if (!library.empty())
        copyFile(library, folder + "/" + libraryName);
    return folder;
}

void makeSamplePluginFolder(const std::string& root)
{
    // The folder is built without a descriptor, then the sample's own descriptor is copied in
    // under the usual name.
    makePluginFolder(root, "sample", "", TSV_PLUGIN_SAMPLE, "sample.dll", "");
    copyFile(TSV_SOURCE_DIR "/plugins/sample/plugin.xml", root + "/sample/plugin.xml");
}

void ensureHostRuntime()
{
    // The static is initialised once, on the first call; a failed load is remembered, so every
    // later call throws without trying again.
    static const bool loaded = [] {
        // Stays loaded for the process; the host functions find it as "ztrt.dll".
        return win::LoadLibraryA(TSV_BINARY_DIR "/lib/libztrt.so") != nullptr;
    }();
    if (!loaded)
        throw std::runtime_error("cannot load the host runtime");
}

int FakeHelper::getResourceFolder(HostPath path)
{
    ++calls;
    // Every call is counted, failing ones included; a nonzero error is returned without touching
    // path.
    if (error != 0)
        return error;
    HostPath target = path;
    return vq::qel::zt::host::FFileSystemCStrToPath(folder.c_str(), &target);
}

} // namespace plugintest
