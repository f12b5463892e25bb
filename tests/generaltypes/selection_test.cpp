// Choosing a data type: the custom-control choice, the page's own update,
// locked lists, rejected types and the fixed-point row.
#include "GeneralTypesSupport.h"

#include "variable/dialog/DataTypeEntry.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>

namespace generaltypes_test {
namespace {

using vq::variable::dialog::DataTypeEntry;
using vq::variable::dialog::rowEntry;

// The code the tests expect the page to post when it rejects the working copy's data type; it is
// compared with the ids recorded in dialog.messages.posted.
constexpr int kNotSupported = int(0x8BBB002Eu);

// The page is attached but not loaded, so each test chooses its configuration through loadPage, or
// loads none.
class Selection : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        attachPage();
    }
    DataTypeEntry* entry(int row) const { return rowEntry(access().dataTypeModel(), row); }
    // The last row is the "From Custom Control..." row, so choosing it starts the custom-control
    // prompt.
    int lastRow() const { return access().dataTypeModel()->rowCount() - 1; }
    int current() const { return access().dataTypeCombo()->currentIndex(); }
    QString typeName(ZtVariant* type) const { return tsvhost::variantName(type); }
    QString workingType() const { return typeName(access().workingCopy()->getDataType()); }
    // qOverload picks the dataTypeChanged overload that takes a const Configuration*, so the spy
    // records that signal only.
    std::unique_ptr<QSignalSpy> spy()
    {
        return std::make_unique<QSignalSpy>(page.get(), qOverload<const Configuration*>(&GeneralPage::dataTypeChanged));
    }
};

// No file is queued in prompts, so the file request comes back empty as a cancel; the combo goes
// back to "Double" with no signal, the working copy keeps DBL, and the combo's signals are
// unblocked again afterwards.
TEST_F(Selection, CancelledCustomControlPutsThePreviousRowBack)
{
    loadPage();
    const int shown = rowOf("Double");
    ASSERT_EQ(current(), shown);
    auto signal = spy();
    access().dataTypeCombo()->setCurrentIndex(lastRow());
    EXPECT_EQ(current(), shown);
    EXPECT_EQ(signal->count(), 0);
    EXPECT_EQ(workingType(), "DBL");
    EXPECT_TRUE(access().fixedPointButton()->isHidden());
    ASSERT_EQ(prompts->fileRequests.size(), 1u);
    EXPECT_EQ(prompts->fileRequests[0].caption, "Open Zantrel Control");
    EXPECT_EQ(prompts->fileRequests[0].filter, "Zantrel Control (*.ctl)");
    EXPECT_FALSE(access().dataTypeCombo()->signalsBlocked());
}

// No page was loaded, so there is no previous row to put back, and the cancel leaves the combo
// with no current row (-1).
TEST_F(Selection, CancelBeforeAnyRowWasShownLeavesNoCurrentRow)
{
    access().chooseRow(lastRow());
    EXPECT_EQ(current(), -1);
}

// First round: the refused control followed by No gives up, adds no row and asks with Yes as the
// default. Second round: the refused control, then Yes, then the good control.
TEST_F(Selection, RefusedControlAsksAgainInItsFolderOrGivesUp)
{
    loadPage("scaled");
    writeFile(temp.path() + "/refused/fxp.ctl", "type=fixedPoint\nwordLength=12\nintegerWordLength=6\nlabel=Odd\n");
    writeFile(temp.path() + "/good/u16.ctl", "type=u16\nlabel=Sixteen\n");
    const int shown = current();
    const int rows = int(rowTexts().size());

    prompts->files = {temp.path() + "/refused/fxp.ctl"};
    prompts->answers = {QMessageBox::No};
    access().dataTypeCombo()->setCurrentIndex(lastRow());
    EXPECT_EQ(current(), shown);
    EXPECT_EQ(int(rowTexts().size()), rows);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].text, "Invalid data type. Would you like to select another data type?");
    EXPECT_EQ(prompts->messages[0].defaultButton, QMessageBox::Yes);

    prompts->files = {temp.path() + "/refused/fxp.ctl", temp.path() + "/good/u16.ctl"};
    prompts->answers = {QMessageBox::Yes};
    auto signal = spy();
    access().dataTypeCombo()->setCurrentIndex(lastRow());
    // Three requests in all: one in the first round, then two in the second. The third request
    // opens in the folder of the refused control, and the folder kept afterwards is that of the
    // control that was accepted.
    ASSERT_EQ(prompts->fileRequests.size(), 3u);
    EXPECT_EQ(prompts->fileRequests[2].directory, temp.path() + "/refused");
    EXPECT_EQ(access().customControlFolder(), temp.path() + "/good");
    EXPECT_EQ(current(), rowOf("Sixteen"));
    EXPECT_EQ(signal->count(), 1);
}

