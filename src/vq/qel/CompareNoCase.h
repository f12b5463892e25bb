#pragma once
// Case-insensitive comparison of wide texts in the user's locale. Results are
// -1, 0 or 1; a null text compares as the empty text; a failure of the OS
// comparison counts as equal.
#include "vq/qel/Types.h"

namespace vq {
namespace qel {

// Two NUL-terminated texts.
int32 compareNoCase(const WChar* a, const WChar* b);
// Two counted texts [a, aEnd) and [b, bEnd). A proper prefix sorts first.
int32 compareRangesNoCase(const WChar* a, const WChar* aEnd, const WChar* b, const WChar* bEnd);
// As compareRangesNoCase, but a failed OS comparison throws osdep::WinError
// instead of counting as equal: a sort must get one answer per pair, and a
// failure taken as "equal" once and as an order the next time is none.
int32 compareRangesNoCaseOrThrow(const WChar* a, const WChar* aEnd, const WChar* b, const WChar* bEnd);

} // namespace qel
} // namespace vq
