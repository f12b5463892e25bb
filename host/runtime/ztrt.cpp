// The stand-in host runtime. One source, several builds:
//   ZTRT_MODULE_TAG            the build's name for tests
//   ZTRT_MARK_VERSION          exports the version marker "gZTRTVersion"
//   ZTRT_MARK_AZNEWHANDLE      exports "AZNewHandle"
//   ZTRT_OMIT_GGETONEERRORCODE leaves "GGetOneErrorCode" out
// Everything it hands out is counted, so tests can show that the library frees
// what it receives exactly once.
#include "ztrt_test.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#ifndef ZTRT_MODULE_TAG
#define ZTRT_MODULE_TAG "ztrt"
#endif

// A parsed path: the separators are not kept, only whether the text began with one and the
// non-empty names between them.
struct HostPathData {
    bool absolute = false;
    std::vector<std::string> components;
};

// A control's picture, shared by the copies of its type: it never changes once set.
struct ZtVariantImage {
    int32_t depth;
    int32_t width;
    int32_t height;
    std::string bytes;
};

// A data type as the library sees it; it owns its cluster elements, and copies made by the copy
// constructor own their own deep copies.
struct ZtVariant {
    ZtVariant();
    ZtVariant(const ZtVariant& other);
    ~ZtVariant();
    // Assignment is deleted because elements holds owning raw pointers; only the deep copy
    // constructor may duplicate a variant.
    ZtVariant& operator=(const ZtVariant&) = delete;

    int32_t kind = 0;
    std::string name;
    // The three fixed-point fields are set only through ZtVariantSetFixedPoint, which accepts them
    // only for fixed-point kinds.
    int32_t isSigned = 0;
    int32_t wordLength = 0;
    int32_t integerWordLength = 0;
    // Looked up by the caller's bytes in place.
    std::map<std::string, uint32_t, std::less<>> attributes;
    // Owned: each element is deleted by the destructor, and each one is a copy, never the pointer
    // the caller appended.
    std::vector<ZtVariant*> elements;
    // Copies share this one image object rather than duplicating its bytes.
    std::shared_ptr<const ZtVariantImage> image;
};

namespace {

using Path = HostPathData;
using TextHandle = void**;

// Header of a text handle's block; the count bytes follow it directly, with no terminating zero.
struct TextBlock {
    int32_t count;
};

// Every counted call through injected, whether or not it fails; ztrtTest_failCall measures from
// this value.
std::atomic<int64_t> g_calls{0};
// Releases of pointers, handles, paths, variants, units, texts or references that were never
// handed out or were already released.
std::atomic<int64_t> g_badFrees{0};
// Every ZtVariant object alive, cluster elements included, not only those registered in
// State::variants.
std::atomic<int64_t> g_variantObjects{0};

// One queued failure: it matches a call only by exact function name and is used up by the first
// such call.
struct Injection {
    std::string function;
    int32_t code;
    int32_t flags;
};

// answer is what the error-text call returns; hasText says whether text is written to the caller's
// handle, even when answer is false.
struct ErrorText {
    bool answer;
    bool hasText;
    std::string text;
};

// The live sets let each release check that it receives something handed out and not yet freed;
// all of them are guarded by lock.
struct State {
    std::mutex lock;
    std::unordered_set<void*> ptrs;
    std::unordered_set<void**> handles;
    std::unordered_set<Path*> paths;
    std::unordered_set<ZtVariant*> variants;
    std::deque<Injection> injections;
    // How many injections are queued: most calls find none and take no lock.
    std::atomic<std::size_t> queued{0};
    std::map<int32_t, ErrorText> errorOverrides;
};

State& state()
{
    static State* s = new State; // outlives every static destructor that may still free host data
    return *s;
}

// The call number that fails whichever function it is (0: none), and how.
std::atomic<int64_t> g_failCallAt{0};
std::atomic<int32_t> g_failCallCode{0};
std::atomic<int32_t> g_failCallFlags{0};

// Counts the call and answers an injected failure, if one is queued for this function.
bool injected(const char* function, int32_t* code, int32_t* flags = nullptr)
{
    // Counting comes first, so even a call that then fails or rejects its arguments advances the
    // call number.
    const int64_t call = ++g_calls;
    int64_t at = g_failCallAt.load(std::memory_order_acquire);
    // The exchange clears the target, so when threads race on the same call number only one of
    // them reports the failure.
    if (at != 0 && call == at && g_failCallAt.compare_exchange_strong(at, 0, std::memory_order_acq_rel)) {
        *code = g_failCallCode.load(std::memory_order_acquire);
        if (flags)
            *flags = g_failCallFlags.load(std::memory_order_acquire);
        return true;
    }
    State& s = state();
    if (s.queued.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard<std::mutex> guard(s.lock);
    // Searched oldest first, so two failures queued for the same function are used in the order
    // they were queued.
    for (auto it = s.injections.begin(); it != s.injections.end(); ++it) {
        if (it->function == function) {
            *code = it->code;
            if (flags)
                *flags = it->flags;
            // Erasing the match and publishing the new size together keeps the lock-free check in
            // step with the queue.
            s.injections.erase(it);
            s.queued.store(s.injections.size(), std::memory_order_release);
            return true;
        }
    }
    return false;
}

bool livePath(Path* p)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return p && s.paths.count(p) != 0;
}

// Counts destroyed variants: a variant found live stays so, for the thread
// that found it, until the next one is destroyed. A type is asked about
// several times in a row, and each check would otherwise lock and look up.
std::atomic<std::uint64_t> g_variantsDestroyed{0};

bool liveVariant(const ZtVariant* v)
{
    if (!v)
        return false;
    thread_local const ZtVariant* lastLive = nullptr;
    thread_local std::uint64_t lastDestroyed = 0;
    // Example: a thread that saw v live while the counter was 5 answers from its cache while the
    // counter stays 5; one destroy makes it 6, and the next check locks and looks up again.
    if (v == lastLive && g_variantsDestroyed.load(std::memory_order_acquire) == lastDestroyed)
        return true;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.variants.count(const_cast<ZtVariant*>(v)) == 0)
        return false;
    lastLive = v;
    lastDestroyed = g_variantsDestroyed.load(std::memory_order_relaxed);
    return true;
}

// A block just allocated, counted as host memory; null stays null.
void* registeredPtr(void* p)
{
    if (!p)
        return nullptr;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.ptrs.insert(p);
    return p;
}

bool liveHandle(void** h)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return h && s.handles.count(h) != 0;
}

Path* newPath()
{
    Path* p = new Path;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.paths.insert(p);
    return p;
}

ZtVariant* registerVariant(ZtVariant* v)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.variants.insert(v);
    return v;
}

// Makes a two-level handle: a separately allocated master pointer to a zeroed block; only the
// master pointer is registered.
void** newHandle(size_t size)
{
    // A zero size still gets a one-byte block, so a live handle never points at null.
    void* block = std::calloc(1, size ? size : 1);
    if (!block)
        return nullptr;
    // If the master pointer cannot be allocated the block is freed again, so failure leaks
    // nothing.
    void** h = static_cast<void**>(std::malloc(sizeof(void*)));
    if (!h) {
        std::free(block);
        return nullptr;
    }
    *h = block;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.handles.insert(h);
    return h;
}

