/*
 * Implements CompareStringW with ICU collation: the LCID chooses a locale name, NORM_IGNORECASE
 * chooses the collator strength, and ICU's three-way result becomes a CSTR_ value. Collators are
 * built on first use and cached in a process-wide map under a mutex, keyed by locale name and case
 * flag. A shared failure switch lets test code make a chosen call fail through failCompareCall,
 * clearCompareFailure and compareCallCount.
 */
#include "win/compare.h"

#include "call_failure.h"

#include "win/error.h"
#include "win/settings.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace win {
namespace {

struct CompareState {
    CallFailureSwitch failures;
    std::mutex mutex;
    // One collator per locale and strength; a collator's compare is const and
    // may run on several threads at once.
    std::map<std::pair<std::string, bool>, std::unique_ptr<icu::Collator>> collators;
};

CompareState& state()
{
    // Never deleted, so the state outlives static destruction.
    static CompareState* s = new CompareState;
    return *s;
}

// A failed build is not cached, so the next call for the same pair tries again.
const icu::Collator* collatorFor(const std::string& locale, bool ignoreCase)
{
    CompareState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto key = std::make_pair(locale, ignoreCase);
    auto it = s.collators.find(key);
    if (it != s.collators.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::createCanonical(locale.c_str()), status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    // SECONDARY ignores case differences but still tells accents apart; TERTIARY tells case apart
    // too.
    collator->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    if (U_FAILURE(status))
        return nullptr;
    const icu::Collator* result = collator.get();
    // The returned pointer stays valid because entries are never erased from the map.
    s.collators.emplace(key, std::move(collator));
    return result;
}

int fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

} // namespace

int CompareStringW(LCID locale, DWORD flags, LPCWSTR text1, int length1, LPCWSTR text2, int length2)
{
    if (state().failures.callFails())
        return 0;
    // A length of -1 means the text is null-terminated; u_strlen measures it below.
    if (!text1 || !text2 || length1 < -1 || length2 < -1)
        return fail(ERROR_INVALID_PARAMETER);
    if (flags & ~NORM_IGNORECASE)
        return fail(ERROR_INVALID_FLAGS);
    std::string localeName;
    // Default locales come from the TSV_USER_LOCALE setting, falling back to en_US; any other
    // specific LCID is rejected.
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == 0)
        localeName = setting("TSV_USER_LOCALE", "en_US");
    else if (locale == LOCALE_INVARIANT)
        localeName = "root";
    else
        return fail(ERROR_INVALID_PARAMETER);

    const icu::Collator* collator = collatorFor(localeName, (flags & NORM_IGNORECASE) != 0);
    if (!collator)
        return fail(ERROR_INVALID_PARAMETER);
    const UChar* a = text1;
    const UChar* b = text2;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compare(a, length1 == -1 ? u_strlen(a) : length1, b, length2 == -1 ? u_strlen(b) : length2, status);
    if (U_FAILURE(status))
        return fail(ERROR_INVALID_PARAMETER);
    switch (result) {
    case UCOL_LESS:
        return CSTR_LESS_THAN;
    case UCOL_GREATER:
        return CSTR_GREATER_THAN;
    // UCOL_EQUAL: equal under the chosen strength, e.g. "A" and "a" with NORM_IGNORECASE.
    default:
        return CSTR_EQUAL;
    }
}

unsigned compareCallCount() { return state().failures.calls(); }

void failCompareCall(unsigned nth, DWORD error) { state().failures.failNth(nth, error); }

void clearCompareFailure() { state().failures.clear(); }

} // namespace win
