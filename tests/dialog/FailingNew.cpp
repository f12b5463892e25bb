/*
 * Decides, for each heap allocation, whether it is refused, so the failure tests can make one
 * chosen allocation of the library throw. An allocation is considered only while armed, not paused
 * and not inside this file's own work, and only when its caller's address lies in a function of
 * namespace vq::variable; those ranges are read once, lazily, from the running executable's ELF
 * symbol table. arm resets the counter and picks which counted allocation fails, refuse counts and
 * reports the hit, and disarm and refused read the outcome back.
 */
#include "FailingNew.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace failing_new {
namespace {

// State shared by arm, disarm, Pause and refuse; failAt 0 only counts, and hit stays true from the
// refusal until the next arm.
bool armed = false;
bool paused = false;
// Set while this file allocates for itself (the range table, the backtrace), so those allocations
// pass uncounted instead of re-entering the classification.
bool classifying = false;
std::size_t counted = 0;
std::size_t failAt = 0;
bool hit = false;

// The address ranges of the library's functions in this program, from its
// own symbol table (the library is linked in statically).
using Range = std::pair<std::uintptr_t, std::uintptr_t>;
std::vector<Range>* libraryCode = nullptr;

// Matches Itanium-mangled names nested in vq::variable: plain and const member functions, and with
// _ZZ the entities local to them.
bool isLibrarySymbol(const char* name)
{
    static const char* const prefixes[] = {"_ZN2vq8variable", "_ZNK2vq8variable", "_ZZN2vq8variable",
                                           "_ZZNK2vq8variable"};
    for (const char* prefix : prefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

void loadLibraryCode()
{
    // The vector exists before anything can fail, so a failed open or mmap leaves it empty and no
    // caller is ever counted.
    libraryCode = new std::vector<Range>;
    const int fd = open("/proc/self/exe", O_RDONLY);
    if (fd < 0)
        return;
    struct stat info {};
    fstat(fd, &info);
    void* mapped = mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED)
        return;
    const auto* base = static_cast<const unsigned char*>(mapped);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    std::uintptr_t load = 0;
    // A position-independent executable is loaded at an offset, found through dladdr on a function
    // of this file; otherwise symbol values already are addresses.
    if (header->e_type == ET_DYN) {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&loadLibraryCode), &self);
        load = reinterpret_cast<std::uintptr_t>(self.dli_fbase);
    }
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_SYMTAB)
            continue;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + sections[i].sh_offset);
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        const char* names = reinterpret_cast<const char*>(base + sections[sections[i].sh_link].sh_offset);
        for (std::size_t s = 0; s < count; ++s) {
            if (ELF64_ST_TYPE(symbols[s].st_info) != STT_FUNC || symbols[s].st_size == 0)
                continue;
            if (isLibrarySymbol(names + symbols[s].st_name))
                libraryCode->emplace_back(load + symbols[s].st_value,
                                          load + symbols[s].st_value + symbols[s].st_size);
        }
    }
    munmap(mapped, std::size_t(info.st_size));
    std::sort(libraryCode->begin(), libraryCode->end());
}

bool calledByLibrary(const void* caller)
{
    if (!libraryCode) {
        classifying = true;
        loadLibraryCode();
        classifying = false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    // Ranges are sorted by start; the probe finds the last range starting at or before the
    // address, which must lie before its end. With {100,150} and {200,260}: 210 is inside, 170 is
    // not.
    auto it = std::upper_bound(libraryCode->begin(), libraryCode->end(), Range{address, UINTPTR_MAX});
    return it != libraryCode->begin() && address < std::prev(it)->second;
}

// True when this allocation is to be refused.
bool refuse(const void* caller)
{
    if (!armed || paused || classifying || !calledByLibrary(caller))
        return false;
    ++counted;
    // Level 2 formats into a stack buffer and writes straight to descriptor 2, so reporting makes
    // no heap allocation.
    if (const char* trace = std::getenv("TSV_FAILURE_TRACE"); trace && *trace == '2') {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&loadLibraryCode), &self);
        char line[64];
        const int length = snprintf(line, sizeof line, "alloc %zu at %#lx\n", counted,
                                    reinterpret_cast<std::uintptr_t>(caller) - reinterpret_cast<std::uintptr_t>(self.dli_fbase));
        if (write(2, line, std::size_t(length)) < 0) {
        }
    }
    // Only the exact nth is refused: after arm(3) the third counted allocation fails and the
    // fourth and later succeed.
    if (failAt != 0 && counted == failAt) {
        hit = true;
        if (std::getenv("TSV_FAILURE_TRACE")) {
            void* frames[12];
            classifying = true;
            backtrace_symbols_fd(frames, backtrace(frames, 12), 2);
            classifying = false;
        }
        return true;
    }
    return false;
}

} // namespace

void arm(std::size_t nth)
{
    counted = 0;
    failAt = nth;
    hit = false;
    armed = true;
}

std::size_t disarm()
{
    armed = false;
    return counted;
}

bool refused()
{
    return hit;
}

// Keeps the previous flag so nested pauses restore it and only the outermost one resumes counting.
Pause::Pause() : was(paused)
{
    paused = true;
}

Pause::~Pause()
{
    paused = was;
}

} // namespace failing_new

bool refuseNew(const void* caller)
{
    return failing_new::refuse(caller);
}

#include "../common/ReplacedNew.h"