// Only handles from newHandle can be resized; anything else is an argument error, not a crash.
int32_t setHandleSize(void** h, size_t size)
{
    if (!liveHandle(h))
        return ZTRT_ERR_ARGUMENT;
    // On failure realloc leaves the old block, and *h with it, unchanged; bytes added by growing
    // are not zeroed.
    void* block = std::realloc(*h, size ? size : 1);
    if (!block)
        return ZTRT_ERR_MEMORY;
    *h = block;
    return 0;
}

// Writes a length-prefixed text into *out, reusing a live handle that is there.
// Text handles are handles like any other here.
void*** rawHandle(HostTextHandle* text) { return reinterpret_cast<void***>(text); }

// Text handle layout: an int32 count, then that many bytes. Example: "ab" makes a block of
// sizeof(TextBlock) + 2 bytes with count 2.
int32_t putText(void*** out, const std::string& text)
{
    if (!out)
        return ZTRT_ERR_ARGUMENT;
    const size_t bytes = sizeof(TextBlock) + text.size();
    // An existing handle is resized in place, so it must be live; one that is not fails with an
    // argument error and *out stays as it was.
    if (*out) {
        if (int32_t rc = setHandleSize(*out, bytes))
            return rc;
    } else {
        *out = newHandle(bytes);
        if (!*out)
            return ZTRT_ERR_MEMORY;
    }
    // Both branches leave **out at least bytes long, so the header and text fit.
    auto* block = static_cast<TextBlock*>(**out);
    block->count = static_cast<int32_t>(text.size());
    std::memcpy(reinterpret_cast<char*>(block + 1), text.data(), text.size());
    return 0;
}

// Example: absolute, components {"a","b"}, separator '/' gives "/a/b"; an absolute path with no
// components gives the empty text.
std::string pathText(const Path& p, char separator)
{
    std::string text;
    if (p.absolute && !p.components.empty())
        text += separator;
    for (size_t i = 0; i < p.components.size(); ++i) {
        if (i)
            text += separator;
        text += p.components[i];
    }
    return text;
}

// Parses fully into a local first, so a rejected *out is left untouched. Example: "\\a//b\\" gives
// absolute, components a and b; empty names between separators are dropped.
int32_t textToPath(const std::string& text, Path** out)
{
    if (!out)
        return ZTRT_ERR_ARGUMENT;
    Path parsed;
    // Either separator counts at the start; "C:\\x" is not absolute and yields components "C:" and
    // "x".
    parsed.absolute = !text.empty() && (text[0] == '/' || text[0] == '\\');
    std::string part;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            if (!part.empty())
                parsed.components.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parsed.components.push_back(part);
    // A non-null *out is reused only if it is a live path; null gets a new registered path.
    if (*out && !livePath(*out))
        return ZTRT_ERR_ARGUMENT;
    if (!*out)
        *out = newPath();
    **out = parsed;
    return 0;
}

// Shared body of the two path-to-text exports, which differ only in the separator. With
// ZTRT_TEST_SET_HANDLE an injected failure still creates a handle holding "partial" when *out was
// empty, so tests can check the caller frees it.
int32_t pathToText(const char* function, Path* path, void*** out, char separator)
{
    int32_t code = 0;
    int32_t flags = 0;
    if (injected(function, &code, &flags)) {
        if ((flags & ZTRT_TEST_SET_HANDLE) && out && !*out)
            putText(out, "partial");
        return code;
    }
    if (!out || !livePath(path))
        return ZTRT_ERR_ARGUMENT;
    return putText(out, pathText(*path, separator));
}

// Built once on first use and never changed; per-code overrides from ztrtTest_setErrorText are
// looked up before it.
const std::map<int32_t, ErrorText>& errorTable()
{
    static const std::map<int32_t, ErrorText> table = {
        {ZTRT_ERR_ARGUMENT, {true, true, "An input parameter is invalid."}},
        {ZTRT_ERR_MEMORY, {true, true, "Memory is full."}},
        {ZTRT_ERR_NOT_FOUND, {true, true, "File not found."}},
        {ZTRT_ERR_NOT_SUPPORTED, {true, true, "This operation is not supported."}},
        {ZTRT_ERR_NO_ATTRIBUTE, {true, true, "The data type has no attribute of that name."}},
        {static_cast<int32_t>(0x8BBB0023u), {true, true, "The variable name must not be empty."}},
        {static_cast<int32_t>(0x8BBB002Eu), {true, true, "The data type is not supported for this variable."}},
        {static_cast<int32_t>(0x8BBB0037u), {true, true, "The variable name contains characters that are not allowed."}},
        {static_cast<int32_t>(0x8BBB0038u), {true, true, "The variable name must not be longer than 255 characters."}},
        {ZTRT_TEST_CODE_EMPTY_TEXT, {true, true, ""}},
        {ZTRT_TEST_CODE_FALSE_WITH_TEXT, {false, true, "This text is not meant to be shown."}},
    };
    return table;
}

// Returns the entry's answer; an unknown code answers false and writes nothing. Like pathToText,
// an injected failure can leave a "partial" handle behind when ZTRT_TEST_SET_HANDLE is set.
bool oneErrorCode(const char* function, int32_t code, void*** out)
{
    int32_t failure = 0;
    int32_t flags = 0;
    if (injected(function, &failure, &flags)) {
        if ((flags & ZTRT_TEST_SET_HANDLE) && out && !*out)
            putText(out, "partial");
        return false;
    }
    ErrorText entry{false, false, std::string()};
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        // Overrides win over the built-in table until ztrtTest_reset clears them.
        auto over = s.errorOverrides.find(code);
        if (over != s.errorOverrides.end()) {
            entry = over->second;
        } else {
            auto it = errorTable().find(code);
            if (it != errorTable().end())
                entry = it->second;
        }
    }
    // A failed text write turns any answer into false; a null out only skips the text.
    if (entry.hasText && out && putText(out, entry.text) != 0)
        return false;
    // For ZTRT_TEST_CODE_FALSE_WITH_TEXT the text is written and false is still returned.
    return entry.answer;
}

// Reads a length-prefixed string: the first byte is the count (0 to 255), the bytes follow; null
// reads as empty.
std::string pstr(const uint8_t* p)
{
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

// Compares every field and every element recursively, but not the image, so types differing only
// in picture compare equal.
bool sameVariant(const ZtVariant& a, const ZtVariant& b)
{
    if (a.kind != b.kind || a.name != b.name || a.isSigned != b.isSigned || a.wordLength != b.wordLength
        || a.integerWordLength != b.integerWordLength || a.attributes != b.attributes
        || a.elements.size() != b.elements.size())
        return false;
    for (size_t i = 0; i < a.elements.size(); ++i)
        if (!sameVariant(*a.elements[i], *b.elements[i]))
            return false;
    return true;
}

// Falls back to "Unknown" for any kind ZtrtPlainTypeName does not name.
std::string kindName(const ZtVariant& v)
{
    const char* plain = ZtrtPlainTypeName(v.kind);
    return plain ? plain : "Unknown";
}

// Example: isSigned 1, wordLength 32, integerWordLength 16 gives "FXP <+/-,32,16>"; isSigned 0
// gives "FXP <+,32,16>".
std::string fixedPointName(int32_t isSigned, int32_t wordLength, int32_t integerWordLength)
{
    return std::string("FXP <") + (isSigned ? "+/-" : "+") + "," + std::to_string(wordLength) + ","
        + std::to_string(integerWordLength) + ">";
}

} // namespace

