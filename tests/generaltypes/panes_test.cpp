// Attribute configuration panes and the panes of one mapping.
#include "TestPages.h"

#include "variable/dialog/AttribConfPagePane.h"
#include "variable/dialog/VarTypePane.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QSignalSpy>
#include <QTabWidget>

namespace generaltypes_test {
namespace {

using vq::variable::dialog::AttribConfPage;
using vq::variable::dialog::AttribConfPagePane;
using vq::variable::dialog::VarTypePane;

// One expected result of setState for a canToggle/active pair; checked is compared only when the
// box is checkable, and in every row containerEnabled and pageEnabled both follow active.
struct PaneCase {
    bool canToggle;
    bool active;
    bool checkable;
    bool checked;
    const char* title;
    bool containerEnabled;
    bool pageEnabled;
};

// Each case runs under both readOnly values and both starting check states, so the expected
// results must not depend on readOnly or on what the box showed before; setState must change the
// box without emitting pageStateChanged and must not leave the box's signals blocked.
TEST(AttribConfPagePane, SetStateShowsToggleTitleAndContainerWithoutSignal)
{
    // When canToggle is false and the pane is active, the box is not checkable and its title is
    // the bare page name; when canToggle is false and the pane is inactive, the box stays
    // checkable but unchecked with the "Enable" title.
    const PaneCase cases[] = {
        {true, true, true, true, "Enable Units", true, true},
        {true, false, true, false, "Enable Units", false, false},
        {false, true, false, false, "Units", true, true},
        {false, false, true, false, "Enable Units", false, false},
    };
    Journal journal;
    vq::qel::RefPointer<AttribPage> page(new AttribPage("Units", &journal));
    for (const PaneCase& c : cases) {
        for (bool readOnly : {false, true}) {
            for (bool startChecked : {false, true}) {
                SCOPED_TRACE(testing::Message() << "canToggle " << c.canToggle << " active " << c.active
                                                << " readOnly " << readOnly << " start " << startChecked);
                // A new pane for each combination keeps state from one run out of the next; it has
                // no parent and no attribute.
                AttribConfPagePane pane(nullptr, page.get(), nullptr);
                // The starting check is set before the spy exists, so a signal it causes is not
                // counted against setState.
                pane.groupBox->setChecked(startChecked);
                QSignalSpy spy(&pane, &AttribConfPagePane::pageStateChanged);
                pane.setState(c.canToggle, c.active, readOnly);
                EXPECT_EQ(pane.groupBox->isCheckable(), c.checkable);
                // isChecked means nothing for a box that is not checkable, so it is compared only
                // in the checkable rows.
                if (c.checkable) {
                    EXPECT_EQ(pane.groupBox->isChecked(), c.checked);
                }
                EXPECT_EQ(pane.groupBox->title(), QString::fromLatin1(c.title));
                EXPECT_EQ(pane.container()->isEnabled(), c.containerEnabled);
                // In every case only the container is switched off; the box itself stays enabled,
                // read-only or not.
                EXPECT_TRUE(pane.groupBox->isEnabled());
                EXPECT_EQ(pane.isPageEnabled(), c.pageEnabled);
                EXPECT_EQ(spy.count(), 0);
                EXPECT_FALSE(pane.groupBox->signalsBlocked());
            }
        }
    }
}

// Unlike setState, a check change made after setState(true, true, false) counts as the user's:
// exactly one pageStateChanged with false, and the container and page are switched off with it.
TEST(AttribConfPagePane, UserClickReportsStateAndSwitchesContainer)
{
    Journal journal;
    vq::qel::RefPointer<AttribPage> page(new AttribPage("Units", &journal));
    AttribConfPagePane pane(nullptr, page.get(), nullptr);
    pane.setState(true, true, false);
    QSignalSpy spy(&pane, &AttribConfPagePane::pageStateChanged);
    pane.groupBox->setChecked(false);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(pane.container()->isEnabled());
    EXPECT_FALSE(pane.isPageEnabled());
}

// The pane's container is an AttribPageContainer that carries the page and the attribute, and its
// notifyAttributeChanged comes out of the pane as attributeChanged with both of them as arguments.
TEST(AttribConfPagePane, ContainerChangeReachesThePaneWithPageAndAttribute)
{
    Journal journal;
    vq::qel::RefPointer<AttribPage> page(new AttribPage("Units", &journal));
    TestFeature feature("Units");
    TestAttribute attribute(&feature, false, true, page.get(), nullptr);
    // QSignalSpy keeps each argument as a QVariant, so these pointer types must be registered as
    // metatypes before the spy is made.
    qRegisterMetaType<vq::variable::dialog::Page*>("vq::variable::dialog::Page*");
    qRegisterMetaType<const vq::variable::VariableMappingSupportedAttribute*>(
        "const vq::variable::VariableMappingSupportedAttribute*");
    AttribConfPagePane pane(nullptr, page.get(), &attribute);
    QSignalSpy spy(&pane, &AttribConfPagePane::attributeChanged);
    auto* container = qobject_cast<vq::variable::dialog::AttribPageContainer*>(pane.container());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->attribute(), &attribute);
    EXPECT_EQ(container->page(), static_cast<vq::variable::dialog::Page*>(page.get()));
    container->notifyAttributeChanged();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<vq::variable::dialog::Page*>(), static_cast<vq::variable::dialog::Page*>(page.get()));
    EXPECT_EQ(spy.at(0).at(1).value<const vq::variable::VariableMappingSupportedAttribute*>(),
              static_cast<const vq::variable::VariableMappingSupportedAttribute*>(&attribute));
    // The container holds no reference of its own.
    EXPECT_EQ(page->count.value(), 1);
}

// Three pages give a tab widget with one tab per page, in page order; one page gives no tabs; no
// pages gives no tabs, no panes and no layout.
TEST(VarTypePane, TabsOnlyForSeveralPagesInPageOrder)
{
    Journal journal;
    std::vector<vq::qel::RefPointer<AttribPage>> held;
    QVector<AttribConfPage*> pages;
    QVector<const vq::variable::VariableMappingSupportedAttribute*> attributes;
    for (const char* name : {"First", "Second", "Third"}) {
        held.emplace_back(new AttribPage(name, &journal));
        pages.append(held.back().get());
        attributes.append(nullptr);
    }
    VarTypePane three(pages, attributes, nullptr);
    ASSERT_NE(three.tabs, nullptr);
    ASSERT_EQ(three.tabs->count(), 3);
    EXPECT_EQ(three.tabs->tabText(0), "First");
    EXPECT_EQ(three.tabs->tabText(1), "Second");
    EXPECT_EQ(three.tabs->tabText(2), "Third");
    EXPECT_EQ(three.panes.size(), 3);
    EXPECT_FALSE(three.pagesAttached);

    VarTypePane one(pages.mid(0, 1), attributes.mid(0, 1), nullptr);
    EXPECT_EQ(one.tabs, nullptr);
    EXPECT_EQ(one.panes.size(), 1);
    // Without tabs, the single pane is placed directly inside the VarTypePane.
    EXPECT_EQ(one.panes[0]->parentWidget(), &one);

    VarTypePane none({}, {}, nullptr);
    EXPECT_EQ(none.tabs, nullptr);
    EXPECT_TRUE(none.panes.isEmpty());
    // Even the layout is left out when there are no pages.
    EXPECT_EQ(none.layout(), nullptr);
    // Panes do not attach their pages.
    EXPECT_TRUE(journal.entries.empty());
}

} // namespace
} // namespace generaltypes_test
