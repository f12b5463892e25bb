// The attribute user interfaces of the General page: building, showing,
// switching mappings and the change reports of the panes.
#include "GeneralTypesSupport.h"
#include "TestPages.h"

#include "variable/dialog/AttribConfPagePane.h"
#include "variable/dialog/AttribUI.h"
#include "variable/dialog/VarTypePane.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QStackedWidget>

#include <algorithm>

namespace generaltypes_test {
namespace {

using vq::variable::dialog::AttribConfPagePane;
using vq::variable::dialog::AttribUI;
using vq::variable::dialog::CheckAttribUI;
using vq::variable::dialog::ConfPageUI;
using vq::variable::dialog::MappingUI;

// Attaches the General page without loading it. It then makes a configuration from the model and
// installs it as the page's working copy, so attribute UIs read and write that configuration.
class AttribFixture : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        attachPage(false);
        QString error;
        configuration = RefPointer<Configuration>::adopt(model->makeConfiguration("scaledFxp", &error));
        // A fatal failure in SetUp stops the setup, and gtest then skips the test body.
        ASSERT_TRUE(configuration);
        access().workingCopy() = configuration;
    }
    void TearDown() override
    {
        // The page and its container are released first, while the configuration and the base
        // fixture's objects are still alive.
        page.reset();
        container.reset();
        configuration.reset();
        PageFixture::TearDown();
    }

    // Puts the test mappings in place of the registry's.
    void useMappings(std::vector<TestMapping*> list)
    {
        auto a = access();
        // Refuses to replace the mappings once any MappingUI has been built, since built records
        // belong to the old list.
        ASSERT_TRUE(std::all_of(a.mappingUIs().begin(), a.mappingUIs().end(), [](MappingUI* r) { return !r; }));
        a.mappings().assign(list.begin(), list.end());
        // One null record per mapping; a mapping's record appears only when that mapping is first
        // shown.
        a.mappingUIs().assign(list.size(), nullptr);
        // The count must match the list, or the page would index past the new mappings or miss
        // some of them.
        a.mappingCount() = list.size();
    }
    // Sets the current mapping, then asks the page to show it, passing the index shown before; -1
    // stands for none.
    void show(vq::qel::int64 mapping, vq::qel::int64 previous)
    {
        access().currentMapping() = mapping;
        access().showMappingUI(previous);
    }
    // Null until the mapping has been shown at least once.
    MappingUI* record(int mapping) { return access().mappingUIs()[mapping]; }
    AttribConfPagePane* paneOf(int mapping, int ui)
    {
        // The static_cast assumes the UI at this index is a ConfPageUI; callers pick indices whose
        // kind() is 1.
        return static_cast<ConfPageUI*>(record(mapping)->uis[ui])->pane();
    }
    QCheckBox* boxOf(int mapping, int ui) { return static_cast<CheckAttribUI*>(record(mapping)->uis[ui])->checkBox(); }
    // Returns the entries and clears them, so the next assertion sees only what happened
    // afterwards.
    std::vector<std::string> take()
    {
        auto entries = journal.entries;
        journal.entries.clear();
        return entries;
    }

    Journal journal;
    RefPointer<Configuration> configuration;
    // Four distinct names give distinct titles, such as "Enable Alpha" and "Enable Delta".
    TestFeature alpha{"Alpha"}, beta{"Beta"}, gamma{"Gamma"}, delta{"Delta"};
};

