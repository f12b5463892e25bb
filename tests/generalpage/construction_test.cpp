#include "GeneralPageTestSupport.h"

#include "objects/Census.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>

namespace gp_test {
namespace {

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
    auto* g = group("G", {"ctx"});
    mapping(1, g, type("B", "Type B", {"ctx"}));
    mapping(2, g, type("a", "Type a", {"ctx"}));
    mapping(3, g, type("A", "Type A", {"ctx"}));
    attachPage();
    GeneralPageTestAccess a = access();

    ASSERT_EQ(a.mappingCount(), 3u);
    ASSERT_EQ(a.varTypeModel()->rowCount(), 2);
    EXPECT_EQ(a.varTypeModel()->item(0)->data(vq::variable::dialog::kRowDataRole).toULongLong(), 0u);
    EXPECT_EQ(a.varTypeModel()->item(1)->data(vq::variable::dialog::kRowDataRole).toULongLong(), 2u);
    const QString first = a.varTypeModel()->item(0)->text();
    EXPECT_TRUE(first == "Type a" || first == "Type A") << first.toStdString();
    EXPECT_EQ(text(a.mappings()[0]->getVariableType()->getDisplayName()), first);
    EXPECT_EQ(a.varTypeModel()->item(1)->text(), QStringLiteral("Type B"));
    EXPECT_EQ(a.mappings()[2]->getId(), 1);

    // Nothing is loaded yet: every row disabled, the stacks empty, no fixed-point button.
    EXPECT_EQ(rows(), QStringList({"(" + first + ")", "(Type B)"}));
    EXPECT_EQ(a.checkBoxStack()->count(), 0);
    EXPECT_EQ(a.varTypePaneStack()->count(), 0);
    EXPECT_TRUE(a.fixedPointButton()->isHidden());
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
    auto* scene = new QGraphicsScene(0, 0, 4000, 4000, stack);
    auto* view = new QGraphicsView(scene);
    view->resize(50, 50);
    const int index = stack->insertWidget(0, view);
    stack->setCurrentIndex(stack->count() - 1);
    stack->resize(60, 60);
    stack->show();
    view->horizontalScrollBar()->setValue(300);
    view->verticalScrollBar()->setValue(200);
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
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 2);
    EXPECT_NE(access().hostItem(), nullptr);
    const int itemRefs = tsvhost::Census::references("HostItem");

    delete container;
    container = nullptr;
    page = nullptr;
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 1);
    // The page's own reference and the one its working copy held.
    EXPECT_EQ(tsvhost::Census::references("HostItem"), itemRefs - 2);
    item->Release();
}

} // namespace
} // namespace gp_test
