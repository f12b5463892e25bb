#pragma once
// Windows path texts: absolute or not, last component, parent, joining, and
// folder creation. A root is a drive of one or two letters and a colon, or the
// two separators of a network path. '\' separates; on this platform '/' does
// too, and a path that begins with '/' is absolute.
#include "vq/qel/Types.h"
#include "vq/qel/WString.h"

namespace vq {
namespace qel {
namespace osdep {
namespace path {

// Two leading separators, a leading '/', or one or two letters, a colon and a separator.
bool isAbsolute(const WChar* path);
// The text after the last separator; empty for a bare drive ("C:").
WString fileName(const WString& path);
// The path without its last component and the separators before it; a root
// is its own parent.
WString parent(const WString& path);
// b when b is absolute or a is empty; a + b when a ends with a separator; else a + "\" + b.
WString join(const WString& a, const WString& b);
void joinInto(const WString& a, const WString& b, WString& result);
// Creates one folder: 0, or ObjectAlreadyExists (it exists) or AccessDenied.
int32 makeDirectory(const WChar* path);
// Creates every missing folder of an absolute path up to its last separator.
void createDirectories(const WChar* path);

} // namespace path
} // namespace osdep
} // namespace qel
} // namespace vq
