#pragma once
// Paths handed to code that opens files itself (the XML parser): the
// platform's path mapping, as UTF-16.
#include <string>

#include "vq/qel/WString.h"

namespace vq::variable::dialog {

// The file-system name of `path` as UTF-16 in `result`; false when that name
// is not valid UTF-8 and so names nothing that a Windows path could.
bool nativePath(const vq::qel::WString& path, std::u16string& result);
// As nativePath, but spelled as given, without looking up the case of its
// names: the name of a file already opened by this path.
bool nativePathAsGiven(const vq::qel::WString& path, std::u16string& result);

} // namespace vq::variable::dialog
