// The data-type list: the type folder, rows, entries, images and names.
#include "GeneralTypesSupport.h"

#include "variable/dialog/DataTypeEntry.h"
#include "ztrt_test.h"

#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace generaltypes_test {
namespace {

using vq::variable::dialog::DataTypeEntry;
using vq::variable::dialog::rowEntry;

// entry(row) reads the DataTypeEntry that the page stores with a row of its type model.
class DataTypes : public PageFixture {
protected:
    DataTypeEntry* entry(int row) const { return rowEntry(access().dataTypeModel(), row); }
};

TEST_F(DataTypes, FolderScanGivesSortedRowsThenTheCustomControlRow)
{
    // The hidden file and the unparsable file add no row. The file inside the folder named
    // folder.ctl yields "Inner".
    writeFile(typesFolder() + "/Upper.CTL", "type=i8\nlabel=Upper\n");
    writeFile(typesFolder() + "/.hidden.ctl", "type=i16\nlabel=Hidden\n");
    writeFile(typesFolder() + "/folder.ctl/inner.ctl", "type=u8\nlabel=Inner\n");
    writeFile(typesFolder() + "/broken.ctl", "this is no control\n");
    attachPage();
    EXPECT_EQ(rowTexts(), (QStringList{"Boolean", "Double", "Fixed point", "Inner", "String",
                                       "From Custom Control..."}));
    QStandardItemModel* rows = access().dataTypeModel();
    // The last row carries 0 as its row data, which tells the custom-control row apart from the
    // type rows.
    EXPECT_EQ(rows->item(rows->rowCount() - 1)->data(vq::variable::dialog::kRowDataRole).toULongLong(), 0u);
    EXPECT_EQ(rows->item(0)->toolTip(), "Boolean");
    // Every entry has an image of its own, and no page is made before it is shown.
    std::set<int> images;
    // The five type rows each have a distinct image index, 0 to 4, while the stack still holds a
    // single page.
    for (int row = 0; row < 5; ++row)
        images.insert(entry(row)->imageIndex);
    EXPECT_EQ(images, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(access().imageStack()->count(), 1);
    EXPECT_EQ(access().fixedPointRow(), rowOf("Fixed point"));
    EXPECT_TRUE(entry(rowOf("Fixed point"))->isDefaultFixedPoint);
    EXPECT_NE(access().defaultFixedPointType(), nullptr);
    EXPECT_STREQ(access().defaultFixedPointName().c_str(), "Fixed point");
    // The button stays hidden right after the scan.
    EXPECT_TRUE(access().fixedPointButton()->isHidden());
}

TEST_F(DataTypes, FolderIsReadByNameIgnoringCaseAndNamesAlikeButForCaseInAFixedOrder)
{
    // Unnamed types are numbered as they are read: the numbers tell the order.
    helper.namelessTypes = true;
    // Ignoring case, the names sort _, A, aa, Ab, b, and then X and x tie. Exact comparison puts X
    // before x, so the read order of types is i8, string, double, u8, i16, i32, u32.
    const std::vector<std::pair<QString, const char*>> files = {
        {"b.ctl", "i16"}, {"Ab.ctl", "u8"}, {"_.ctl", "i8"}, {"x.ctl", "u32"},
        {"aa.ctl", "double"}, {"X.ctl", "i32"}, {"A.ctl", "string"},
    };
    for (const auto& [file, type] : files)
        writeFile(typesFolder() + "/" + file, QByteArray("type=") + type + "\n");
    attachPage(false);
    std::map<int, int> kindByNumber;
    // row + 1 < rowCount skips the final custom-control row.
    for (int row = 0; row + 1 < access().dataTypeModel()->rowCount(); ++row) {
        const QString text = access().dataTypeModel()->item(row)->text();
        ASSERT_TRUE(text.startsWith("Unnamed Type ")) << text.toStdString();
        // mid(13) skips "Unnamed Type ", which is 13 characters, leaving the number.
        kindByNumber[text.mid(13).toInt()] = ZtVariantGetKind(entry(row)->type);
    }
    std::vector<int> read;
    for (const auto& numbered : kindByNumber)
        read.push_back(numbered.second);
    std::vector<int> expected;
    // "_" sorts before letters once case is ignored; "X" and "x" keep the order of their exact names.
    for (const char* type : {"i8", "string", "double", "u8", "i16", "i32", "u32"}) {
        ZtVariant* made = makeType(type);
        expected.push_back(ZtVariantGetKind(made));
        ZtVariantDestroy(made);
    }
    EXPECT_EQ(read, expected);
}

TEST_F(DataTypes, EqualTypesBothBecomeRowsDuringTheScan)
{
    writeFile(typesFolder() + "/a.ctl", "type=double\nlabel=Twin A\n");
    writeFile(typesFolder() + "/b.ctl", "type=double\nlabel=Twin B\n");
    attachPage(false);
    // Two files with the same type still give two rows, each under its own label.
    EXPECT_EQ(rowTexts(), (QStringList{"Twin A", "Twin B", "From Custom Control..."}));
}

// Rows of one type from files with pictures of their own show each its own
// file's picture, whichever is shown first; a later page, made after the
// first one's types are gone, too.
TEST_F(DataTypes, RowsOfOneTypeShowTheirOwnFilesPictures)
{
    // Both coloured files share the type and the 1×1, 24-bit picture size and differ only in label
    // and bytes; Plain has no picture of its own.
    const QByteArray common = "type=double\nimageDepth=24\nimageWidth=1\nimageHeight=1\n";
    writeFile(typesFolder() + "/a.ctl", common + "label=Red\nimageBytes=ff0000\n");
    writeFile(typesFolder() + "/b.ctl", common + "label=Blue\nimageBytes=0000ff\n");
    writeFile(typesFolder() + "/c.ctl", "type=double\nlabel=Plain\n");
    const std::map<QString, QRgb> expected = {{"Red", 0xFFFF0000u}, {"Blue", 0xFF0000FFu}};
    // The second order starts with Plain and reverses the rest, so the result cannot depend on
    // which row is shown first.
    const std::vector<std::vector<QString>> orders = {{"Red", "Blue", "Plain"}, {"Plain", "Blue", "Red"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.front().toStdString());
        attachPage(false);
        for (const QString& row : order) {
            access().dataTypeCombo()->setCurrentIndex(rowOf(row));
            const QImage shown =
                access().imagePages()->imageItem(entry(rowOf(row))->imageIndex)->pixmap().toImage();
            ASSERT_FALSE(shown.isNull()) << row.toStdString();
            if (row == "Plain")
                EXPECT_GT(shown.width(), 1) << "the drawn picture of its kind";
            else
                EXPECT_EQ(shown.pixel(0, 0), expected.at(row)) << row.toStdString();
        }
        // The page is released before the next pass, so the second pass builds new entries after
        // the first page's types are gone.
        page.reset();
        container.reset();
    }
}

TEST_F(DataTypes, MissingTypeFolderOrResourceFolderLeavesOnlyTheLastRow)
{
    for (bool noResourceFolder : {false, true}) {
        SCOPED_TRACE(noResourceFolder);
        attachPage(false);
        if (noResourceFolder) {
            page.reset();
            container.reset();
            page = new GeneralPage;
            // The resource folder is cleared before the new page attaches, so that page starts
            // without one.
            helper.resourceFolder.clear();
            container = std::make_unique<TestContainer>(page.get(), &dialog);
            page->attach(container.get());
        }
        EXPECT_EQ(rowTexts(), QStringList{"From Custom Control..."});
        EXPECT_EQ(access().dataTypeModel()->item(0)->data(vq::variable::dialog::kRowDataRole).toULongLong(), 0u);
        EXPECT_EQ(access().fixedPointRow(), -1);
        EXPECT_EQ(access().defaultFixedPointType(), nullptr);
        page.reset();
        container.reset();
    }
}

// One host picture: bit depth, size in pixels, the raw bytes, and the packed 32-bit pixel values
// the page should produce.
struct ImageCase {
    int depth;
    int width;
    int height;
    QByteArray bytes;
    std::vector<quint32> pixels;
};

TEST_F(DataTypes, HostImageBytesBecomePixelsFromTheTopByte)
{
    attachPage(false);
    // Byte counts follow depth × pixels. For example, 24 bits over two pixels takes six bytes, and
    // 48 bits over two pixels takes twelve.
    const ImageCase cases[] = {
        {24, 2, 1, QByteArray("\x0a\x14\x1e\x28\x32\x3c", 6), {0xFF0A141Eu, 0xFF28323Cu}},
        {8, 1, 1, QByteArray("\x7f", 1), {0xFFFFFF7Fu}},
        {4, 1, 1, QByteArray("\x7f", 1), {0xFFFFFFFFu}},
        {32, 1, 1, QByteArray("\x01\x02\x03\x04", 4), {0x01020304u}},
        {16, 2, 1, QByteArray("\x12\x34\x56\x78", 4), {0xFFFF1234u, 0xFFFF5678u}},
        {48, 2, 1, QByteArray("\x01\x02\x03\x04\x05\x06\x11\x12\x13\x14\x15\x16", 12), {0x03040506u, 0x13141516u}},
    };
    ZtVariant* type = makeType("double");
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.depth);
        helper.useFixedImage = true;
        helper.fixedDepth = c.depth;
        helper.fixedWidth = c.width;
        helper.fixedHeight = c.height;
        helper.fixedBytes = c.bytes;
        vq::qel::String name;
        QPixmap pixmap;
        vq::variable::dialog::SharedPixels pixels;
        // Every case gives the double type the name "DBL", whatever its picture.
        EXPECT_EQ(access().makeTypeImageAndName(type, &name, &pixmap, &pixels), 0);
        ASSERT_NE(pixels, nullptr);
        // Only as many pixels as the case lists are compared.
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(quint32(pixels.get()[i]), c.pixels[i]) << i;
        EXPECT_EQ(pixmap.width(), c.width);
        EXPECT_STREQ(name.c_str(), "DBL");
    }
    ZtVariantDestroy(type);
}

