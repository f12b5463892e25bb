// The data-type list when the host or the platform fails part-way: what the
// host handed out goes back, and a choice that fails is told, never dropped.
#include "GeneralTypesSupport.h"

#include "variable/dialog/DataTypeEntry.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/memory.h"
#include "ztrt_test.h"

#include <QComboBox>
#include <QPixmap>
#include <QStandardItemModel>

#include <atomic>
#include <cstdlib>
#include <new>

// Allocations through operator new, made to fail on demand: the nth call
// from when the countdown is set is refused.
namespace {
std::atomic<int> newCountdown{0};
} // namespace

bool refuseNew(const void*)
{
    return newCountdown.load() > 0 && newCountdown.fetch_sub(1) == 1;
}

#include "../common/ReplacedNew.h"

namespace generaltypes_test {
namespace {

// The resource folder that the host names but whose text cannot be had is a
// missing type folder; the host's path goes back either way.
TEST_F(PageFixture, TypeFolderWhoseTextFailsIsMissingAndItsPathGoesBack)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"host refuses the path's text", [] { Runtime::failNext("FPathToFileSystemDSString", ZTRT_ERR_NOT_FOUND); }},
        {"size of the wide text refused", [] { win::failConversionCall(1, win::ERROR_INVALID_PARAMETER); }},
        {"wide text refused", [] { win::failConversionCall(2, win::ERROR_INVALID_PARAMETER); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t paths = Runtime::livePaths();
        helper.afterResourceFolder = c.fail;
        attachPage();
        helper.afterResourceFolder = nullptr;
        win::clearConversionFailure();
        EXPECT_EQ(rowTexts(), QStringList{"From Custom Control..."});
        EXPECT_EQ(Runtime::livePaths(), paths);
        page.reset();
        container.reset();
    }
}

// The host's picture buffer goes back when the picture cannot be made.
TEST_F(PageFixture, PictureBufferGoesBackWhenThePictureCannotBeMade)
{
    attachPage();
    ZtVariant* type = makeType("double");
    for (const int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        const int64_t buffers = Runtime::livePtrs();
        // The picture itself is never shared between tries.
        helper.useFixedImage = true;
        helper.fixedDepth = 32;
        helper.fixedWidth = 1;
        helper.fixedHeight = 1;
        helper.fixedBytes = QByteArray("\x01\x02\x03", 3) + char(nth);
        helper.afterTypeImage = [nth] { newCountdown = nth; };
        vq::qel::String name;
        QPixmap pixmap;
        vq::variable::dialog::SharedPixels pixels;
        bool failed = false;
        try {
            access().makeTypeImageAndName(type, &name, &pixmap, &pixels);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        newCountdown = 0;
        helper.afterTypeImage = nullptr;
        EXPECT_EQ(Runtime::livePtrs(), buffers);
        // The first allocation may be answered by giving up on the picture;
        // the second one can only fail.
        if (nth == 2) {
            EXPECT_TRUE(failed);
        }
        if (failed) {
            EXPECT_TRUE(pixmap.isNull());
        }
    }
    ZtVariantDestroy(type);
}

// The type's name that the host hands over goes back whichever task
// allocation of naming it is refused.
TEST_F(PageFixture, TypeNameGoesBackWhenCopyingItFails)
{
    attachPage();
    ZtVariant* type = makeType("double");
    for (unsigned nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        const int64_t buffers = Runtime::livePtrs();
        vq::qel::String name;
        QPixmap pixmap;
        vq::variable::dialog::SharedPixels pixels;
        const std::size_t requests = win::taskMemRequestCount();
        win::taskMemFailNth(nth);
        try {
            access().makeTypeImageAndName(type, &name, &pixmap, &pixels);
        } catch (...) {
            // Refused memory may surface as the library's own exception.
        }
        win::taskMemClearFailure();
        EXPECT_EQ(Runtime::livePtrs(), buffers);
        // Done once a run makes fewer requests than the one refused.
        if (win::taskMemRequestCount() - requests < nth)
            break;
        ASSERT_LT(nth, 1000u);
    }
    ZtVariantDestroy(type);
}

// A choice of a row that fails part-way (here: any one refused task
// allocation) either goes through whole or is told on the page, where it
// holds OK; it never shows the row as chosen with the working copy behind.
TEST_F(PageFixture, DataTypeChoiceThatFailsIsToldOnThePage)
{
    attachPage();
    loadPage();
    const int stringRow = rowOf("String");
    const int doubleRow = rowOf("Double");
    ASSERT_GE(stringRow, 0);
    ASSERT_EQ(access().dataTypeCombo()->currentIndex(), doubleRow);

    const std::size_t before = win::taskMemRequestCount();
    access().dataTypeCombo()->setCurrentIndex(stringRow);
    const std::size_t requests = win::taskMemRequestCount() - before;
    ASSERT_GT(requests, 0u);
    const QString chosen = tsvhost::variantName(access().workingCopy()->getDataType());
    ASSERT_NE(chosen, tsvhost::variantName(sources.back()->getDataType()));
    ASSERT_TRUE(dialog.messages.errors.isEmpty());

    int told = 0;
    for (unsigned nth = 1; nth <= unsigned(requests); ++nth) {
        SCOPED_TRACE(nth);
        loadPage();
        ASSERT_EQ(access().dataTypeCombo()->currentIndex(), doubleRow);
        dialog.messages.errors.clear();
        const std::size_t boxes = prompts->messages.size();
        win::taskMemFailNth(nth);
        access().dataTypeCombo()->setCurrentIndex(stringRow);
        win::taskMemClearFailure();
        const bool taken = tsvhost::variantName(access().workingCopy()->getDataType()) == chosen;
        const bool reported = !dialog.messages.errors.isEmpty() || prompts->messages.size() > boxes;
        if (reported)
            ++told;
        EXPECT_TRUE(taken || reported) << "the row shows a choice the working copy never took";
        EXPECT_FALSE(access().dataTypeCombo()->signalsBlocked());
    }
    EXPECT_GT(told, 0);
}

} // namespace
} // namespace generaltypes_test
