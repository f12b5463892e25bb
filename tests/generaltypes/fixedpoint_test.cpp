// The fixed-point configuration through the host program, and the
// fixed-point row's default.
#include "GeneralTypesSupport.h"

#include "variable/dialog/DataTypeEntry.h"
#include "vq/qel/zt/ZTErrorException.h"
#include "win/module.h"
#include "ztrt_test.h"

#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>

namespace generaltypes_test {
namespace {

using vq::variable::dialog::DataTypeEntry;
using vq::variable::dialog::rowEntry;

// Fixture for the fixed-point tests: it sets a host value and a host executable on the way in, and
// on the way out it demands that every host reference opened during the test is closed again.
class FixedPoint : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        Runtime::clearCInterfaceLog();
        // Host setting 0x36 starts at 77 so tests can check it is still 77 after configureFXP,
        // whether the run was accepted, cancelled or failed.
        Runtime::setHostSetting(0x36, 77);
        // The host executable of this process is the stand-in runtime, which exports the table.
        win::setHostExecutableModule("libztrt.so");
    }
    void TearDown() override
    {
        // Putting the empty module name back keeps the host executable from carrying over into
        // tests that run later in the process.
        win::setHostExecutableModule(std::string());
        EXPECT_EQ(Runtime::cinterfaceOpen(), 0) << "host references left open";
        PageFixture::TearDown();
    }
    // The page over the sample types, loaded, with the fixed-point row chosen.
    void prepare(const QByteArray& program, const QString& configuration = QStringLiteral("main"))
    {
        // Writing the program into the variable subfolder of the dialog folder gives the path that
        // the lookup test contrasts with the types subfolder.
        helper.dialogFolder = temp.path() + "/res/dialog";
        writeFile(helper.dialogFolder + "/variable/ConfigureFXP.zv", program);
        attachPage();
        loadPage(configuration);
        // The fixed-point row is chosen before the log is cleared, so runLine and the log checks
        // see only calls made by the configureFXP under test, not those from loading.
        access().dataTypeCombo()->setCurrentIndex(access().fixedPointRow());
        Runtime::clearCInterfaceLog();
    }
    // Fetched afresh each time, because an accepted configuration puts a new entry in the row; the
    // test at 259 relies on the pointer changing.
    DataTypeEntry* fxpEntry() const { return rowEntry(access().dataTypeModel(), access().fixedPointRow()); }
    QString fxpType() const { return tsvhost::variantName(fxpEntry()->type); }
    // Returns the first logged line that starts with runUnit, or an empty string when no program
    // ran; the test at 387 uses the empty result as proof that nothing ran.
    QString runLine() const
    {
        for (const QString& line : Runtime::cinterfaceLog().split('\n'))
            if (line.startsWith("runUnit"))
                return line;
        return QString();
    }
    // Collects the prompt texts in the order they were shown, so tests can compare all errors
    // shown at once with a single list.
    QStringList shownErrors() const
    {
        QStringList texts;
        for (const auto& m : prompts->messages)
            texts << m.text;
        return texts;
    }
};