TEST_F(DataTypes, EqualHostPicturesShareOnePixmapAndPixelBuffer)
{
    attachPage(false);
    ZtVariant* type = makeType("double");
    helper.useFixedImage = true;
    helper.fixedDepth = 24;
    helper.fixedWidth = 2;
    helper.fixedHeight = 1;
    struct Made {
        vq::variable::dialog::SharedPixels pixels;
        QPixmap pixmap;
    };
    auto make = [&](const QByteArray& bytes) {
        helper.fixedBytes = bytes;
        vq::qel::String name;
        Made made;
        EXPECT_EQ(access().makeTypeImageAndName(type, &name, &made.pixmap, &made.pixels), 0);
        return made;
    };
    const Made first = make(QByteArray("\x0a\x14\x1e\x28\x32\x3c", 6));
    // Bytes beyond the picture's own are no part of it.
    const Made same = make(QByteArray("\x0a\x14\x1e\x28\x32\x3c\x99", 7));
    // Changing the last byte in range makes a new buffer and leaves the first picture's pixels as
    // they were.
    const Made other = make(QByteArray("\x0a\x14\x1e\x28\x32\x3d", 6));
    ASSERT_TRUE(first.pixels && other.pixels);
    EXPECT_EQ(same.pixels.get(), first.pixels.get());
    EXPECT_EQ(same.pixmap.cacheKey(), first.pixmap.cacheKey());
    EXPECT_NE(other.pixels.get(), first.pixels.get());
    EXPECT_EQ(quint32(other.pixels.get()[1]), 0xFF28323Du);
    EXPECT_EQ(other.pixmap.toImage().pixel(1, 0), 0xFF28323Du);
    EXPECT_EQ(first.pixmap.toImage().pixel(1, 0), 0xFF28323Cu);
    ZtVariantDestroy(type);
}