// Counted in every constructor and destructor, so ztrtTest_liveVariants also sees unregistered
// cluster elements.
ZtVariant::ZtVariant() { ++g_variantObjects; }

// Deep copy: each element is copied anew, while the image pointer is shared.
ZtVariant::ZtVariant(const ZtVariant& other)
    : kind(other.kind), name(other.name), isSigned(other.isSigned), wordLength(other.wordLength),
      integerWordLength(other.integerWordLength), attributes(other.attributes), image(other.image)
{
    ++g_variantObjects;
    for (const ZtVariant* e : other.elements)
        elements.push_back(new ZtVariant(*e));
}

// Deletes the owned elements, so destroying a cluster frees its whole tree.
ZtVariant::~ZtVariant()
{
    for (ZtVariant* e : elements)
        delete e;
    --g_variantObjects;
}

namespace {
// Defined with the C-interface table below.
void forgetCInterfaceSwitches();
} // namespace

extern "C" {

#ifdef ZTRT_MARK_VERSION
// The extern declaration gives the constant external linkage; a const at namespace scope would
// otherwise stay internal and not be exported.
ZTRT_API extern const uint32_t gZTRTVersion;
const uint32_t gZTRTVersion = 0x0A008001u;
#endif

// ---- memory and handles ----

void* DSNewPtr(size_t size) { return registeredPtr(std::calloc(1, size ? size : 1)); }

// Handles from here are released with DSDisposeHandle.
void** DSNewHandle(size_t size) { return newHandle(size); }

// Null for every kind not listed here; callers choose their own fallback.
const char* ZtrtPlainTypeName(int32_t kind)
{
    switch (kind) {
    case ZTRT_KIND_BOOLEAN: return "Boolean";
    case ZTRT_KIND_I8: return "I8";
    case ZTRT_KIND_I16: return "I16";
    case ZTRT_KIND_I32: return "I32";
    case ZTRT_KIND_I64: return "I64";
    case ZTRT_KIND_U8: return "U8";
    case ZTRT_KIND_U16: return "U16";
    case ZTRT_KIND_U32: return "U32";
    case ZTRT_KIND_U64: return "U64";
    case ZTRT_KIND_DOUBLE: return "DBL";
    case ZTRT_KIND_STRING: return "String";
    case ZTRT_KIND_CLUSTER: return "Cluster";
    default: return nullptr;
    }
}

// Registered like DSNewPtr, so it is released with DSDisposePtr.
void* ZtrtNewPtrCopy(const void* bytes, size_t size)
{
    // Filled from the bytes at once: no zero-filling first.
    void* p = std::malloc(size ? size : 1);
    // A zero size still gets a one-byte block, which is left unfilled.
    if (p && size)
        std::memcpy(p, bytes, size);
    return registeredPtr(p);
}

#ifdef ZTRT_MARK_AZNEWHANDLE
ZTRT_API void** AZNewHandle(size_t size) { return newHandle(size); }
#endif

int32_t DSSetHandleSize(void** handle, size_t size) { return setHandleSize(handle, size); }

// A null text gives a handle with count 0; the handle is released with DSDisposeHandle.
void** ZtrtNewTextHandle(const char* text, size_t length)
{
    void** h = nullptr;
    if (putText(&h, std::string(text ? text : "", text ? length : 0)) != 0)
        return nullptr;
    return h;
}

// Returns a zero-terminated copy in a counted block released with DSDisposePtr.
char* ZtrtNewTextPtr(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    // DSNewPtr zero-fills, so the byte after the copied text is already the terminator.
    char* p = static_cast<char*>(DSNewPtr(n + 1));
    if (p && n)
        std::memcpy(p, text, n);
    return p;
}

// An injected failure does not stop the release: the block is still freed and only the return
// value carries the injected code. A null pointer is accepted and frees nothing.
ZTRT_API int32_t DSDisposePtr(void* p)
{
    int32_t code = 0;
    const bool fail = injected("DSDisposePtr", &code);
    if (!p)
        return fail ? code : 0;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        // An unknown or already freed pointer is counted as a bad free and left alone.
        if (s.ptrs.erase(p) == 0) {
            ++g_badFrees;
            return ZTRT_ERR_ARGUMENT;
        }
    }
    std::free(p);
    return fail ? code : 0;
}

// Frees both levels of a handle from newHandle; as with DSDisposePtr, an injected code replaces
// only the return value.
ZTRT_API int32_t DSDisposeHandle(HostTextHandle text)
{
    void** h = reinterpret_cast<void**>(text);
    int32_t code = 0;
    const bool fail = injected("DSDisposeHandle", &code);
    if (!h)
        return fail ? code : 0;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.handles.erase(h) == 0) {
            ++g_badFrees;
            return ZTRT_ERR_ARGUMENT;
        }
    }
    // The block goes first, then the master pointer that held it.
    std::free(*h);
    std::free(h);
    return fail ? code : 0;
}

// Grows or creates a numeric array handle. Type codes group into element sizes 1, 2, 4 and 8
// bytes; any other code is an argument error.
ZTRT_API int32_t NumericArrayResize(int32_t typeCode, int32_t dims, void*** handle, size_t count)
{
    int32_t code = 0;
    if (injected("NumericArrayResize", &code))
        return code;
    size_t element = 0;
    switch (typeCode) {
    case 1: case 5: element = 1; break;   // 8-bit integers
    case 2: case 6: element = 2; break;   // 16-bit integers
    case 3: case 7: case 9: element = 4; break;  // 32-bit integers, single
    case 4: case 8: case 10: element = 8; break; // 64-bit integers, double
    default: return ZTRT_ERR_ARGUMENT;
    }
    if (!handle || dims < 1)
        return ZTRT_ERR_ARGUMENT;
    // Space is one int32 per dimension plus the elements. Example: type 8, two dimensions, three
    // elements: 2*4 + 8*3 = 32 bytes.
    const size_t bytes = static_cast<size_t>(dims) * sizeof(int32_t) + element * count;
    // An existing handle must be live to be resized; null gets a new one.
    if (*handle)
        return setHandleSize(*handle, bytes);
    *handle = newHandle(bytes);
    return *handle ? 0 : ZTRT_ERR_MEMORY;
}

// ---- paths ----

ZTRT_API HostPathData* FEmptyPath(HostPathData* path)
{
    int32_t code = 0;
    if (injected("FEmptyPath", &code))
        return nullptr;
    // A live path is emptied in place and returned; a dead non-null one gets null, not a new path.
    if (path) {
        if (!livePath(path))
            return nullptr;
        *path = Path();
        return path;
    }
    return newPath();
}

// The name is a length-prefixed string; an empty one is rejected.
ZTRT_API int32_t FAppendName(HostPathData* path, const uint8_t* name)
{
    int32_t code = 0;
    if (injected("FAppendName", &code))
        return code;
    if (!livePath(path) || !name || name[0] == 0)
        return ZTRT_ERR_ARGUMENT;
    const std::string component = pstr(name);
    // A name holding either separator would later parse as several components, so it is rejected.
    if (component.find_first_of("/\\") != std::string::npos)
        return ZTRT_ERR_ARGUMENT;
    path->components.push_back(component);
    return 0;
}