// With signed=0, wordLength=32 and integerWordLength=16, the row's type is named FXP <+,32,16>,
// while the default keeps its own name, FXP <+/-,16,8>.
TEST_F(FixedPoint, AcceptedConfigurationBecomesTheChosenTypeInTheFixedPointRow)
{
    prepare("result=accept\nsigned=0\nwordLength=32\nintegerWordLength=16\n");
    const int row = access().fixedPointRow();
    auto* view = qobject_cast<QGraphicsView*>(access().imagePages()->page(fxpEntry()->imageIndex));
    ASSERT_NE(view, nullptr);
    // The cache key of the picture shown before the run is kept so the test can prove later that a
    // new pixmap replaced it.
    const qint64 before = static_cast<QGraphicsPixmapItem*>(view->scene()->items().first())->pixmap().cacheKey();
    DataTypeEntry* old = fxpEntry();
    QSignalSpy changed(page.get(), qOverload<const Configuration*>(&GeneralPage::dataTypeChanged));
    // The configured type gets a picture of its own, to tell it from the old one.
    helper.useFixedImage = true;
    helper.fixedDepth = 24;
    helper.fixedWidth = 1;
    helper.fixedHeight = 1;
    // Three bytes at depth 24 on a 1x1 image; the test at 269 reads them back as the opaque pixel
    // 0xFF123456.
    helper.fixedBytes = QByteArray("\x12\x34\x56", 3);

    access().configureFXP();
    EXPECT_TRUE(shownErrors().isEmpty()) << shownErrors().join('|').toStdString();
    EXPECT_NE(fxpEntry(), old);
    EXPECT_EQ(fxpType(), "FXP <+,32,16>");
    EXPECT_FALSE(fxpEntry()->isDefaultFixedPoint);
    EXPECT_EQ(rowTexts().at(row), "Fixed point");
    EXPECT_EQ(access().dataTypeCombo()->currentIndex(), row);
    // The image is replaced in place, on the row's own page.
    EXPECT_EQ(access().imagePages()->page(fxpEntry()->imageIndex), view);
    const QPixmap shown = static_cast<QGraphicsPixmapItem*>(view->scene()->items().first())->pixmap();
    EXPECT_NE(shown.cacheKey(), before);
    ASSERT_EQ(shown.size(), QSize(1, 1));
    EXPECT_EQ(shown.toImage().pixel(0, 0), 0xFF123456u);
    EXPECT_EQ(tsvhost::variantName(access().workingCopy()->getDataType()), "FXP <+,32,16>");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tsvhost::variantName(access().defaultFixedPointType()), "FXP <+/-,16,8>");
    // The program receives the default type as its input, not the type it is about to produce, and
    // the run line does not include the host setting's value as owner.
    const QString run = runLine();
    EXPECT_TRUE(run.contains(" kvd=1 a8=0 b8=0 input=FXP <+/-,16,8>")) << run.toStdString();
    EXPECT_FALSE(run.contains("owner=77")) << run.toStdString();
    EXPECT_EQ(Runtime::hostSetting(0x36), 77u);

    // A later update keeps the configured type, and the save writes it.
    access().updateDataTypes();
    EXPECT_EQ(fxpType(), "FXP <+,32,16>");
    Configuration* source = sources.back().get();
    // Saving into the last source checks that the configured type reaches the saved configuration
    // and not only the row.
    page->save(source, true);
    EXPECT_EQ(tsvhost::variantName(source->getDataType()), "FXP <+,32,16>");
}

TEST_F(FixedPoint, AcceptedConfigurationOfACustomControlIsChosenAndSaved)
{
    prepare("result=accept\nsigned=0\nwordLength=32\nintegerWordLength=16\n");
    // The custom control file describes a fixed-point type with wordLength 20 and
    // integerWordLength 4, and its label becomes the text of the row it adds.
    writeFile(temp.path() + "/mine.ctl", "type=fixedPoint\nwordLength=20\nintegerWordLength=4\nlabel=Mine\n");
    prompts->files = {temp.path() + "/mine.ctl"};
    QComboBox* combo = access().dataTypeCombo();
    // With prompts->files pointing at mine.ctl, choosing the last row leaves a row labelled Mine
    // chosen; the check on the next line pins that down.
    combo->setCurrentIndex(combo->count() - 1);
    ASSERT_EQ(rowTexts().at(combo->currentIndex()), "Mine");

    access().configureFXP();
    // The run's input is the custom control's type, FXP <+/-,20,4>; after an accepted run the
    // combo moves to the fixed-point row.
    EXPECT_TRUE(runLine().contains("input=FXP <+/-,20,4>")) << runLine().toStdString();
    EXPECT_EQ(combo->currentIndex(), access().fixedPointRow());
    EXPECT_EQ(fxpType(), "FXP <+,32,16>");
    EXPECT_EQ(tsvhost::variantName(access().workingCopy()->getDataType()), "FXP <+,32,16>");
    Configuration* source = sources.back().get();
    page->save(source, true);
    EXPECT_EQ(tsvhost::variantName(source->getDataType()), "FXP <+,32,16>");
}