TEST_F(DataTypes, NoImageForFailedOverflowingOrRuntimeHostImages)
{
    attachPage(false);
    ZtVariant* type = makeType("double");
    // 65536 × 32768 is 2^31, past the int range. 65537 × 65537 is 2^32 + 131073, so a 32-bit
    // product would wrap to 131073. 20000 × 20000 is 400,000,000 pixels.
    struct Case {
        const char* what;
        bool fails;
        bool runtime;
        int width;
        int height;
    } cases[] = {
        {"host fails", true, false, 1, 1},
        {"count overflows", false, false, 65536, 65536 / 2},
        {"count wraps to a small number", false, false, 65537, 65537},
        {"implausibly large", false, false, 20000, 20000},
        {"runtime host", false, true, 1, 1},
    };
    const int64_t ptrsBefore = ztrtTest_livePtrs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        helper.imageFails = c.fails;
        helper.runtimeHost = c.runtime;
        helper.useFixedImage = true;
        helper.fixedDepth = 24;
        helper.fixedWidth = c.width;
        helper.fixedHeight = c.height;
        helper.fixedBytes = QByteArray(3, '\x01');
        // Reset for each case, so imageCalls counts only this case's requests.
        helper.imageCalls = 0;
        vq::qel::String name;
        QPixmap pixmap;
        vq::variable::dialog::SharedPixels pixels;
        EXPECT_EQ(access().makeTypeImageAndName(type, &name, &pixmap, &pixels), 0);
        EXPECT_EQ(pixels, nullptr);
        EXPECT_TRUE(pixmap.isNull());
        // A runtime host is never asked for a picture; every other case asks exactly once.
        EXPECT_EQ(helper.imageCalls, c.runtime ? 0 : 1);
        // Whatever the host returned must be released even though no image is made.
        EXPECT_EQ(ztrtTest_livePtrs(), ptrsBefore) << "the byte buffer is freed";
    }
    ZtVariantDestroy(type);
}

