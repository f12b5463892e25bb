#pragma once
// Shared pieces of the General page's data-type and attribute tests: a host
// helper of the tests' own, a dialog interface with a recording feedback, a
// container, recorded prompts, and a fixture with an attached page.
#include "objects/ControlFiles.h"
#include "objects/HostModel.h"
#include "objects/Runtime.h"
#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/GeneralPage.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/TypeImagePages.h"
#include "variable/dialog/Tarsivel.h"
#include "vq/qel/RefPointer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;

namespace vq::variable::dialog {

// Reaches the page's private members for the tests.
class GeneralTypesTestAccess {
public:
    explicit GeneralTypesTestAccess(GeneralPage* page) : p(page) {}
    QComboBox* dataTypeCombo() const { return p->dataTypeCombo; }
    QComboBox* varTypeCombo() const { return p->varTypeCombo; }
    QLineEdit* nameEdit() const { return p->nameEdit; }
    QStandardItemModel* dataTypeModel() const { return p->dataTypeModel; }
    QStackedWidget* imageStack() const { return p->imageStack; }
    TypeImagePages* imagePages() const { return p->imagePages.get(); }
    QPushButton* fixedPointButton() const { return p->fixedPointButton; }
    QStackedWidget* checkBoxStack() const { return p->checkBoxStack; }
    QStackedWidget* varTypePaneStack() const { return p->varTypePaneStack; }
    int& fixedPointRow() const { return p->fixedPointRow; }
    ZtVariant*& defaultFixedPointType() const { return p->defaultFixedPointType; }
    vq::qel::String& defaultFixedPointName() const { return p->defaultFixedPointName; }
    int& previousDataTypeRow() const { return p->previousDataTypeRow; }
    QString& customControlFolder() const { return p->customControlFolder; }
    int& dataTypeMessageId() const { return p->dataTypeMessageId; }
    vq::qel::RefPointer<Configuration>& workingCopy() const { return p->workingCopy; }
    std::vector<VariableMapping*>& mappings() const { return p->variableTypes.all; }
    std::vector<MappingUI*>& mappingUIs() const { return p->mappingUIs; }
    vq::qel::uint64& mappingCount() const { return p->variableTypes.mappingCount; }
    vq::qel::int64& currentMapping() const { return p->variableTypes.currentMapping; }
    bool& refreshingAttributes() const { return p->refreshingAttributes; }

    void showMappingUI(vq::qel::int64 previous) { p->showMappingUI(previous); }
    void attribUIStateChanged(bool on) { p->attribUIStateChanged(on); }
    void attributeChanged(Page* page, const VariableMappingSupportedAttribute* sa) { p->attributeChanged(page, sa); }
    void updateDataTypes() { p->updateDataTypes(); }
    void chooseRow(int row) { p->dataTypeChanged(row); }
    void configureFXP() { p->configureFXP(false); }
    int addCustomControlType(const QString& path, bool check, bool* ok);
    int makeTypeImageAndName(ZtVariant* type, vq::qel::String* name, QPixmap* pixmap, SharedPixels* pixels)
    {
        return p->makeTypeImageAndName(type, name, pixmap, pixels);
    }
    int findDataTypeRow(ZtVariant* type) { return p->findDataTypeRow(type); }
    int backupDefaultFixedPoint() { return p->backupDefaultFixedPoint(); }
    int restoreDefaultFixedPoint() { return p->restoreDefaultFixedPoint(); }
    int replaceFixedPointType(ZtVariant* type) { return p->replaceFixedPointType(type); }

private:
    GeneralPage* p;
};

} // namespace vq::variable::dialog

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}
QT_END_NAMESPACE

namespace generaltypes_test {

using vq::qel::RefPointer;
using vq::variable::Configuration;
using vq::variable::dialog::GeneralPage;
using vq::variable::dialog::GeneralTypesTestAccess;

// A host helper of the tests: control files of the stand-in, counted calls and switches.
template <class Base>
class HelperT : public Base {
public:
    void addRef() override { ++refs; }
    void release() override { --refs; }
    int loadControlType(const char* path, ZtVariant** type, HostTextHandle* name) override;
    int getTypeImage(ZtVariant* type, int* depth, std::uint8_t** pixels, int* width, int* height) override;
    int compareTypes(ZtVariant* a, ZtVariant* b) override;
    int getResourceFolder(HostPath path) override;
    bool isRuntimeHost() override { return runtimeHost; }
    int getTypeInfo(ZtVariant* type, int* kind, void* reserved, char** name) override;
    bool getErrorText(int code, char** text) override;
    int showHelp(const char*, const char*) override { return 0; }