TEST_F(FixedPoint, KeyValueFlagOnPassesZero)
{
    // Loading the "kvd" configuration instead of "main" makes the run line carry kvd=0, where the
    // "main" case at 274 shows kvd=1.
    prepare("result=cancel\n", "kvd");
    access().configureFXP();
    EXPECT_TRUE(runLine().contains(" kvd=0 ")) << runLine().toStdString();
}

TEST_F(FixedPoint, CancelledOrFailedRunsChangeNothingAndRestoreTheOwnerSetting)
{
    struct Case {
        const char* program;
        const char* shown; // null: nothing shown
    } cases[] = {
        {"result=cancel\n", nullptr},
        {"result=error\nerror=42\n", "Zantrel error code 42: text of 42"},
        {"run=9\n", "Zantrel error code 9: text of 9"},
    };
    // Each case begins with a fresh page, because prepare attaches and loads again and the
    // previous page, container and sources are dropped at the end of the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        prepare(c.program);
        const QString typeBefore = fxpType();
        DataTypeEntry* entryBefore = fxpEntry();
        prompts->messages.clear();
        access().configureFXP();
        // A run that is cancelled or fails keeps the same entry object and type, and a shown error
        // has the form "... error code N: text of N".
        EXPECT_EQ(fxpEntry(), entryBefore);
        EXPECT_EQ(fxpType(), typeBefore);
        EXPECT_EQ(Runtime::hostSetting(0x36), 77u);
        if (c.shown) {
            EXPECT_EQ(shownErrors(), QStringList{c.shown});
        } else {
            EXPECT_TRUE(shownErrors().isEmpty());
        }
        page.reset();
        container.reset();
        sources.clear();
    }
}

TEST_F(FixedPoint, ProgramIsLookedForInTheDialogFolderOrElseInTheTypeFolder)
{
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        // The program file exists in both folders, so the path that is opened shows which folder
        // each helper looks in: helper gives the dialog folder's variable file, plainHelper gives
        // the types subfolder.
        dialog.hostHelper = plain ? static_cast<vq::variable::ZTHelper*>(&plainHelper) : &helper;
        writeFile(temp.path() + "/res/dialog/variable/types/ConfigureFXP.zv", "result=cancel\n");
        prepare("result=cancel\n");
        access().configureFXP();
        const QString expected = plain ? temp.path() + "/res/dialog/variable/types/ConfigureFXP.zv"
                                       : temp.path() + "/res/dialog/variable/ConfigureFXP.zv";
        EXPECT_TRUE(Runtime::cinterfaceLog().contains("openUnit " + expected)) << Runtime::cinterfaceLog().toStdString();
        EXPECT_TRUE(shownErrors().isEmpty());
        page.reset();
        container.reset();
        sources.clear();
    }
}

TEST_F(FixedPoint, MissingProgramOrFolderIsShownAsAHostError)
{
    prepare("result=cancel\n");
    // Both a program file that is missing and a dialog folder that is empty come out as the same
    // shown error, code 7, and no host path is left live afterwards.
    QFile::remove(helper.dialogFolder + "/variable/ConfigureFXP.zv");
    access().configureFXP();
    EXPECT_EQ(shownErrors(), QStringList{"Zantrel error code 7: text of 7"});
    EXPECT_EQ(Runtime::hostSetting(0x36), 77u);

    prompts->messages.clear();
    helper.dialogFolder.clear();
    access().configureFXP();
    EXPECT_EQ(shownErrors(), QStringList{"Zantrel error code 7: text of 7"});
    EXPECT_EQ(ztrtTest_livePaths(), 0);
}

TEST_F(FixedPoint, ProgramPathTheHostCannotExtendRunsNoProgramAndIsShown)
{
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain);
        dialog.hostHelper = plain ? static_cast<vq::variable::ZTHelper*>(&plainHelper) : &helper;
        writeFile(temp.path() + "/res/dialog/variable/types/ConfigureFXP.zv", "result=accept\n");
        prepare("result=accept\n");
        const QString typeBefore = fxpType();
        prompts->messages.clear();
        // Refusing the first FAppendName with code 13 means no runUnit is logged, the error is
        // shown, the row's type is unchanged and every host path is freed, with either helper.
        Runtime::failNext("FAppendName", 13);
        access().configureFXP();
        EXPECT_TRUE(runLine().isEmpty()) << Runtime::cinterfaceLog().toStdString();
        EXPECT_EQ(shownErrors(), QStringList{"Zantrel error code 13: text of 13"});
        EXPECT_EQ(fxpType(), typeBefore);
        EXPECT_EQ(ztrtTest_livePaths(), 0);
        page.reset();
        container.reset();
        sources.clear();
    }
}

