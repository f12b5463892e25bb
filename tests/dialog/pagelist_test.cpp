// Page states: evaluatePage, recomputation, holding the list on one page.
#include "DialogTestSupport.h"

#include "variable/dialog/PageList.h"
#include "variable/dialog/PageListModel.h"
#include "variable/dialog/PluginPagePane.h"

#include <QStackedWidget>

namespace dialog_test {
namespace {

using vq::variable::dialog::PageList;
using vq::variable::dialog::PageListModel;
using vq::variable::dialog::PageMask;
using vq::variable::dialog::PluginPagePane;

// Each case builds a page from its own features and required features, evaluates it against the
// named configuration, and compares both outputs; a page with no features is active but cannot be
// switched, while an unknown feature, page or required, leaves it inactive and fixed.
TEST_F(DialogTest, EvaluatePageTable)
{
    struct Case {
        const char* name;
        const char* configuration;
        QStringList pageFeatures;
        QStringList required;
        bool active;
        bool canToggle;
    };
    const Case cases[] = {
        {"no features", "plain", {}, {}, true, false},
        {"required feature absent", "plain", {}, {"Logging"}, false, false},
        {"required feature present", "logged", {}, {"Logging"}, true, false},
        {"off, admitted when switched on", "plain", {"Logging"}, {}, false, true},
        {"off, no group admits it", "plain", {"Buffering"}, {}, false, false},
        {"on, admitted when switched off", "logged", {"Logging"}, {}, true, true},
        {"on, not admitted when switched off", "logged", {"Networked"}, {}, true, false},
        {"required feature rejects the data type", "text", {"Logging"}, {"Alarming"}, false, false},
        {"unsorted page features", "text", {"Scaling", "Alarming"}, {}, true, true},
        {"unknown page feature", "plain", {"Nowhere"}, {}, false, false},
        {"unknown required feature", "plain", {}, {"Nowhere"}, false, false},
    };
    // A standalone model holding only the fixture's registry, so evaluatePage is tested apart from
    // any dialog.
    PageListModel listModel;
    listModel.setFeatureRegistry(model->registry());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPointer<Page> page(new TestPage(QStringLiteral("P"), c.pageFeatures, c.required));
        // Both outputs start true, so a case expecting false shows that evaluatePage wrote that
        // output.
        bool canToggle = true;
        bool active = true;
        listModel.evaluatePage(page.get(), source(c.configuration), &canToggle, &active);
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(canToggle, c.canToggle);
    }
}

// The hold keeps only the chosen page's bits and saves the full masks for liftHold to restore.
TEST(DialogPageList, RestrictAndLiftHold)
{
    PageList list;
    PageListModel* m = list.pageModel();
    m->canToggleMask = PageMask::fromBits(0b0110);
    m->activeMask = PageMask::fromBits(0b0011);
    // canToggle 0b0110 & 0b0100 gives 0b0100; active 0b0011 has no bit 2, so it drops to 0b0000;
    // the saved masks keep 0b0110 and 0b0011.
    list.restrictToPage(2);
    EXPECT_EQ(m->canToggleMask.low64(), 0b0100u);
    EXPECT_EQ(m->activeMask.low64(), 0b0000u);
    EXPECT_EQ(m->savedCanToggleMask.low64(), 0b0110u);
    EXPECT_EQ(m->savedActiveMask.low64(), 0b0011u);
    // Restricting again while held leaves canToggle at 0b0100 instead of re-deriving it for page
    // 1.
    list.restrictToPage(1);
    EXPECT_EQ(m->canToggleMask.low64(), 0b0100u);
    m->liftHold();
    EXPECT_EQ(m->canToggleMask.low64(), 0b0110u);
    EXPECT_EQ(m->activeMask.low64(), 0b0011u);
    EXPECT_FALSE(m->isHeld());
    // A second liftHold with no hold in place leaves the restored masks unchanged.
    m->liftHold();
    EXPECT_EQ(m->canToggleMask.low64(), 0b0110u);
}

// Thirty-four rows push the masks past 32 bits, so rows 32 and 33 catch a mask stored in a 32-bit
// value.
TEST_F(DialogTest, RecomputeLiftsHoldAndMasksDoNotWrapAt32Pages)
{
    QStackedWidget stack;
    std::vector<RefPointer<Page>> held;
    for (int i = 0; i < 34; ++i) {
        // Row 1 needs a feature the configuration lacks; row 33 needs none.
        const QStringList required = i == 1 ? QStringList{QStringLiteral("Logging")} : QStringList{};
        held.emplace_back(new TestPage(QStringLiteral("Page %1").arg(i), {}, required));
        stack.addWidget(new PluginPagePane(nullptr, held.back().get()));
    }
    PageList list;
    PageListModel* m = list.pageModel();
    // The pages come from the stack's panes; the registry is set afterwards, and rows stay without
    // flags until a recompute.
    m->rebuild(&stack);
    m->setFeatureRegistry(model->registry());
    ASSERT_EQ(m->rowCount(), 34);
    EXPECT_EQ(m->data(m->index(33, 0), Qt::DisplayRole).toString(), QStringLiteral("Page 33"));
    EXPECT_EQ(m->flags(m->index(5, 0)), Qt::NoItemFlags) << "disabled until the first recompute";
    // A hold set before the recompute must not survive it.
    list.restrictToPage(3);
    list.recomputePageStates(source());
    EXPECT_FALSE(m->isHeld());
    EXPECT_TRUE(m->activeMask.test(0));
    EXPECT_FALSE(m->canToggleMask.test(0));
    EXPECT_FALSE(m->activeMask.test(1));
    EXPECT_TRUE(m->activeMask.test(33));
    EXPECT_TRUE(m->flags(m->index(33, 0)).testFlag(Qt::ItemIsEnabled));
    EXPECT_EQ(m->flags(m->index(1, 0)), Qt::NoItemFlags);
    // Bit 33 survives the hold while bits 0 and 1 are cleared, so the page index is not wrapped
    // modulo 32.
    list.restrictToPage(33);
    EXPECT_TRUE(m->activeMask.test(33));
    EXPECT_FALSE(m->activeMask.test(1));
    EXPECT_FALSE(m->activeMask.test(0));
}

} // namespace
} // namespace dialog_test