// An accepted control becomes a new row just before "From Custom Control..." and is selected; its
// file has no signed key and it shows as "FXP <+/-,20,4>".
TEST_F(Selection, NewControlBecomesTheSelectedRowBeforeTheLastOne)
{
    loadPage();
    writeFile(temp.path() + "/mine.ctl", "type=fixedPoint\nwordLength=20\nintegerWordLength=4\nlabel=Mine\n");
    prompts->files = {temp.path() + "/mine.ctl"};
    auto signal = spy();
    access().dataTypeCombo()->setCurrentIndex(lastRow());
    EXPECT_EQ(rowTexts().last(), "From Custom Control...");
    EXPECT_EQ(current(), lastRow() - 1);
    EXPECT_EQ(rowTexts().at(current()), "Mine");
    EXPECT_EQ(workingType(), "FXP <+/-,20,4>");
    EXPECT_FALSE(access().fixedPointButton()->isHidden());
    // The image stack shows the image page named by the new row's imageIndex.
    EXPECT_EQ(access().imageStack()->currentWidget(), access().imagePages()->page(entry(current())->imageIndex));
    EXPECT_FALSE(access().imageStack()->isHidden());
    EXPECT_EQ(signal->count(), 1);
    // dataTypeChanged fires once, with a single argument.
    ASSERT_EQ(signal->at(0).size(), 1);
}

// This control (signed, 16, 8) equals the default fixed-point type "FXP <+/-,16,8>", so the
// fixed-point row is selected and no row is added.
TEST_F(Selection, ControlEqualToTheFixedPointTypeSelectsTheFixedPointRow)
{
    loadPage();
    writeFile(temp.path() + "/same.ctl", "type=fixedPoint\nsigned=1\nwordLength=16\nintegerWordLength=8\nlabel=Same\n");
    const int rows = int(rowTexts().size());
    prompts->files = {temp.path() + "/same.ctl"};
    access().dataTypeCombo()->setCurrentIndex(lastRow());
    EXPECT_EQ(current(), access().fixedPointRow());
    EXPECT_EQ(int(rowTexts().size()), rows);
    EXPECT_FALSE(access().fixedPointButton()->isHidden());
}

// A locked configuration disables every row, the custom-control row included, and gives every
// other row the locked tooltip; the current row still shows the type.
TEST_F(Selection, LockedMappingDisablesEveryRowAndKeepsTheTypeSelected)
{
    loadPage("locked");
    QStandardItemModel* rows = access().dataTypeModel();
    for (int row = 0; row < rows->rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(rows->item(row)->isEnabled());
        if (row != lastRow()) {
            EXPECT_EQ(rows->item(row)->toolTip(), "The data type for this configuration cannot be changed.");
        }
    }
    EXPECT_EQ(current(), rowOf("Double"));

    // The next configuration is not locked: everything is selectable again.
    loadPage("main");
    // The model pointer taken under the locked load is used again after loading "main", so this
    // relies on the page keeping the same model across loads.
    for (int row = 0; row < rows->rowCount(); ++row)
        EXPECT_TRUE(rows->item(row)->isEnabled()) << row;
    EXPECT_EQ(rows->item(0)->toolTip(), rows->item(0)->text());
}

// Of the two features that reject fixed point, only the first, "Bounding", is named in the row's
// tooltip; the page's type, Double, stays selectable and no message is posted.
TEST_F(Selection, RejectedRowNamesTheFirstRejectingFeature)
{
    loadPage("twoRejecters");
    QStandardItem* fxp = access().dataTypeModel()->item(rowOf("Fixed point"));
    EXPECT_FALSE(fxp->isEnabled());
    EXPECT_EQ(fxp->toolTip(), "Data type not supported by property group: Bounding");
    EXPECT_TRUE(access().dataTypeModel()->item(rowOf("Double"))->isEnabled());
    EXPECT_TRUE(dialog.messages.posted.empty());
}