TEST_F(DataTypes, ChosenRowShowsItsImageAndTheFixedPointRowItsConfiguredImage)
{
    helper.useFixedImage = true;
    helper.fixedDepth = 24;
    helper.fixedWidth = 2;
    helper.fixedHeight = 1;
    helper.fixedBytes = QByteArray(6, '\x10');
    attachPage();
    loadPage();
    QStackedWidget* stack = access().imageStack();
    auto shownImage = [&](int row) {
        access().dataTypeCombo()->setCurrentIndex(row);
        EXPECT_EQ(stack->currentWidget(), access().imagePages()->page(entry(row)->imageIndex));
        EXPECT_FALSE(stack->isHidden());
        auto* view = qobject_cast<QGraphicsView*>(stack->currentWidget());
        if (!view || !view->scene() || view->scene()->items().isEmpty())
            return QSize();
        return static_cast<QGraphicsPixmapItem*>(view->scene()->items().first())->pixmap().size();
    };
    // A row's picture is asked of the host when the row is first shown, once.
    const int askedBefore = helper.imageCalls;
    // Before any row is shown, fewer pictures have been requested than there are type rows.
    EXPECT_LT(askedBefore, access().dataTypeCombo()->count() - 1);
    EXPECT_EQ(shownImage(rowOf("Boolean")), QSize(2, 1));
    EXPECT_EQ(helper.imageCalls, askedBefore + 1);
    // Rows with equal pictures share one.
    const auto picture = [&](const char* row) {
        return access().imagePages()->imageItem(entry(rowOf(row))->imageIndex)->pixmap().cacheKey();
    };
    EXPECT_EQ(shownImage(rowOf("Double")), QSize(2, 1));
    EXPECT_EQ(picture("Double"), picture("Boolean"));

    // The fixed-point row gets a configured type before it is ever shown.
    helper.fixedWidth = 3;
    helper.fixedHeight = 2;
    helper.fixedBytes = QByteArray(18, '\x20');
    // The configured type's picture is 3×2, so a 2×1 picture showing up would mean the row kept
    // its old image.
    ZtVariant* configured = makeType(R"({"type": "fixedPoint", "wordLength": 40, "integerWordLength": 2})");
    ASSERT_EQ(access().replaceFixedPointType(configured), 0);
    EXPECT_EQ(shownImage(access().fixedPointRow()), QSize(3, 2));
    // A row shown again keeps its page, and the empty page stays last.
    const int pages = stack->count();
    const int askedBeforeAgain = helper.imageCalls;
    // Returning to a shown row neither adds a stack page nor asks the host again, and the empty
    // view page stays last.
    EXPECT_EQ(shownImage(rowOf("Boolean")), QSize(2, 1));
    EXPECT_EQ(stack->count(), pages);
    EXPECT_EQ(helper.imageCalls, askedBeforeAgain);
    EXPECT_TRUE(qobject_cast<QGraphicsView*>(stack->widget(stack->count() - 1)));
    ZtVariantDestroy(configured);
}