// The mapping lists a, p, b and q. a and b have no page, and q's PlainPage is no attribute page,
// so all three become check boxes (kind 0) and keep their relative order at the front. p, whose
// page is an AttribConfPage, becomes a pane (kind 1) and goes last.
TEST_F(AttribFixture, CheckBoxesComeFirstAndOnlyAttributePagesGetPanes)
{
    RefPointer<AttribPage> units(new AttribPage("Units", &journal));
    RefPointer<PlainPage> plain(new PlainPage("Plain", &journal));
    TestAccessor accessor;
    TestAttribute a(&alpha, true, true, nullptr, &accessor);
    TestAttribute p(&beta, false, true, units.get(), &accessor);
    TestAttribute b(&gamma, false, true, nullptr, nullptr);
    TestAttribute q(&delta, false, true, plain.get(), nullptr);
    TestMapping mapping;
    setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes, {&a, &p, &b, &q});
    useMappings({&mapping});

    show(0, -1);
    MappingUI* r = record(0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->uis.size(), 4);
    EXPECT_EQ(r->uis[0]->attribute, &a);
    EXPECT_EQ(r->uis[1]->attribute, &b);
    EXPECT_EQ(r->uis[2]->attribute, &q);
    EXPECT_EQ(r->uis[3]->attribute, &p);
    EXPECT_EQ(r->uis[0]->kind(), 0);
    EXPECT_EQ(r->uis[2]->kind(), 0);
    EXPECT_EQ(r->uis[3]->kind(), 1);
    EXPECT_EQ(boxOf(0, 0)->text(), "Enable Alpha");
    EXPECT_EQ(boxOf(0, 2)->text(), "Enable Delta");
    EXPECT_EQ(boxOf(0, 0)->checkState(), Qt::Checked); // the default, nothing set
    EXPECT_EQ(paneOf(0, 3)->groupBox->title(), "Enable Units");
    // Only the attribute page is attached, once, to its pane's container.
    EXPECT_EQ(units->container, paneOf(0, 3)->container());
    // The plain page never reaches a container, because only attribute pages get panes.
    EXPECT_EQ(plain->container, nullptr);
    EXPECT_EQ(access().checkBoxStack()->currentIndex(), r->checkBoxPageIndex);
    EXPECT_EQ(access().varTypePaneStack()->currentIndex(), r->paneIndex);
    // The VarTypePane at the record's paneIndex holds the single pane and has already attached its
    // pages.
    auto* vtp = qobject_cast<vq::variable::dialog::VarTypePane*>(access().varTypePaneStack()->widget(r->paneIndex));
    ASSERT_NE(vtp, nullptr);
    EXPECT_TRUE(vtp->pagesAttached);
    EXPECT_EQ(vtp->panes.size(), 1);
}

// Shows mapping 0, switches to 1 and back again. The second show of 0 must reuse the record built
// the first time, so each stack grows only by mapping 1's page.
TEST_F(AttribFixture, ShowingAMappingAgainReusesItsRecordAndConnections)
{
    RefPointer<AttribPage> units(new AttribPage("Units", &journal));
    TestAccessor accessor;
    TestAttribute p(&beta, false, true, units.get(), &accessor);
    TestAttribute c(&alpha, false, true, nullptr, nullptr);
    TestMapping first, second;
    setList<vq::variable::VariableMappingSupportedAttribute*>(first.attributes, {&p});
    setList<vq::variable::VariableMappingSupportedAttribute*>(second.attributes, {&c});
    useMappings({&first, &second});

    show(0, -1);
    MappingUI* built = record(0);
    const int checkPages = access().checkBoxStack()->count();
    const int panePages = access().varTypePaneStack()->count();
    show(1, 0);
    show(0, 1);
    EXPECT_EQ(record(0), built);
    EXPECT_EQ(access().checkBoxStack()->count(), checkPages + 1);
    EXPECT_EQ(access().varTypePaneStack()->count(), panePages + 1);
    EXPECT_EQ(access().checkBoxStack()->currentIndex(), built->checkBoxPageIndex);
    EXPECT_EQ(access().varTypePaneStack()->currentIndex(), built->paneIndex);
    // "Units attach" appears once even though mapping 0 was shown twice.
    EXPECT_EQ(std::count(journal.entries.begin(), journal.entries.end(), "Units attach"), 1);

    accessor.sets.clear();
    take();
    // With a doubled signal connection this click would record {true, true} and log two loads.
    paneOf(0, 0)->groupBox->setChecked(true); // a user's click
    EXPECT_EQ(accessor.sets, std::vector<bool>{true});
    EXPECT_EQ(take(), std::vector<std::string>{"Units load"});
}

