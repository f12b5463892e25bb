/*
 * The page feedback handed to pages, bound to one TarsivelImpl that does all the posting.
 */
#pragma once
#include "variable/dialog/PageFeedback.h"

namespace vq {
namespace variable {
namespace dialog {

class TarsivelImpl;

class PageFeedbackImpl final : public PageFeedback {
public:
    // The owner is held as a plain pointer and never deleted here. It must still exist whenever
    // any method is called.
    explicit PageFeedbackImpl(TarsivelImpl* owner) : dialog(owner) {}
    ~PageFeedbackImpl() = default;

    int postError(Page* page, const vq::qel::WString& text) override;
    int postErrorCode(Page* page, int code) override;
    int postWarningCode(Page* page, int code) override;
    int postWarning(Page* page, const vq::qel::WString& text) override;
    int postInfo(Page* page, const vq::qel::WString& text) override;
    void removeMessage(Page* page, int id) override;

private:
    // Shared body of postErrorCode and postWarningCode; kind is 0 for errors, 1 for warnings.
    int postCode(Page* page, int code, int kind);

    TarsivelImpl* dialog;
};

} // namespace dialog
} // namespace variable
} // namespace vq