TEST_F(DataTypes, TypesWithoutNamesAreNumberedAcrossLoads)
{
    attachPage(false);
    helper.namelessTypes = true;
    writeFile(temp.path() + "/plain.ctl", "type=double\n");
    writeFile(temp.path() + "/labelled.ctl", "type=string\nlabel=Labelled\n");
    ZtVariant* type = makeType("i32");
    vq::qel::String name;
    QPixmap pixmap;
    vq::variable::dialog::SharedPixels pixels;
    access().makeTypeImageAndName(type, &name, &pixmap, &pixels);
    // The first unnamed type gets number 1.
    EXPECT_STREQ(name.c_str(), "Unnamed Type 1");
    // A control's label replaces the name, but the number is used up anyway.
    const int labelled = access().addCustomControlType(temp.path() + "/labelled.ctl", false, nullptr);
    ASSERT_GE(labelled, 0);
    EXPECT_EQ(access().dataTypeModel()->item(labelled)->text(), "Labelled");
    const int plain = access().addCustomControlType(temp.path() + "/plain.ctl", false, nullptr);
    ASSERT_GE(plain, 0);
    // The labelled control used number 2 even though its label replaced that name, so the plain
    // control gets 3.
    EXPECT_EQ(access().dataTypeModel()->item(plain)->text(), "Unnamed Type 3");
    ZtVariantDestroy(type);
}

TEST_F(DataTypes, BitFieldAttributeMakesADifferentRowButNeverOnAFixedPointEntry)
{
    writeFile(typesFolder() + "/i32.ctl", "type=i32\nlabel=Plain\n");
    writeFile(typesFolder() + "/fxpbits.ctl",
              "type=fixedPoint\nwordLength=8\nintegerWordLength=4\nattribute.VQ_VARIABLE_QEL_BITFIELD=1\nlabel=Fxp bits\n");
    attachPage(false);
    // With every comparison reporting equal, only the bit-field flag separates the two i32 types.
    helper.everythingEqual = true; // only the bit-field flag tells the rows apart
    ZtVariant* bits = makeType(R"({"type": "i32", "attributes": {"VQ_VARIABLE_QEL_BITFIELD": 0}})");
    ZtVariant* plainType = makeType("i32");
    // The bit-field i32 matches no row, while the plain i32 finds row 0. The fixed-point entry
    // stays unflagged even though its file sets the attribute.
    EXPECT_EQ(access().findDataTypeRow(bits), -1);
    EXPECT_EQ(access().findDataTypeRow(plainType), 0);
    EXPECT_TRUE(entry(rowOf("Fxp bits"))->isFixedPoint);
    EXPECT_FALSE(entry(rowOf("Fxp bits"))->isBitField);
    ZtVariantDestroy(bits);
    ZtVariantDestroy(plainType);
}

