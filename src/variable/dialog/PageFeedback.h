#pragma once
// How a page posts errors, warnings and information under itself. Every
// post returns the message's id in the shown page's strip, -1 when nothing
// was posted (only the shown page may post, and every page while page 0 is shown).
#include "vq/qel/Export.h"
#include "vq/qel/WString.h"

namespace vq {
namespace variable {
namespace dialog {

class Page;

class VQ_SHARED PageFeedback {
public:
    // An error holds OK and the page list (no other page can be picked) until
    // it is removed; warnings and information hold nothing. A page's messages
    // go when it is shown again and when it is switched off.
    virtual int postError(Page* page, const vq::qel::WString& text) = 0;
    // The host helper's text for a host error code; -1 when it has none.
    virtual int postErrorCode(Page* page, int code) = 0;
    virtual int postWarningCode(Page* page, int code) = 0;
    virtual int postWarning(Page* page, const vq::qel::WString& text) = 0;
    virtual int postInfo(Page* page, const vq::qel::WString& text) = 0;
    // id -1 removes every message of the strip.
    virtual void removeMessage(Page* page, int id) = 0;

protected:
    // Pages never delete the feedback.
    ~PageFeedback() = default;
};

} // namespace dialog
} // namespace variable
} // namespace vq
