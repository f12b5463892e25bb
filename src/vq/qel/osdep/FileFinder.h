#pragma once
// Lists the entries that match a wildcard pattern, as full paths.
#include "vq/qel/DLLVector.h"
#include "vq/qel/WString.h"

#include <cstdint>

namespace vq {
namespace qel {
namespace osdep {

class FileFinder {
public:
    FileFinder() noexcept;
    ~FileFinder();
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // Folder part of the pattern + each matching name, in the system's order;
    // folders, "." and ".." included when they match. Nothing found (also a
    // missing folder) gives an empty list.
    DLLVector<WString> find(const WString& pattern);

private:
    std::intptr_t findHandle; // -1 when no search is open
};

} // namespace osdep
} // namespace qel
} // namespace vq