// Only the outer pointer must be non-null; a null *path releases nothing. On success *path is set
// to null.
ZTRT_API int32_t FDestroyPath(HostPathData** path)
{
    int32_t code = 0;
    const bool fail = injected("FDestroyPath", &code);
    if (!path)
        return ZTRT_ERR_ARGUMENT;
    if (!*path)
        return fail ? code : 0;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.paths.erase(*path) == 0) {
            ++g_badFrees;
            return ZTRT_ERR_ARGUMENT;
        }
    }
    delete *path;
    *path = nullptr;
    return fail ? code : 0;
}

// Backslash-separated text, written into the caller's handle or a new one.
ZTRT_API int32_t FPathToDSString(HostPathData* path, HostTextHandle* text)
{
    return pathToText("FPathToDSString", path, rawHandle(text), '\\');
}

// Slash-separated text, the form FExists also uses with stat.
ZTRT_API int32_t FPathToFileSystemDSString(HostPathData* path, HostTextHandle* text)
{
    return pathToText("FPathToFileSystemDSString", path, rawHandle(text), '/');
}

// The same parsing as FTextToPath, for a zero-terminated text.
int32_t FFileSystemCStrToPath(const char* text, HostPathData** path)
{
    int32_t code = 0;
    if (injected("FFileSystemCStrToPath", &code))
        return code;
    if (!text)
        return ZTRT_ERR_ARGUMENT;
    return textToPath(text, path);
}

// The text is counted, so it may hold zero bytes; they become part of a component.
ZTRT_API int32_t FTextToPath(const uint8_t* text, int32_t length, HostPathData** path)
{
    int32_t code = 0;
    if (injected("FTextToPath", &code))
        return code;
    if (!text || length < 0)
        return ZTRT_ERR_ARGUMENT;
    return textToPath(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)), path);
}

// Replaces *path with a new registered copy; the original stays registered and still needs its own
// FDestroyPath.
ZTRT_API int32_t FPathToPath(HostPathData** path)
{
    int32_t code = 0;
    if (injected("FPathToPath", &code))
        return code;
    if (!path || !livePath(*path))
        return ZTRT_ERR_ARGUMENT;
    Path* copy = newPath();
    *copy = **path;
    *path = copy;
    return 0;
}

// Both paths must be live; dir receives path without its last component.
ZTRT_API int32_t FDirName(HostPathData* path, HostPathData* dir)
{
    int32_t code = 0;
    if (injected("FDirName", &code))
        return code;
    if (!livePath(path) || !livePath(dir) || path->components.empty())
        return ZTRT_ERR_ARGUMENT;
    // Works on a copy, so dir may be the same object as path.
    Path parent = *path;
    parent.components.pop_back();
    *dir = parent;
    return 0;
}

// Writes the last component as a length-prefixed string; name needs room for 256 bytes.
ZTRT_API int32_t FNamePtr(HostPathData* path, uint8_t* name)
{
    int32_t code = 0;
    if (injected("FNamePtr", &code))
        return code;
    if (!livePath(path) || !name || path->components.empty())
        return ZTRT_ERR_ARGUMENT;
    const std::string& last = path->components.back();
    // Longer names are cut to 255 bytes, the most a one-byte count holds.
    const size_t n = last.size() > 255 ? 255 : last.size();
    name[0] = static_cast<uint8_t>(n);
    std::memcpy(name + 1, last.data(), n);
    return 0;
}

// Answers 0 for an injected failure, a dead path or a failed stat, 2 for a directory and 1 for
// anything else that exists.
ZTRT_API int32_t FExists(HostPathData* path)
{
    int32_t code = 0;
    if (injected("FExists", &code))
        return 0;
    if (!livePath(path))
        return 0;
    struct stat info;
    if (::stat(pathText(*path, '/').c_str(), &info) != 0)
        return 0;
    // stat follows links, so a link to a directory answers 2.
    return S_ISDIR(info.st_mode) ? 2 : 1;
}

ZTRT_API int32_t FileInArchive(HostPathData* path, int32_t* inArchive)
{
    int32_t code = 0;
    if (injected("FileInArchive", &code))
        return code;
    // Archives are not modelled: every live path reports not in an archive.
    if (!livePath(path) || !inArchive)
        return ZTRT_ERR_ARGUMENT;
    *inArchive = 0;
    return 0;
}

// Sets the given live path to the folder of the module holding this function.
ZTRT_API int32_t FResDir(HostPathData* path)
{
    int32_t code = 0;
    if (injected("FResDir", &code))
        return code;
    if (!livePath(path))
        return ZTRT_ERR_ARGUMENT;
    Dl_info info;
    // dladdr on this function's own address names the file of the build that defines it.
    if (!dladdr(reinterpret_cast<void*>(&FResDir), &info) || !info.dli_fname)
        return ZTRT_ERR_NOT_FOUND;
    std::string folder = info.dli_fname;
    const size_t slash = folder.rfind('/');
    // Keeps everything before the last slash; a name with no slash becomes ".".
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return textToPath(folder, &path);
}

// ---- resource files: not modelled ----

ZTRT_API int32_t ROpenFile(HostPathData* path, int32_t mode, int32_t* refNum)
{
    int32_t code = 0;
    if (injected("ROpenFile", &code))
        return code;
    // Outputs are cleared before the unsupported answer, so callers never read leftover values.
    if (refNum)
        *refNum = 0;
    return ZTRT_ERR_NOT_SUPPORTED;
}

ZTRT_API int32_t RCloseFile(int32_t refNum)
{
    int32_t code = 0;
    if (injected("RCloseFile", &code))
        return code;
    return ZTRT_ERR_NOT_SUPPORTED;
}

ZTRT_API int32_t RGetIndString(int32_t refNum, int32_t listId, int32_t index, uint8_t* text)
{
    int32_t code = 0;
    if (injected("RGetIndString", &code))
        return code;
    if (text)
        text[0] = 0;
    return ZTRT_ERR_NOT_SUPPORTED;
}

// Converts a length-prefixed string to a zero-terminated one in out, which needs text[0] + 1
// bytes; returns the length, or 0 for null arguments.
ZTRT_API int32_t PToCStr(const uint8_t* text, char* out)
{
    int32_t code = 0;
    if (injected("PToCStr", &code))
        return code;
    if (!text || !out)
        return 0;
    std::memcpy(out, text + 1, text[0]);
    out[text[0]] = '\0';
    return text[0];
}

// ---- error texts ----

#ifndef ZTRT_OMIT_GGETONEERRORCODE
ZTRT_API bool GGetOneErrorCode(int32_t code, HostTextHandle* text)
{
    // Counted under its own name, so injections for it do not affect VQGetOneErrorCode.
    return oneErrorCode("GGetOneErrorCode", code, rawHandle(text));
}
#endif

ZTRT_API bool VQGetOneErrorCode(int32_t code, HostTextHandle* text)
{
    return oneErrorCode("VQGetOneErrorCode", code, rawHandle(text));
}

// ---- data types ----