// The posted message's id is kept as dataTypeMessageId and matches the newest live message; a
// later accepted row sets the id back to -1 and leaves no live message.
TEST_F(Selection, RejectedWorkingCopyTypeIsPostedAndStillSelected)
{
    loadPage("scaledFxp");
    EXPECT_EQ(current(), access().fixedPointRow());
    ASSERT_EQ(dialog.messages.posted, std::vector<int>{kNotSupported});
    EXPECT_EQ(access().dataTypeMessageId(), dialog.messages.live.back());

    // The next accepted choice takes the message away.
    access().dataTypeCombo()->setCurrentIndex(rowOf("Double"));
    EXPECT_EQ(access().dataTypeMessageId(), -1);
    EXPECT_TRUE(dialog.messages.live.empty());
}

// A non-default fixed-point working copy goes into the fixed-point row as "FXP <+/-,24,12>" while
// the row keeps its "Fixed point" label and the default stays 16, 8. Loading "main" puts the
// default type back into the row.
TEST_F(Selection, FixedPointWorkingCopyIsShownInTheFixedPointRowUntilAnotherTypeComes)
{
    const int fxpRow = access().fixedPointRow();
    loadPage("fxp");
    EXPECT_EQ(current(), fxpRow);
    EXPECT_EQ(typeName(entry(fxpRow)->type), "FXP <+/-,24,12>");
    EXPECT_FALSE(entry(fxpRow)->isDefaultFixedPoint);
    EXPECT_EQ(rowTexts().at(fxpRow), "Fixed point");
    EXPECT_STREQ(entry(fxpRow)->name.c_str(), "Fixed point");
    EXPECT_EQ(typeName(access().defaultFixedPointType()), "FXP <+/-,16,8>");

    loadPage("main");
    EXPECT_TRUE(entry(fxpRow)->isDefaultFixedPoint);
    EXPECT_EQ(typeName(entry(fxpRow)->type), "FXP <+/-,16,8>");
    EXPECT_EQ(current(), rowOf("Double"));
}

// The rejected type has no row, so nothing is selected and no row is added, yet the message is
// posted; saving then leaves the source's data type as it was.
TEST_F(Selection, RejectedTypeWithoutARowLeavesNoRowChosenAndSaveKeepsTheType)
{
    loadPage("main");
    ASSERT_EQ(current(), rowOf("Double"));
    const int rows = int(rowTexts().size());
    loadPage("rejectedCluster");
    EXPECT_EQ(current(), -1);
    EXPECT_EQ(int(rowTexts().size()), rows);
    EXPECT_TRUE(access().fixedPointButton()->isHidden());
    EXPECT_EQ(dialog.messages.posted, std::vector<int>{kNotSupported});
    Configuration* source = sources.back().get();
    const QString before = typeName(source->getDataType());
    page->save(source, true);
    EXPECT_EQ(typeName(source->getDataType()), before);
}

// A fixed-point type with the bit-field attribute lands in the fixed-point row; three updates in a
// row each keep the row count unchanged and the row's type equal to the working copy's.
TEST_F(Selection, FixedPointTypeWithTheBitFieldAttributeKeepsOneRow)
{
    loadPage("main");
    const int rows = int(rowTexts().size());
    ZtVariant* bits = makeType(
        R"({"type": "fixedPoint", "wordLength": 10, "integerWordLength": 3, "attributes": {"VQ_VARIABLE_QEL_BITFIELD": 1}})");
    access().workingCopy()->setDataType(bits);
    for (int update = 0; update < 3; ++update) {
        SCOPED_TRACE(update);
        access().updateDataTypes();
        EXPECT_EQ(int(rowTexts().size()), rows);
        EXPECT_EQ(current(), access().fixedPointRow());
        EXPECT_EQ(ZtVariantCompare(entry(current())->type, bits), 0);
    }
    ZtVariantDestroy(bits);
}

// A type that is not listed gets its own row, named "U64", just before the custom-control row;
// loading it again finds that row instead of adding a second one.
TEST_F(Selection, UnlistedWorkingCopyTypeGetsARow)
{
    const int rows = int(rowTexts().size());
    loadPage("u64");
    EXPECT_EQ(int(rowTexts().size()), rows + 1);
    EXPECT_EQ(current(), lastRow() - 1);
    EXPECT_EQ(rowTexts().at(current()), "U64");
    // A second load finds that row.
    loadPage("u64");
    EXPECT_EQ(int(rowTexts().size()), rows + 1);
}

} // namespace
} // namespace generaltypes_test