TEST_F(AttribFixture, NonEditableAttributeIsShownButNeverWritten)
{
    RefPointer<AttribPage> units(new AttribPage("Units", &journal));
    TestAccessor accessor;
    TestAttribute box(&alpha, false, false, nullptr, &accessor);
    TestAttribute pane(&beta, false, false, units.get(), &accessor);
    TestMapping mapping;
    setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes, {&box, &pane});
    useMappings({&mapping});
    // The stored value is on, which is what makes the pane lose its check box below.
    accessor.values[configuration.get()] = true;

    show(0, -1);
    // A non-editable check box is disabled, yet it still shows the stored value.
    EXPECT_FALSE(boxOf(0, 0)->isEnabled());
    EXPECT_EQ(boxOf(0, 0)->checkState(), Qt::Checked);
    // An enabled, non-editable pane is not checkable, and its title drops the "Enable " prefix.
    EXPECT_FALSE(paneOf(0, 1)->groupBox->isCheckable());
    EXPECT_EQ(paneOf(0, 1)->groupBox->title(), "Units");
    boxOf(0, 0)->setCheckState(Qt::Unchecked);
    // An explicit save after a user-like uncheck still writes nothing, because the attribute is
    // not editable.
    record(0)->uis[0]->save(configuration.get());
    EXPECT_TRUE(accessor.sets.empty());

    accessor.values[configuration.get()] = false;
    // Showing again rereads the value. Now it is off, so the same pane is checkable, unchecked,
    // and titled "Enable Units".
    show(0, -1);
    EXPECT_TRUE(paneOf(0, 1)->groupBox->isCheckable());
    EXPECT_FALSE(paneOf(0, 1)->groupBox->isChecked());
    EXPECT_EQ(paneOf(0, 1)->groupBox->title(), "Enable Units");
}

TEST_F(AttribFixture, AttributeWithoutAccessorShowsDefaultAndStillLoadsAndSavesItsPage)
{
    RefPointer<AttribPage> units(new AttribPage("Units", &journal));
    TestAttribute box(&alpha, true, true, nullptr, nullptr);
    TestAttribute pane(&beta, false, true, units.get(), nullptr);
    TestMapping mapping;
    setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes, {&box, &pane});
    useMappings({&mapping});

    show(0, -1);
    // With no accessor, the check box shows the attribute's default, which is true here.
    EXPECT_EQ(boxOf(0, 0)->checkState(), Qt::Checked);
    EXPECT_TRUE(paneOf(0, 1)->groupBox->isCheckable()); // off, so the box can be checked
    take();
    // Checking the pane loads its page, and unchecking it saves the page as off; no accessor
    // exists to receive a write.
    paneOf(0, 1)->groupBox->setChecked(true);
    EXPECT_EQ(take(), std::vector<std::string>{"Units load"});
    paneOf(0, 1)->groupBox->setChecked(false);
    EXPECT_EQ(take(), std::vector<std::string>{"Units save off"});
}

// On mapping a, onAttr's value is true, offAttr has no value and reads as false, and boxAttr is a
// check box set to true.
TEST_F(AttribFixture, SwitchingMappingsTurnsOffOnlyTheEnabledPanesOfTheOldOne)
{
    RefPointer<AttribPage> on(new AttribPage("On", &journal));
    RefPointer<AttribPage> off(new AttribPage("Off", &journal));
    TestAccessor onAccessor, offAccessor, boxAccessor;
    TestAttribute onAttr(&alpha, false, true, on.get(), &onAccessor);
    TestAttribute offAttr(&beta, false, true, off.get(), &offAccessor);
    TestAttribute boxAttr(&gamma, false, true, nullptr, &boxAccessor);
    TestMapping a, b;
    setList<vq::variable::VariableMappingSupportedAttribute*>(a.attributes, {&onAttr, &offAttr, &boxAttr});
    useMappings({&a, &b});
    onAccessor.values[configuration.get()] = true;
    boxAccessor.values[configuration.get()] = true;

    show(0, -1);
    onAccessor.sets.clear();
    take();
    // Leaving mapping a writes false only for the pane that was on, and saves only that page as
    // off. Check boxes and panes that are already off are left alone.
    show(1, 0);
    EXPECT_EQ(onAccessor.sets, std::vector<bool>{false});
    EXPECT_TRUE(offAccessor.sets.empty());
    EXPECT_TRUE(boxAccessor.sets.empty());
    EXPECT_EQ(take(), std::vector<std::string>{"On save off"});
}