ZtVariant* ZtVariantNew(int32_t kind)
{
    // Only kinds in the range from Boolean to cluster are created; others give null.
    if (kind < ZTRT_KIND_BOOLEAN || kind > ZTRT_KIND_CLUSTER)
        return nullptr;
    auto* v = new ZtVariant;
    v->kind = kind;
    return registerVariant(v);
}

// 0 for null or an unregistered variant.
int32_t ZtVariantGetKind(const ZtVariant* type) { return liveVariant(type) ? type->kind : 0; }

int32_t ZtVariantSetName(ZtVariant* type, const char* name)
{
    if (!liveVariant(type))
        return ZTRT_ERR_ARGUMENT;
    type->name = name ? name : "";
    return 0;
}

// The pointer is into the variant's own name and lasts until the name is set again or the variant
// is destroyed; "" for a dead variant.
const char* ZtVariantGetName(const ZtVariant* type) { return liveVariant(type) ? type->name.c_str() : ""; }

// wordLength must be 1 to 64; integerWordLength is stored as given, with no range check.
int32_t ZtVariantSetFixedPoint(ZtVariant* type, int32_t isSigned, int32_t wordLength, int32_t integerWordLength)
{
    if (!liveVariant(type) || type->kind != ZTRT_KIND_FIXED_POINT || wordLength < 1 || wordLength > 64)
        return ZTRT_ERR_ARGUMENT;
    type->isSigned = isSigned ? 1 : 0;
    type->wordLength = wordLength;
    type->integerWordLength = integerWordLength;
    return 0;
}

int32_t ZtVariantGetFixedPoint(const ZtVariant* type, int32_t* isSigned, int32_t* wordLength,
                               int32_t* integerWordLength)
{
    if (!liveVariant(type) || type->kind != ZTRT_KIND_FIXED_POINT)
        return ZTRT_ERR_ARGUMENT;
    if (isSigned)
        *isSigned = type->isSigned;
    if (wordLength)
        *wordLength = type->wordLength;
    if (integerWordLength)
        *integerWordLength = type->integerWordLength;
    return 0;
}

// The element is copied, so the caller keeps and must still destroy its own; the copy is owned by
// the cluster and is not registered.
int32_t ZtVariantClusterAppend(ZtVariant* cluster, const ZtVariant* element)
{
    if (!liveVariant(cluster) || cluster->kind != ZTRT_KIND_CLUSTER || !liveVariant(element))
        return ZTRT_ERR_ARGUMENT;
    // A cluster appended to itself is copied from its state before this push.
    cluster->elements.push_back(new ZtVariant(*element));
    return 0;
}

// Also 0 for kinds other than cluster, which never hold elements.
int32_t ZtVariantClusterCount(const ZtVariant* cluster)
{
    return liveVariant(cluster) ? static_cast<int32_t>(cluster->elements.size()) : 0;
}

int32_t ZtVariantPStrSetUI32Attr(ZtVariant** type, const uint8_t* name, uint32_t value)
{
    // A second set with the same name overwrites the value.
    if (!type || !liveVariant(*type) || !name || name[0] == 0)
        return ZTRT_ERR_ARGUMENT;
    (*type)->attributes[pstr(name)] = value;
    return 0;
}

// Replaces the image with a new shared one; copies made earlier keep the previous image.
int32_t ZtVariantSetImage(ZtVariant* type, int32_t depth, int32_t width, int32_t height, const void* bytes,
                          size_t size)
{
    if (!liveVariant(type) || (size && !bytes))
        return ZTRT_ERR_ARGUMENT;
    type->image = std::make_shared<const ZtVariantImage>(
        ZtVariantImage{depth, width, height, std::string(static_cast<const char*>(bytes), size)});
    return 0;
}

// The bytes pointer is into the shared image and stays valid while any variant still holds that
// image.
int32_t ZtVariantGetImage(const ZtVariant* type, int32_t* depth, int32_t* width, int32_t* height,
                          const void** bytes, size_t* size)
{
    if (!liveVariant(type) || !depth || !width || !height || !bytes || !size)
        return ZTRT_ERR_ARGUMENT;
    // A type never given an image answers not found, with outputs untouched.
    const ZtVariantImage* image = type->image.get();
    if (!image)
        return ZTRT_ERR_NOT_FOUND;
    *depth = image->depth;
    *width = image->width;
    *height = image->height;
    *bytes = image->bytes.data();
    *size = image->bytes.size();
    return 0;
}

// 0 for equal, 1 for different, or an argument error; the image is not compared.
int32_t ZtVariantCompare(const ZtVariant* a, const ZtVariant* b)
{
    if (!liveVariant(a) || !liveVariant(b))
        return ZTRT_ERR_ARGUMENT;
    return sameVariant(*a, *b) ? 0 : 1;
}

ZTRT_API int32_t ZtVariantCopy(ZtVariant* source, ZtVariant** destination)
{
    int32_t code = 0;
    if (injected("ZtVariantCopy", &code))
        return code;
    // *destination is overwritten with a new registered deep copy, which the caller must destroy.
    if (!liveVariant(source) || !destination)
        return ZTRT_ERR_ARGUMENT;
    *destination = registerVariant(new ZtVariant(*source));
    return 0;
}

// An injected code only replaces the return value: the variant is still destroyed.
ZTRT_API int32_t ZtVariantDestroy(ZtVariant* type)
{
    int32_t code = 0;
    const bool fail = injected("ZtVariantDestroy", &code);
    if (!type)
        return fail ? code : 0;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.variants.erase(type) == 0) {
            ++g_badFrees;
            return ZTRT_ERR_ARGUMENT;
        }
        // Bumped under the lock before deletion, so no thread's cached liveVariant answer survives
        // the delete.
        g_variantsDestroyed.fetch_add(1, std::memory_order_release);
    }
    delete type;
    return fail ? code : 0;
}

// An empty name is not rejected here; no attribute is ever stored under it, so it answers not
// found.
ZTRT_API int32_t ZtVariantPStrGetUI32Attr(ZtVariant** type, const uint8_t* name, uint32_t* value)
{
    int32_t code = 0;
    if (injected("ZtVariantPStrGetUI32Attr", &code))
        return code;
    if (!type || !liveVariant(*type) || !name)
        return ZTRT_ERR_ARGUMENT;
    // The transparent comparator lets the caller's bytes be looked up without building a string.
    auto it = (*type)->attributes.find(std::string_view(reinterpret_cast<const char*>(name + 1), name[0]));
    if (it == (*type)->attributes.end())
        return ZTRT_ERR_NO_ATTRIBUTE;
    if (value)
        *value = it->second;
    return 0;
}

// Uses the type's name if set, otherwise the fixed-point text or the plain kind name; written into
// the caller's handle or a new one.
ZTRT_API int32_t vq_variable_GetVarTypeName(ZtVariant* type, HostTextHandle* name)
{
    int32_t code = 0;
    if (injected("vq_variable_GetVarTypeName", &code))
        return code;
    if (!liveVariant(type) || !name)
        return ZTRT_ERR_ARGUMENT;
    std::string text = type->name;
    if (text.empty())
        text = type->kind == ZTRT_KIND_FIXED_POINT
            ? fixedPointName(type->isSigned, type->wordLength, type->integerWordLength)
            : kindName(*type);
    return putText(rawHandle(name), text);
}

