/*
 * Decides whether a text may serve as a name. It must be non-empty, must not start with an
 * apostrophe or a space, must not end with a space, and must hold no backslash, slash, backspace,
 * form feed, tab, carriage return or newline. For example "a b" passes, while "'a", " a" and "a "
 * fail.
 */
#include "variable/dialog/GeneralPage.h"

#include "vq/qel/WString.h"

namespace vq {
namespace variable {

bool isValidNameText(const vq::qel::String& name)
{
    // The wide copy is built element by element from the name's range; the pointer overload below
    // then checks it.
    const vq::qel::WString wide(name.begin(), name.end());
    if (wide.empty())
        return false;
    return isValidNameText(wide.begin(), wide.end());
}

bool isValidNameText(const vq::qel::WChar* first, const vq::qel::WChar* last)
{
    if (first == last)
        return false;
    if (*first == u'\'' || *first == u' ')
        return false;
    // Safe to read last[-1] because the range was found non-empty above.
    if (last[-1] == u' ')
        return false;
    for (const vq::qel::WChar* p = first; p != last; ++p) {
        switch (*p) {
        case u'\\':
        case u'/':
        case u'\b':
        case u'\f':
        case u'\t':
        case u'\r':
        case u'\n':
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace variable
} // namespace vq