TEST_F(AttribFixture, ChangeReportSavesAfterRefreshAndRefreshesItsAncestors)
{
    RefPointer<AttribPage> parentPage(new AttribPage("Parent", &journal));
    RefPointer<AttribPage> childPage(new AttribPage("Child", &journal));
    TestAccessor parentAccessor, childAccessor;
    TestAttribute child(&beta, false, true, childPage.get(), &childAccessor);
    TestAttribute parent(&alpha, false, true, parentPage.get(), &parentAccessor);
    setList<vq::variable::VariableMappingSupportedAttribute*>(parent.children, {&child});
    TestMapping mapping;
    setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes, {&parent, &child});
    useMappings({&mapping});
    parentAccessor.values[configuration.get()] = true;
    childAccessor.values[configuration.get()] = true;

    show(0, -1);
    take();
    // While this flag is set, a change report does nothing, not even the child's own save.
    access().refreshingAttributes() = true;
    access().attributeChanged(childPage.get(), &child);
    EXPECT_TRUE(take().empty());
    access().refreshingAttributes() = false;

    access().attributeChanged(childPage.get(), &child);
    // The child saves itself; the parent, which holds it, is refreshed (its enabled page reloaded).
    EXPECT_EQ(take(), (std::vector<std::string>{"Child save on", "Parent load"}));
}

TEST_F(AttribFixture, TogglingOnePaneLeavesTheOtherAlone)
{
    RefPointer<AttribPage> one(new AttribPage("One", &journal));
    RefPointer<AttribPage> two(new AttribPage("Two", &journal));
    TestAccessor oneAccessor, twoAccessor;
    TestAttribute oneAttr(&alpha, false, true, one.get(), &oneAccessor);
    TestAttribute twoAttr(&beta, false, true, two.get(), &twoAccessor);
    TestMapping mapping;
    setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes, {&oneAttr, &twoAttr});
    useMappings({&mapping});

    show(0, -1);
    paneOf(0, 1)->groupBox->setChecked(true);
    EXPECT_EQ(twoAccessor.sets, std::vector<bool>{true});
    EXPECT_TRUE(oneAccessor.sets.empty());
    EXPECT_FALSE(paneOf(0, 0)->groupBox->isChecked());
}

TEST_F(AttribFixture, ReportsWhileThePageHoldsNoWorkingCopyReachNoAttribute)
{
    // A save that the dialog refused afterwards leaves the page shown without
    // a working copy until its next load.
    RefPointer<AttribPage> parentPage(new AttribPage("Parent", &journal));
    RefPointer<AttribPage> childPage(new AttribPage("Child", &journal));
    TestAccessor parentAccessor, childAccessor;
    TestAttribute child(&beta, false, true, childPage.get(), &childAccessor);
    TestAttribute parent(&alpha, false, true, parentPage.get(), &parentAccessor);
    setList<vq::variable::VariableMappingSupportedAttribute*>(parent.children, {&child});
    TestMapping mapping;
    setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes, {&parent, &child});
    useMappings({&mapping});
    parentAccessor.values[configuration.get()] = true;

    show(0, -1);
    take();
    parentAccessor.sets.clear();
    childAccessor.sets.clear();
    access().workingCopy().reset();

    // Neither a report nor a click on the child's pane loads, saves or writes while the working
    // copy is missing.
    access().attributeChanged(childPage.get(), &child);
    paneOf(0, 1)->groupBox->setChecked(true);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(parentAccessor.sets.empty());
    EXPECT_TRUE(childAccessor.sets.empty());
}

TEST_F(AttribFixture, NoCurrentMappingShowsNoAttributesAndIgnoresReports)
{
    TestAccessor accessor;
    TestAttribute a(&alpha, false, true, nullptr, &accessor);
    TestMapping mapping;
    setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes, {&a});
    useMappings({&mapping});
    // Current mapping -1: no record is built and the pane stack is hidden.
    show(-1, -1);
    EXPECT_EQ(record(0), nullptr);
    EXPECT_FALSE(access().varTypePaneStack()->isVisibleTo(container.get()));
    // A report with a null page and a state change both return without writing to the accessor.
    access().attributeChanged(nullptr, &a);
    access().attribUIStateChanged(true);
    EXPECT_TRUE(accessor.sets.empty());
}

} // namespace
} // namespace generaltypes_test