// The same text as a named-less fixed-point type, with the same 1 to 64 word length check as
// ZtVariantSetFixedPoint.
ZTRT_API int32_t vq_variable_GetVarTypeNameByFPNames(int32_t isSigned, int32_t wordLength,
                                                     int32_t integerWordLength, HostTextHandle* name)
{
    int32_t code = 0;
    if (injected("vq_variable_GetVarTypeNameByFPNames", &code))
        return code;
    if (!name || wordLength < 1 || wordLength > 64)
        return ZTRT_ERR_ARGUMENT;
    return putText(rawHandle(name), fixedPointName(isSigned, wordLength, integerWordLength));
}

// Every live type is reported valid.
ZTRT_API int32_t vq_variable_ValidateAttributes(ZtVariant* type, int32_t* valid)
{
    int32_t code = 0;
    if (injected("vq_variable_ValidateAttributes", &code))
        return code;
    if (!liveVariant(type) || !valid)
        return ZTRT_ERR_ARGUMENT;
    *valid = 1;
    return 0;
}

// ---- test API ----

const char* ztrtTest_moduleTag(void) { return ZTRT_MODULE_TAG; }
// Counted calls since the last ztrtTest_reset.
int64_t ztrtTest_calls(void) { return g_calls.load(); }
int64_t ztrtTest_badFrees(void) { return g_badFrees.load(); }
// Includes cluster elements, which are never in the registered set.
int64_t ztrtTest_liveVariants(void) { return g_variantObjects.load(); }

int64_t ztrtTest_livePtrs(void)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int64_t>(s.ptrs.size());
}

int64_t ztrtTest_liveHandles(void)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int64_t>(s.handles.size());
}

int64_t ztrtTest_livePaths(void)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int64_t>(s.paths.size());
}

// Clears counters, queued failures, overrides and the one-shot C-interface switches; live
// allocations, the C-interface log and host settings stay.
void ztrtTest_reset(void)
{
    g_calls = 0;
    g_failCallAt = 0;
    g_badFrees = 0;
    forgetCInterfaceSwitches();
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.injections.clear();
    s.queued.store(0, std::memory_order_release);
    s.errorOverrides.clear();
}

// Queues a failure for the next call of the named function; a null name is ignored.
void ztrtTest_failNext(const char* function, int32_t code, int32_t flags)
{
    if (!function)
        return;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.injections.push_back(Injection{function, code, flags});
    s.queued.store(s.injections.size(), std::memory_order_release);
}

// nth counts from now: with 10 calls so far, nth 3 fails call 13, whatever function it is; nth 0
// or less disarms it.
void ztrtTest_failCall(int64_t nth, int32_t code, int32_t flags)
{
    g_failCallCode.store(code, std::memory_order_release);
    g_failCallFlags.store(flags, std::memory_order_release);
    // Code and flags are stored first so a call that sees the new target reads the matching
    // values.
    g_failCallAt.store(nth <= 0 ? 0 : g_calls.load(std::memory_order_acquire) + nth, std::memory_order_release);
}

// A null text gives an entry that answers without writing text; entries stay until ztrtTest_reset.
void ztrtTest_setErrorText(int32_t code, const char* text, int32_t answer)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.errorOverrides[code] = ErrorText{answer != 0, text != nullptr, text ? text : ""};
}

// Builds a text handle with any count, even a negative one, which gets no bytes; used to hand the
// library malformed texts.
void* ztrtTest_newTextHandle(const char* bytes, int32_t count)
{
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    void** h = newHandle(sizeof(TextBlock) + n);
    if (!h)
        return nullptr;
    auto* block = static_cast<TextBlock*>(*h);
    block->count = count;
    if (n && bytes)
        std::memcpy(reinterpret_cast<char*>(block + 1), bytes, n);
    return h;
}

} // extern "C"

// ---- the C-interface function table and its program units ----
//
// A program unit is a small key=value text file standing for a host program.
// "ConfigureFXP.zv" understands:
//   result=accept|cancel|error   what the user does (default accept)
//   error=N                      code in the error record when result=error
//   run=N                        runUnit fails with N and runs nothing
// A program that runs calls the hook of ztrtTest_setRunUnitHook (its window)
// before it answers.
//   signed=0|1, wordLength=N, integerWordLength=N
//                                the fixed-point type an accepted run yields
// Parameter block (offsets): 0x00 error record*, 0x20 accepted byte*,
// 0x30 ZtVariant** result, 0xA0 input byte* (1: flag "Industrial:KVD" off),
// 0xA8 int32, 0xB0 ZtVariant** input, 0xB8 int32.

namespace {

// One open program unit; block is the parameter block the caller reads, and its pointers point at
// the fields below in this same object.
struct CUnit {
    std::string path;
    std::map<std::string, std::string> program;
    // Offsets not filled by cOpenUnit stay zero; the caller writes the int32 words at 0xA8 and
    // 0xB8 itself.
    alignas(8) unsigned char block[0xC0] = {};
    // Byte 0 flags an error; bytes 4 to 7 hold the error code.
    alignas(8) unsigned char errorRecord[16] = {};
    // 0 before a run or on error, 1 when accepted, 2 for any other result.
    uint8_t accepted = 0;
    // Both types are owned by the unit and destroyed when it closes.
    ZtVariant* result = nullptr;
    ZtVariant* input = nullptr;
    uint8_t keyValueFlag = 0;
    int32_t extra = 0;
};

// Guarded by its own lock, separate from State's.
struct CState {
    std::mutex lock;
    // One counter for applications, contexts and units, so no two open references share a number.
    uint32_t nextReference = 100;
    std::unordered_set<uint32_t> applications;
    std::map<uint32_t, std::string> contexts;  // reference -> name
    // Counts open references per name; a name leaves the map when its last reference closes.
    std::map<std::string, int> namedContexts;  // name -> open references
    std::map<uint32_t, CUnit*> units;
    // Each text handle handed out by cMakeText and not yet freed.
    std::unordered_set<std::string*> texts;
    // Unknown ids read as 0, and reading inserts them.
    std::map<uint32_t, uint32_t> settings;
    std::vector<std::string> log;
    std::string joinedLog;
    // One-shot: the next call succeeds yet hands out nothing.
    bool withholdApplication = false;
    bool withholdParameters = false;
    // Plays the program's window while runUnit runs (ztrtTest_setRunUnitHook).
    void (*runUnitHook)(void*) = nullptr;
    void* runUnitHookContext = nullptr;
    // What the last calls were given.
    std::string lastContextName;
    uint32_t lastUnitOptions = 0;
};

CState& cstate()
{
    static CState* s = new CState;
    return *s;
}

// Called from ztrtTest_reset so withholds and the run hook do not carry over between tests.
void forgetCInterfaceSwitches()
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    c.withholdApplication = false;
    c.withholdParameters = false;
    c.runUnitHook = nullptr;
    c.runUnitHookContext = nullptr;
}

// Takes the C-interface lock, so callers must not hold it; cSetSetting appends directly for that
// reason.
void clog(const std::string& entry)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    c.log.push_back(entry);
}

// Lower-case hex with a 0x prefix: 2066 becomes "0x812".
std::string hex(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}

