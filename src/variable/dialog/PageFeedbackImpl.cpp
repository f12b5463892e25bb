/*
 * Carries a page's posts to the owning dialog's postMessage. Text is converted to the dialog's
 * string type, and the kind is 0 for error, 1 for warning and 2 for information. Code posts first
 * fetch the host helper's text for the code, and return -1 when there is no helper or no text.
 * Otherwise every call returns what the dialog returns.
 */
#include "variable/dialog/PageFeedbackImpl.h"

#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/HostMemory.h"
#include "variable/dialog/TarsivelImpl.h"

namespace vq {
namespace variable {
namespace dialog {

int PageFeedbackImpl::postError(Page* page, const vq::qel::WString& text)
{
    return dialog->postMessage(page, fromWide(text), 0);
}

int PageFeedbackImpl::postWarning(Page* page, const vq::qel::WString& text)
{
    return dialog->postMessage(page, fromWide(text), 1);
}

int PageFeedbackImpl::postInfo(Page* page, const vq::qel::WString& text)
{
    return dialog->postMessage(page, fromWide(text), 2);
}

int PageFeedbackImpl::postErrorCode(Page* page, int code)
{
    return postCode(page, code, 0);
}

int PageFeedbackImpl::postWarningCode(Page* page, int code)
{
    return postCode(page, code, 1);
}

int PageFeedbackImpl::postCode(Page* page, int code, int kind)
{
    // Without a helper no text can be found, so nothing is posted.
    ZTHelper* helper = dialog->helper();
    if (!helper)
        return -1;
    char* text = nullptr;
    // On failure, whatever the call may have left in text is still handed back through
    // disposeHostPtr before returning.
    if (!helper->getErrorText(code, &text)) {
        disposeHostPtr(text);
        return -1;
    }
    // The guard frees the host text once the post returns, even if it throws. The text is ANSI,
    // hence fromAnsi.
    HostPtrGuard guard(text);
    return dialog->postMessage(page, fromAnsi(text), kind);
}

void PageFeedbackImpl::removeMessage(Page* page, int id)
{
    dialog->removeMessage(page, id);
}

} // namespace dialog
} // namespace variable
} // namespace vq