TEST_F(DataTypes, UnreadableControlIsSkippedAndLeavesNothingBehind)
{
    attachPage();
    const int before = int(rowTexts().size());
    const int64_t handles = ztrtTest_liveHandles();
    // A missing file gives -1, and the list and the number of live runtime handles are left as
    // they were.
    EXPECT_EQ(access().addCustomControlType(temp.path() + "/missing.ctl", true, nullptr), -1);
    EXPECT_EQ(int(rowTexts().size()), before);
    EXPECT_EQ(ztrtTest_liveHandles(), handles);
}

TEST_F(DataTypes, CheckedAddFindsTheListedRowOrRefusesARejectedType)
{
    attachPage();
    loadPage("scaled");
    writeFile(temp.path() + "/again.ctl", "type=double\nlabel=Again\n");
    writeFile(temp.path() + "/fxp.ctl", "type=fixedPoint\nwordLength=12\nintegerWordLength=6\nlabel=Other\n");
    const int rows = int(rowTexts().size());
    bool ok = false;
    // A double control matches the existing Double row, so that row is returned and ok is true.
    EXPECT_EQ(access().addCustomControlType(temp.path() + "/again.ctl", true, &ok), rowOf("Double"));
    EXPECT_TRUE(ok);
    // After loading "scaled", this fixed-point control is refused: -1, ok false, and no row is
    // added.
    EXPECT_EQ(access().addCustomControlType(temp.path() + "/fxp.ctl", true, &ok), -1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(int(rowTexts().size()), rows);
}

} // namespace
} // namespace generaltypes_test

// Rows held back in a batch land where one-by-one inserts would have put them,
// and sort as the model sorts its rows.
TEST(DataTypeListBatch, BatchedRowsEndWhereSingleInsertsPutThemAndSortAsTheModelSorts)
{
    // The names include duplicates, case variants, an empty name, a name of escaped bytes, and
    // digit strings.
    const char* const names[] = {"b", "a", "c", "a", "d", "B", "Ab", "a b", "", "\xc3\xa9t\xc3\xa9", "Zed", "10", "9", "a"};
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "as inserted");
        QStandardItemModel single;
        QStandardItemModel batched;
        vq::variable::dialog::DataTypeList one;
        vq::variable::dialog::DataTypeList many;
        one.setRows(&single);
        many.setRows(&batched);
        // The image number tells rows of equal names apart.
        int number = 0;
        for (const char* name : names)
            one.insert(vq::qel::String(name), nullptr, nullptr, number++, nullptr);
        if (sorted)
            one.sortByName();
        {
            // Inside the batch, insert still returns a row whose entry can be read, and sortByName
            // returns -1. The model gets no rows until commit.
            vq::variable::dialog::DataTypeList::Batch batch(many);
            number = 0;
            for (const char* name : names) {
                const int row = many.insert(vq::qel::String(name), nullptr, nullptr, number++, nullptr);
                ASSERT_NE(many.entry(row), nullptr);
                EXPECT_STREQ(many.entry(row)->name.c_str(), name);
            }
            if (sorted) {
                EXPECT_EQ(many.sortByName(), -1);
            }
            EXPECT_EQ(batched.rowCount(), 0) << "nothing reaches the model before the batch ends";
            batch.commit();
        }
        // After commit, the batched model matches the single-insert model row for row, in texts
        // and in image indices.
        ASSERT_EQ(batched.rowCount(), single.rowCount());
        for (int row = 0; row < single.rowCount(); ++row) {
            EXPECT_EQ(batched.item(row)->text(), single.item(row)->text()) << row;
            EXPECT_EQ(many.entry(row)->imageIndex, one.entry(row)->imageIndex) << row;
        }
        // Each list frees its own entries before the next pass builds new ones.
        one.destroyEntries();
        many.destroyEntries();
    }
}