// Copies the pointer's bytes into the block at any offset, with no alignment demand on the block.
template <class T>
void putPointer(unsigned char* block, size_t offset, T* pointer)
{
    std::memcpy(block + offset, &pointer, sizeof pointer);
}

// Reads key=value lines; lines without '=' or starting with '#' are skipped, trailing CR and LF
// are stripped, and a later duplicate key wins. Keys and values are not trimmed.
bool readProgram(const std::string& path, std::map<std::string, std::string>* program)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t eq = text.find('=');
        if (eq == std::string::npos || text[0] == '#')
            continue;
        (*program)[text.substr(0, eq)] = text.substr(eq + 1);
    }
    std::fclose(file);
    return true;
}

// Base 0 accepts decimal, 0x hex and leading-zero octal: "010" reads as 8; text that is no number
// reads as 0.
int32_t programInt(const CUnit& unit, const char* key, int32_t fallback)
{
    auto it = unit.program.find(key);
    return it == unit.program.end() ? fallback : static_cast<int32_t>(std::strtol(it->second.c_str(), nullptr, 0));
}

// Logs before checking for an injected failure, so the log shows every attempt.
int32_t cOpenApplication(uint32_t, uint32_t, uint32_t, uint32_t* application, uint32_t)
{
    clog("openApplication");
    int32_t code = 0;
    if (injected("openApplication", &code))
        return code;
    if (!application)
        return ZTRT_ERR_ARGUMENT;
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    // A withheld call reports success yet leaves *application unwritten, and the switch is spent.
    if (c.withholdApplication) {
        c.withholdApplication = false;
        return 0;
    }
    *application = c.nextReference++;
    c.applications.insert(*application);
    return 0;
}

// The handle receives a new registered std::string; on failure nothing is written and no error is
// reported.
void cMakeText(void** handle, size_t length, const char* bytes)
{
    clog("makeText");
    int32_t code = 0;
    if (injected("makeText", &code) || !handle || !bytes)
        return;
    auto* text = new std::string(bytes, length);
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    c.texts.insert(text);
    *handle = text;
}

// An unknown or already freed handle counts as a bad free.
int32_t cFreeText(void* handle)
{
    clog("freeText");
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    auto* text = static_cast<std::string*>(handle);
    if (c.texts.erase(text) == 0) {
        ++g_badFrees;
        return ZTRT_ERR_ARGUMENT;
    }
    delete text;
    return 0;
}

// Opens a named context. arguments[0] receives the new reference, arguments[1] points at a live
// text handle holding the name.
int32_t cInvoke(uint32_t application, uint32_t operation, uint32_t count, void** arguments, uint32_t)
{
    clog("invoke " + hex(operation));
    int32_t code = 0;
    if (injected("invoke", &code))
        return code;
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.applications.count(application) || !arguments || count < 2 || !arguments[0] || !arguments[1])
        return ZTRT_ERR_ARGUMENT;
    auto* context = static_cast<uint32_t*>(arguments[0]);
    auto* text = *static_cast<std::string**>(arguments[1]);
    if (!c.texts.count(text))
        return ZTRT_ERR_ARGUMENT;
    c.lastContextName = *text;
    // Operation 0x815 with three arguments needs the name to be open already and otherwise answers
    // 1426; 0x812 with two opens any name. Both then add a reference.
    if (operation == 0x815 && count == 3) {
        if (!c.namedContexts.count(*text))
            return 1426;
    } else if (operation != 0x812 || count != 2) {
        return ZTRT_ERR_ARGUMENT;
    }
    *context = c.nextReference++;
    c.contexts[*context] = *text;
    ++c.namedContexts[*text];
    return 0;
}

// Application references are tried first, then contexts; each success zeroes *reference.
int32_t cCloseReference(uint32_t* reference)
{
    clog("closeReference");
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!reference)
        return ZTRT_ERR_ARGUMENT;
    if (c.applications.erase(*reference)) {
        *reference = 0;
        return 0;
    }
    auto it = c.contexts.find(*reference);
    if (it == c.contexts.end()) {
        ++g_badFrees;
        return ZTRT_ERR_ARGUMENT;
    }
    // The last reference to a name removes it, so 0x815 on that name fails again.
    if (--c.namedContexts[it->second] == 0)
        c.namedContexts.erase(it->second);
    c.contexts.erase(it);
    *reference = 0;
    return 0;
}

// Options are recorded before the injection check, so a failed call still shows what it was given.
int32_t cOpenUnit(uint32_t context, const char* path, uint32_t, uint32_t options, uint32_t* unit,
                  void** parameters, void** extra, uint32_t)
{
    clog(std::string("openUnit ") + (path ? path : ""));
    {
        CState& c = cstate();
        std::lock_guard<std::mutex> guard(c.lock);
        c.lastUnitOptions = options;
    }
    int32_t code = 0;
    if (injected("openUnit", &code))
        return code;
    if (!path || !unit || !parameters)
        return ZTRT_ERR_ARGUMENT;
    bool withhold = false;
    {
        CState& c = cstate();
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.contexts.count(context))
            return ZTRT_ERR_ARGUMENT;
        withhold = c.withholdParameters;
        c.withholdParameters = false;
    }
    auto* u = new CUnit;
    u->path = path;
    // The file is read without the lock held; a missing file frees the unit and answers not found.
    if (!readProgram(path, &u->program)) {
        delete u;
        return ZTRT_ERR_NOT_FOUND;
    }
    // Pointers into the unit itself, at the offsets listed above the namespace.
    putPointer(u->block, 0x00, u->errorRecord);
    putPointer(u->block, 0x20, &u->accepted);
    putPointer(u->block, 0x30, &u->result);
    putPointer(u->block, 0xA0, &u->keyValueFlag);
    putPointer(u->block, 0xB0, &u->input);
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    *unit = c.nextReference++;
    c.units[*unit] = u;
    *parameters = withhold ? nullptr : u->block;
    if (extra)
        *extra = &u->extra;
    return 0;
}

// Goes through ZtVariantDestroy, so each drop is a counted call and can use up a queued injection
// for that function.
void dropVariant(ZtVariant*& type)
{
    if (type)
        ZtVariantDestroy(type);
    type = nullptr;
}

// Calls the hook without the lock, so it may call back into the table, even to close this unit;
// the unit is then looked up anew and null means it closed.
CUnit* runProgramWindow(uint32_t unit, CUnit* u)
{
    CState& c = cstate();
    void (*hook)(void*) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        hook = c.runUnitHook;
        context = c.runUnitHookContext;
    }
    if (!hook)
        return u;
    hook(context);
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.units.find(unit);
    return it == c.units.end() ? nullptr : it->second;
}