// A row that cannot copy a type keeps its own: chosen with it, the row would
// put back a type the user never chose, or none.
TEST_F(FixedPoint, RowThatCannotCopyATypeKeepsItsOwnAndRefusesTheUpdate)
{
    prepare("result=cancel\n");
    DataTypeEntry* before = fxpEntry();
    const QString typeBefore = fxpType();
    const int64_t variants = Runtime::liveVariants();
    ZtVariant* configured = makeType(R"({"type": "fixedPoint", "wordLength": 24, "integerWordLength": 10})");
    // When the row cannot copy the configured type, replaceFixedPointType throws and the entry
    // stays as it was; destroying the test's own variant brings the live count back to where it
    // started, so nothing leaked.
    Runtime::failNext("ZtVariantCopy", 12);
    EXPECT_THROW(access().replaceFixedPointType(configured), vq::qel::zt::ZTErrorException);
    EXPECT_EQ(fxpEntry(), before);
    EXPECT_EQ(fxpType(), typeBefore);
    ZtVariantDestroy(configured);
    EXPECT_EQ(Runtime::liveVariants(), variants);

    // The working copy holds the new type; an update that cannot show it says
    // so (the default's backup and the row's copy both refused).
    configured = makeType(R"({"type": "fixedPoint", "wordLength": 24, "integerWordLength": 10})");
    // The working copy still names the type after the test destroys its variant, so setDataType
    // keeps a value of its own.
    access().workingCopy()->setDataType(configured);
    ZtVariantDestroy(configured);
    Runtime::failNext("ZtVariantCopy", 12);
    Runtime::failNext("ZtVariantCopy", 12);
    EXPECT_THROW(access().updateDataTypes(), vq::qel::zt::ZTErrorException);
    EXPECT_EQ(fxpType(), typeBefore);
    EXPECT_EQ(tsvhost::variantName(access().workingCopy()->getDataType()), "FXP <+/-,24,10>");
}

TEST_F(FixedPoint, RestoreAndBackupLeaveTheDefaultAloneWhenThereIsNothingToDo)
{
    prepare("result=cancel\n");
    DataTypeEntry* shown = fxpEntry();
    // Restoring when the row already holds the default returns 0 and leaves the entry in place.
    EXPECT_EQ(access().restoreDefaultFixedPoint(), 0);
    EXPECT_EQ(fxpEntry(), shown);

    ZtVariant* other = makeType(R"({"type": "fixedPoint", "wordLength": 40, "integerWordLength": 2})");
    ASSERT_EQ(access().replaceFixedPointType(other), 0);
    // Clearing the flag by hand makes the row look like a configured type; backup then returns 2
    // and keeps the same default pointer, and restore returns 0, puts back FXP <+/-,16,8> and sets
    // the flag again.
    fxpEntry()->isDefaultFixedPoint = false;
    ZtVariant* savedDefault = access().defaultFixedPointType();
    EXPECT_EQ(access().backupDefaultFixedPoint(), 2);
    EXPECT_EQ(access().defaultFixedPointType(), savedDefault);
    EXPECT_EQ(access().restoreDefaultFixedPoint(), 0);
    EXPECT_EQ(fxpType(), "FXP <+/-,16,8>");
    EXPECT_TRUE(fxpEntry()->isDefaultFixedPoint);
    ZtVariantDestroy(other);
}

TEST_F(FixedPoint, NoFixedPointRowAnswersOne)
{
    // A page attached with false has no fixed-point row, so the row index is -1 and both backup
    // and restore return 1.
    attachPage(false);
    EXPECT_EQ(access().fixedPointRow(), -1);
    EXPECT_EQ(access().backupDefaultFixedPoint(), 1);
    EXPECT_EQ(access().restoreDefaultFixedPoint(), 1);
}

} // namespace
} // namespace generaltypes_test
