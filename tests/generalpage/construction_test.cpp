/*
 * Tests what the General page sets up when attachPage attaches it, before any load: its name,
 * feature lists, help flags and meta-object identity; the variable-type rows built from the
 * registry's mappings sorted by key; the image stack; and the references it gives back when it is
 * destroyed. The last test counts the platform key comparisons made while the page is built, then
 * fails each of them in turn to show that a failed comparison either throws or leaves a fully
 * sorted list. Census counts live test objects and their references, and win's compare hooks count
 * and fail comparisons.
 */
#include "GeneralPageTestSupport.h"

#include "objects/Census.h"
#include "vq/qel/exception/Exception.h"
#include "win/compare.h"
#include "win/error.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>

namespace gp_test {
namespace {

// Converts by the WString's length rather than by a terminating null.
QString text(const vq::qel::WString& w)
{
    return QString::fromUtf16(w.data(), w.length());
}

TEST_F(GeneralPageTest, IdentityAndFeatureLists)
{
    attachPage();
    EXPECT_EQ(text(page->name()), QStringLiteral("Variable"));
    QStringList features;
    for (const vq::qel::WString& f : page->requiredFeatures())
        features << text(f);
    EXPECT_EQ(features, QStringList({"Global", "Industrial", "Network"}));
    // Both accessors return the same list object, not two equal lists.
    EXPECT_EQ(&page->pageFeatures(), &page->requiredFeatures());
    EXPECT_TRUE(page->hasHelp());
    EXPECT_TRUE(page->enabledWhenReadOnly());
    // The meta-object cast answers the page interface under its interface name.
    EXPECT_EQ(page->qt_metacast("qel::RefCountedImplementation<QtPage>"),
              static_cast<void*>(static_cast<vq::variable::dialog::QtPage*>(page)));
    EXPECT_STREQ(page->metaObject()->className(), "vq::variable::dialog::GeneralPage");
}

TEST_F(GeneralPageTest, MappingsWithEqualKeysShareOneRowWhateverTheRegistryOrder)
{
    // Keys "a" and "A" differ only in case and share one row; "B" gets its own.
    auto* g = group("G", {"ctx"});
    mapping(1, g, type("B", "Type B", {"ctx"}));
    mapping(2, g, type("a", "Type a", {"ctx"}));
    mapping(3, g, type("A", "Type A", {"ctx"}));
    attachPage();
    GeneralPageTestAccess a = access();

    ASSERT_EQ(a.mappingCount(), 3u);
    ASSERT_EQ(a.varTypeModel()->rowCount(), 2);
    // The row data is the sorted index of the row's first mapping: 0 for the a/A row, and 2 for
    // "Type B" because a and A take indices 0 and 1.
    EXPECT_EQ(a.varTypeModel()->item(0)->data(vq::variable::dialog::kRowDataRole).toULongLong(), 0u);
    EXPECT_EQ(a.varTypeModel()->item(1)->data(vq::variable::dialog::kRowDataRole).toULongLong(), 2u);
    const QString first = a.varTypeModel()->item(0)->text();
    // Which of "a" and "A" sorts first is not fixed, so either text is accepted, but the row text
    // must be the display name of mapping 0.
    EXPECT_TRUE(first == "Type a" || first == "Type A") << first.toStdString();
    EXPECT_EQ(text(a.mappings()[0]->getVariableType()->getDisplayName()), first);
    EXPECT_EQ(a.varTypeModel()->item(1)->text(), QStringLiteral("Type B"));
    // Mapping id 1, first in the registry, ends last because its key "B" sorts after a and A.
    EXPECT_EQ(a.mappings()[2]->getId(), 1);

    // Nothing is loaded yet: every row disabled, the stacks empty, no fixed-point button.
    EXPECT_EQ(rows(), QStringList({"(" + first + ")", "(Type B)"}));
    EXPECT_EQ(a.checkBoxStack()->count(), 0);
    EXPECT_EQ(a.varTypePaneStack()->count(), 0);
    EXPECT_TRUE(a.fixedPointButton()->isHidden());
    // One empty MappingUI slot for each mapping until a load fills them.
    EXPECT_EQ(a.mappingUIs(), std::vector<vq::variable::dialog::MappingUI*>(3, nullptr));
    EXPECT_EQ(a.mask(), 0u);
    EXPECT_EQ(a.currentMapping(), -1);
}

TEST_F(GeneralPageTest, EmptyRegistryGivesEmptyVariableTypeList)
{
    attachPage();
    EXPECT_EQ(access().mappingCount(), 0u);
    EXPECT_TRUE(access().mappings().empty());
    EXPECT_TRUE(access().mappingUIs().empty());
    EXPECT_EQ(access().varTypeModel()->rowCount(), 0);
    // The empty image page is always last.
    ASSERT_GE(access().imageStack()->count(), 1);
    EXPECT_TRUE(qobject_cast<QGraphicsView*>(
        access().imageStack()->widget(access().imageStack()->count() - 1)));
}

TEST_F(GeneralPageTest, ShowingAnotherImagePageScrollsItToTopLeft)
{
    attachPage();
    QStackedWidget* stack = access().imageStack();
    // A 4000 by 4000 scene in a 50 by 50 view leaves room to scroll in both directions.
    auto* scene = new QGraphicsScene(0, 0, 4000, 4000, stack);
    auto* view = new QGraphicsView(scene);
    view->resize(50, 50);
    const int index = stack->insertWidget(0, view);
    // The stack starts on its last page, so selecting `index` below is a real change of page.
    stack->setCurrentIndex(stack->count() - 1);
    stack->resize(60, 60);
    stack->show();
    view->horizontalScrollBar()->setValue(300);
    view->verticalScrollBar()->setValue(200);
    // The asserts make sure the scroll bars really moved; otherwise the final zero checks would
    // prove nothing.
    ASSERT_GT(view->horizontalScrollBar()->value(), 0);
    ASSERT_GT(view->verticalScrollBar()->value(), 0);
    stack->setCurrentIndex(index);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(GeneralPageTest, DestroyingThePageReleasesItsWorkingCopyAndHostItem)
{
    auto* g = group("G", {"ctx"});
    auto* t = type("T", "Type", {"ctx"});
    mapping(1, g, t);
    tsvhost::ConfigurationImpl* source = configuration(g, t, "ctx");
    auto* item = new tsvhost::HostItemImpl(QStringLiteral("item"), nullptr, nullptr);
    source->setHostItem(item);
    attachPage();
    page->load(source);
    // Two live configurations: the source and the page's working copy.
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 2);
    EXPECT_NE(access().hostItem(), nullptr);
    const int itemRefs = tsvhost::Census::references("HostItem");

    // The container holds the only reference to the page, so deleting it destroys the page.
    delete container;
    container = nullptr;
    page = nullptr;
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 1);
    // The page's own reference and the one its working copy held.
    EXPECT_EQ(tsvhost::Census::references("HostItem"), itemRefs - 2);
    // The test gives back its own reference to the item last.
    item->Release();
}

// A key comparison that the platform cannot make stops the sort with the
// platform's error: taken as "equal" once and as an order the next time, it
// would give the sort no order to rely on. Any one comparison fails in turn.
TEST_F(GeneralPageTest, FailedKeyComparisonStopsTheVariableTypeSort)
{
    auto* g = group("G", {"ctx"});
    // Enough types, in no order and in mixed case, for the sort to partition.
    const char* const keys[] = {"m", "C", "x", "a", "Q", "e", "k", "B", "z", "g", "T", "d", "o", "H",
                                "v", "i", "R", "b", "y", "N", "f", "s", "J", "u", "L", "c", "w", "p",
                                "A", "h", "X", "j", "r", "M", "t", "E", "l", "q", "K", "n"};
    // Ids count from 1 in the order of `keys`.
    int id = 0;
    for (const char* key : keys)
        mapping(++id, g, type(QString::fromLatin1(key), QString::fromLatin1(key), {"ctx"}));

    // Comparisons made by one whole build, so that each of them can be made to fail below.
    const unsigned before = win::compareCallCount();
    attachPage();
    const unsigned calls = win::compareCallCount() - before;
    // 40 keys must take more than 40 comparisons to sort; fewer would mean the sort was not
    // exercised.
    ASSERT_GT(calls, 40u);
    const int rowsWhenWhole = access().varTypeModel()->rowCount();

    int stopped = 0;
    for (unsigned nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE(nth);
        // The previous page is destroyed first, so each round builds a new one.
        delete container;
        container = nullptr;
        page = nullptr;
        // Makes the nth comparison of the next build fail with ERROR_INVALID_PARAMETER.
        win::failCompareCall(nth, win::ERROR_INVALID_PARAMETER);
        bool built = false;
        try {
            attachPage();
            built = true;
        } catch (const vq::qel::exception::Exception& e) {
            ++stopped;
            EXPECT_NE(e.getErrorCode(), 0);
        }
        // Cleared whatever the outcome, so that the next round's failure is the only one armed.
        win::clearCompareFailure();
        if (!built)
            continue;
        // Built: the rows are those of a whole sort, each key's row once.
        const std::vector<vq::variable::VariableMapping*>& sorted = access().mappings();
        for (size_t i = 1; i < sorted.size(); ++i)
            EXPECT_FALSE(sorted[i]->getVariableType()->getKey() < sorted[i - 1]->getVariableType()->getKey()) << i;
        EXPECT_EQ(access().varTypeModel()->rowCount(), rowsWhenWhole);
    }
    // At least one failed comparison must have stopped the build with an exception.
    EXPECT_GT(stopped, 0);
}

} // namespace
} // namespace gp_test