// Logs setting 0x36, the key-value byte, the two words at 0xA8 and 0xB8 and the input type's name
// before any failure check.
int32_t cRunUnit(uint32_t unit, uint32_t, uint32_t, uint32_t)
{
    CUnit* u = nullptr;
    uint32_t owner = 0;
    {
        CState& c = cstate();
        std::lock_guard<std::mutex> guard(c.lock);
        auto it = c.units.find(unit);
        if (it != c.units.end())
            u = it->second;
        // Reading the setting inserts it as 0 when unset.
        owner = c.settings[0x36];
    }
    if (!u) {
        clog("runUnit");
        return ZTRT_ERR_ARGUMENT;
    }
    int32_t wordA8 = 0;
    int32_t wordB8 = 0;
    // memcpy reads the words without alignment or aliasing demands on the block.
    std::memcpy(&wordA8, u->block + 0xA8, 4);
    std::memcpy(&wordB8, u->block + 0xB8, 4);
    std::string inputName = u->input && liveVariant(u->input) ? ZtVariantGetName(u->input) : "";
    if (u->input && liveVariant(u->input) && inputName.empty() && u->input->kind == ZTRT_KIND_FIXED_POINT)
        inputName = fixedPointName(u->input->isSigned, u->input->wordLength, u->input->integerWordLength);
    clog("runUnit owner=" + std::to_string(owner) + " kvd=" + std::to_string(u->keyValueFlag) + " a8="
         + std::to_string(wordA8) + " b8=" + std::to_string(wordB8) + " input=" + inputName);
    int32_t code = 0;
    if (injected("runUnit", &code))
        return code;
    // A run=N entry fails before the hook runs or any output changes.
    if (int32_t failure = programInt(*u, "run", 0))
        return failure;
    // The program's window runs its loop before the program answers; a unit
    // closed meanwhile has nothing left to answer into.
    u = runProgramWindow(unit, u);
    if (!u)
        return ZTRT_ERR_ARGUMENT;
    // The type handed in stays the unit's until it closes.
    std::memset(u->errorRecord, 0, sizeof u->errorRecord);
    u->accepted = 0;
    dropVariant(u->result);
    // Example: result=accept with wordLength=24 and nothing else yields a signed fixed-point type
    // 24,16 and accepted 1; result=cancel yields accepted 2 and no type.
    const auto result = u->program.count("result") ? u->program["result"] : std::string("accept");
    if (result == "error") {
        u->errorRecord[0] = 1;
        const int32_t error = programInt(*u, "error", ZTRT_ERR_ARGUMENT);
        std::memcpy(u->errorRecord + 4, &error, 4);
    } else if (result == "accept") {
        // Defaults signed 1, wordLength 32 and integerWordLength 16 apply to keys the program
        // leaves out.
        ZtVariant* configured = ZtVariantNew(ZTRT_KIND_FIXED_POINT);
        ZtVariantSetFixedPoint(configured, programInt(*u, "signed", 1), programInt(*u, "wordLength", 32),
                               programInt(*u, "integerWordLength", 16));
        u->result = configured;
        u->accepted = 1;
    } else {
        u->accepted = 2;
    }
    return 0;
}

// The unit leaves the map under the lock; its types are destroyed after the lock is released,
// since dropVariant takes State's lock.
int32_t cCloseUnit(uint32_t* unit)
{
    clog("closeUnit");
    CUnit* u = nullptr;
    {
        CState& c = cstate();
        std::lock_guard<std::mutex> guard(c.lock);
        if (!unit)
            return ZTRT_ERR_ARGUMENT;
        auto it = c.units.find(*unit);
        if (it == c.units.end()) {
            ++g_badFrees;
            return ZTRT_ERR_ARGUMENT;
        }
        u = it->second;
        c.units.erase(it);
        *unit = 0;
    }
    dropVariant(u->input);
    dropVariant(u->result);
    delete u;
    return 0;
}

// Unknown ids read as 0.
int32_t cGetSetting(uint32_t, uint32_t id, uint32_t* value, uint32_t)
{
    clog("getSetting " + hex(id));
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!value)
        return ZTRT_ERR_ARGUMENT;
    *value = c.settings[id];
    return 0;
}

int32_t cSetSetting(uint32_t, uint32_t id, uint32_t* value, uint32_t)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!value)
        return ZTRT_ERR_ARGUMENT;
    // Appended directly because the lock is already held and clog would lock it again.
    c.log.push_back("setSetting " + hex(id) + "=" + std::to_string(*value));
    c.settings[id] = *value;
    return 0;
}

// Every table slot without its own function answers not supported.
int32_t cUnused() { return ZTRT_ERR_NOT_SUPPORTED; }

// 44 raw slots; callers cast each to the signature of its function.
struct CTable {
    void* entries[44];
};

// Slots 4, 5, 9, 10, 11, 18, 20, 22, 34 and 43 hold the functions above; every other slot holds
// cUnused.
CTable makeTable()
{
    CTable t;
    for (void*& e : t.entries)
        e = reinterpret_cast<void*>(&cUnused);
    t.entries[4] = reinterpret_cast<void*>(&cOpenApplication);
    t.entries[5] = reinterpret_cast<void*>(&cOpenUnit);
    t.entries[9] = reinterpret_cast<void*>(&cRunUnit);
    t.entries[10] = reinterpret_cast<void*>(&cCloseReference);
    t.entries[11] = reinterpret_cast<void*>(&cCloseUnit);
    t.entries[18] = reinterpret_cast<void*>(&cGetSetting);
    t.entries[20] = reinterpret_cast<void*>(&cSetSetting);
    t.entries[22] = reinterpret_cast<void*>(&cInvoke);
    t.entries[34] = reinterpret_cast<void*>(&cMakeText);
    t.entries[43] = reinterpret_cast<void*>(&cFreeText);
    return t;
}

} // namespace

extern "C" {

// Built once on first call and returned by address, so every caller gets the same table.
ZTRT_API void* GetCInterfaceFunctionTable(void)
{
    static CTable table = makeTable();
    return &table;
}

// Counts applications, contexts, units and texts still open; 0 means everything opened was closed.
int64_t ztrtTest_cinterfaceOpen(void)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    return static_cast<int64_t>(c.applications.size() + c.contexts.size() + c.units.size() + c.texts.size());
}

// One line per entry, each ending in a newline; the text lasts until the next call of this
// function.
const char* ztrtTest_cinterfaceLog(void)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    c.joinedLog.clear();
    for (const std::string& entry : c.log)
        c.joinedLog += entry + "\n";
    return c.joinedLog.c_str();
}

void ztrtTest_cinterfaceClearLog(void)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    c.log.clear();
}

// Returns 1 for a recognised name and arms its one-shot switch, 0 for any other name.
int32_t ztrtTest_cinterfaceWithholdNext(const char* entry)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    const std::string name = entry ? entry : "";
    if (name == "openApplication")
        c.withholdApplication = true;
    else if (name == "openUnit")
        c.withholdParameters = true;
    else
        return 0;
    return 1;
}

const char* ztrtTest_cinterfaceLastContextName(void)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.lastContextName.c_str();
}

uint32_t ztrtTest_cinterfaceLastUnitOptions(void)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.lastUnitOptions;
}

// A null hook also clears the context, so none is left behind.
void ztrtTest_setRunUnitHook(void (*hook)(void* context), void* context)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    c.runUnitHook = hook;
    c.runUnitHookContext = hook ? context : nullptr;
}

// Reading an unset id inserts it as 0, the same as cGetSetting.
uint32_t ztrtTest_hostSetting(uint32_t id)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.settings[id];
}

void ztrtTest_setHostSetting(uint32_t id, uint32_t value)
{
    CState& c = cstate();
    std::lock_guard<std::mutex> guard(c.lock);
    c.settings[id] = value;
}

} // extern "C"