    std::atomic<int> refs{0};
    QString resourceFolder;
    bool runtimeHost = false;
    bool imageFails = false;
    bool namelessTypes = false;
    // compareTypes answers "equal" for every pair.
    bool everythingEqual = false;
    int imageCalls = 0;
    // Run when the host has handed over the resource folder or a type's
    // picture: a failure armed here strikes what the library does next.
    std::function<void()> afterResourceFolder;
    std::function<void()> afterTypeImage;
    std::function<void()> afterErrorText;
    // The host's texts of these codes, in place of "text of <code>".
    std::map<int, QString> errorTexts;
    // Images handed out instead of the control files' ones.
    bool useFixedImage = false;
    int fixedDepth = 0, fixedWidth = 0, fixedHeight = 0;
    QByteArray fixedBytes;
};

using PlainHelper = HelperT<vq::variable::ZTHelper>;

class Helper2 : public HelperT<vq::variable::ZTHelper2> {
public:
    int getDialogFolder(HostPath path) override;
    QString dialogFolder;
};

class RecordingFeedback : public vq::variable::dialog::PageFeedback {
public:
    int postError(vq::variable::dialog::Page*, const vq::qel::WString& text) override
    {
        errors.push_back(QString::fromUtf16(text.data(), qsizetype(text.length())));
        standing[next] = errors.back();
        return next++;
    }
    // The texts of the plain errors posted and not yet removed, in posting order.
    QStringList standingErrors() const
    {
        QStringList texts;
        for (const auto& [id, text] : standing)
            texts << text;
        return texts;
    }
    int postErrorCode(vq::variable::dialog::Page*, int code) override
    {
        posted.push_back(code);
        live.push_back(next);
        return next++;
    }
    int postWarningCode(vq::variable::dialog::Page*, int) override { return next++; }
    int postWarning(vq::variable::dialog::Page*, const vq::qel::WString&) override { return next++; }
    int postInfo(vq::variable::dialog::Page*, const vq::qel::WString&) override { return next++; }
    void removeMessage(vq::variable::dialog::Page*, int id) override;

    std::vector<int> posted;
    std::vector<int> removed;
    std::vector<int> live;
    QStringList errors;
    std::map<int, QString> standing;
    int next = 0;
};

class TestDialog : public vq::variable::dialog::Tarsivel {
public:
    vq::variable::FeatureRegistry* featureRegistry() override { return registry; }
    vq::variable::ZTHelper* helper() override { return hostHelper; }
    vq::variable::dialog::PageFeedback* feedback() override { return &messages; }
    vq::variable::dialog::EventManager* eventManager() override { return nullptr; }
    int showHelp(const char*, const char*) override { return 0; }

    vq::variable::FeatureRegistry* registry = nullptr;
    vq::variable::ZTHelper* hostHelper = nullptr;
    RecordingFeedback messages;
};

class TestContainer : public vq::variable::dialog::PageContainer {
public:
    TestContainer(vq::variable::dialog::Page* page, vq::variable::dialog::Tarsivel* dialog)
        : heldPage(page), dialogInterface(dialog)
    {
    }
    vq::variable::dialog::Page* page() const override { return heldPage; }
    vq::variable::dialog::Tarsivel* dialog() const override { return dialogInterface; }

private:
    vq::variable::dialog::Page* heldPage;
    vq::variable::dialog::Tarsivel* dialogInterface;
};

// Answers every prompt from queues and remembers it.
class Prompts {
public:
    Prompts();
    ~Prompts();
    std::deque<QString> files;                      // empty: the file dialog is cancelled
    std::deque<QMessageBox::StandardButton> answers; // empty: the default button
    std::vector<vq::variable::dialog::prompt::FileRequest> fileRequests;
    std::vector<vq::variable::dialog::prompt::MessageRequest> messages;
};

// Writes a control file below the folder (sub-folders made as needed).
void writeFile(const QString& path, const QByteArray& text);

// The stand-in host's runtime test API, loaded once.
struct Runtime {
    static int64_t liveVariants();
    static int64_t livePaths();
    static int64_t livePtrs();
    static int64_t badFrees();
    static int64_t cinterfaceOpen();
    static QString cinterfaceLog();
    static void clearCInterfaceLog();
    static uint32_t hostSetting(uint32_t id);
    static void setHostSetting(uint32_t id, uint32_t value);
    static void failNext(const char* function, int32_t code);
};

// The model of the tests: features with validators, mappings, configurations.
std::unique_ptr<tsvhost::HostModel> loadModel();

// A type of the runtime from its JSON form; destroyed by the caller.
ZtVariant* makeType(const char* json);

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the page over the type folder (made below the temporary folder
    // unless `withTypes` is false) and attaches it.
    void attachPage(bool withTypes = true);
    // Loads the model's configuration into the page.
    void loadPage(const QString& configurationId = QStringLiteral("main"));
    QString typesFolder() const { return temp.path() + QStringLiteral("/res/dialog/variable/types"); }
    // Row texts of the data-type list.
    QStringList rowTexts() const;
    int rowOf(const QString& text) const;
    GeneralTypesTestAccess access() const { return GeneralTypesTestAccess(page.get()); }
    void writeSampleTypes();

    QTemporaryDir temp;
    std::unique_ptr<tsvhost::HostModel> model;
    Helper2 helper;
    PlainHelper plainHelper;
    TestDialog dialog;
    std::unique_ptr<Prompts> prompts;
    RefPointer<GeneralPage> page;
    std::unique_ptr<TestContainer> container;
    std::vector<RefPointer<Configuration>> sources;
    int64_t variantsAtStart = 0;
    int64_t pathsAtStart = 0;
    int64_t ptrsAtStart = 0;
};

} // namespace generaltypes_test
