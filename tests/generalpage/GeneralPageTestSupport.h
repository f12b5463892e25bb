#pragma once
// The General page under test: the stand-in host's registry, configurations
// and helper, a dialog of the tests' own with a recording feedback, and a
// container that holds the page as a page pane's container does.
#include "objects/ConfigurationImpl.h"
#include "objects/HostHelper.h"
#include "objects/HostState.h"
#include "objects/ObjectModel.h"
#include "objects/Registry.h"
#include "variable/HostDialogServices.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/dialog/GeneralPage.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/Tarsivel.h"
#include "vq/qel/RefPointer.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vq {
namespace variable {
namespace dialog {

// The page's private state, for the tests.
class GeneralPageTestAccess {
public:
    explicit GeneralPageTestAccess(GeneralPage* page) : p(page) {}
    QLineEdit* nameEdit() const { return p->nameEdit; }
    QComboBox* varTypeCombo() const { return p->varTypeCombo; }
    QStandardItemModel* varTypeModel() const { return p->varTypeModel; }
    QComboBox* dataTypeCombo() const { return p->dataTypeCombo; }
    QStackedWidget* imageStack() const { return p->imageStack; }
    QStackedWidget* checkBoxStack() const { return p->checkBoxStack; }
    QStackedWidget* varTypePaneStack() const { return p->varTypePaneStack; }
    QPushButton* fixedPointButton() const { return p->fixedPointButton; }
    const std::vector<VariableMapping*>& mappings() const { return p->variableTypes.all; }
    const std::vector<MappingUI*>& mappingUIs() const { return p->mappingUIs; }
    vq::qel::uint64 mappingCount() const { return p->variableTypes.mappingCount; }
    vq::qel::int64& currentMapping() const { return p->variableTypes.currentMapping; }
    vq::qel::int32& currentVarTypeRow() const { return p->currentVarTypeRow; }
    vq::qel::uint64 mask() const { return p->variableTypes.compatibleMappingMask; }
    std::vector<bool>& compatible() const { return p->variableTypes.compatibleMappings; }
    vq::qel::int32& nameMessageId() const { return p->nameMessageId; }
    vq::qel::int32& dataTypeMessageId() const { return p->dataTypeMessageId; }
    Configuration* workingCopy() const { return p->workingCopy.get(); }
    HostItem* hostItem() const { return p->hostItem; }

    void updateVariableTypes(Configuration* c) { p->updateVariableTypes(c); }
    int selectMappingForRow(int row) { return p->selectMappingForRow(row); }
    void varTypeChanged(int row) { p->varTypeChanged(row); }
    bool changeVariableType(AttributeGroup* g, VariableType* t) { return p->changeVariableType(g, t); }
    void nameChanged(const QString& text) { p->nameChanged(text); }
    void dataTypeImageChanged(int index) { p->dataTypeImageChanged(index); }

private:
    GeneralPage* p;
};

} // namespace dialog
} // namespace variable
} // namespace vq

namespace gp_test {

using vq::qel::RefPointer;
using vq::variable::Configuration;
using vq::variable::dialog::GeneralPage;
using vq::variable::dialog::GeneralPageTestAccess;
using vq::variable::dialog::Page;

// Records every post and removal; ids count up from 0.
class RecordingFeedback : public vq::variable::dialog::PageFeedback {
public:
    int postError(Page* page, const vq::qel::WString& text) override
    {
        errorTexts << QString::fromUtf16(text.data(), qsizetype(text.length()));
        return record(page, "error", 0);
    }
    int postErrorCode(Page* page, int code) override { return record(page, "code", code); }
    int postWarningCode(Page* page, int code) override { return record(page, "warning", code); }
    int postWarning(Page* page, const vq::qel::WString&) override { return record(page, "warning", 0); }
    int postInfo(Page* page, const vq::qel::WString&) override { return record(page, "info", 0); }
    void removeMessage(Page* page, int id) override;

    // "post 8bbb0023 -> 0", "remove 0", with the page checked against `expected`.
    QStringList journal;
    // Codes for which the host has no text: nothing is posted, -1 comes back.
    std::vector<int> textless;
    // Texts of the plain errors posted, in order.
    QStringList errorTexts;
    Page* expected = nullptr;
    int foreignPages = 0;
    int nextId = 0;
    // Codes posted, in order.
    std::vector<int> codes() const { return posted; }

private:
    int record(Page* page, const char* kind, int code);
    std::vector<int> posted;
};

class TestDialog : public vq::variable::dialog::Tarsivel {
public:
    vq::variable::FeatureRegistry* featureRegistry() override { return registry; }
    vq::variable::ZTHelper* helper() override { return hostHelper; }
    vq::variable::dialog::PageFeedback* feedback() override { return &messages; }
    vq::variable::dialog::EventManager* eventManager() override { return nullptr; }
    int showHelp(const char* topic, const char* helpFile) override
    {
        helpRequests.emplace_back(topic, helpFile);
        return helpResult;
    }

    vq::variable::FeatureRegistry* registry = nullptr;
    vq::variable::ZTHelper* hostHelper = nullptr;
    RecordingFeedback messages;
    std::vector<std::pair<std::string, std::string>> helpRequests;
    int helpResult = 0;
};

// Holds one reference to its page and gives it back before its widgets go,
// as a page pane's container does.
class TestContainer : public vq::variable::dialog::PageContainer {
public:
    TestContainer(Page* page, vq::variable::dialog::Tarsivel* dialog);
    ~TestContainer() override;
    Page* page() const override { return held.get(); }
    vq::variable::dialog::Tarsivel* dialog() const override { return dialogInterface; }
    void dropPage() { held.reset(); }

private:
    RefPointer<Page> held;
    vq::variable::dialog::Tarsivel* dialogInterface;
};

// Dialog services that make no dialog: the application object of the tests
// holds the registry and the helper only.
class NoDialogServices : public vq::variable::HostDialogServices {
public:
    win::HRESULT QueryInterface(win::REFIID, void** object) override;
    win::ULONG AddRef() override { return 1; }
    win::ULONG Release() override { return 1; }
    win::HRESULT createDialog(vq::variable::DialogFactory, QDialog**) override { return 0; }
    win::HRESULT loadTranslation(const vq::qel::WChar*, int) override { return 0; }
    win::HRESULT getHelpSubfolder(vq::qel::WChar** name) override
    {
        if (name)
            *name = nullptr;
        return 0;
    }
};

class GeneralPageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The stand-in registry, built by each test.
    tsvhost::FeatureRegistryImpl& reg() { return *registry; }
    tsvhost::FeatureImpl* feature(const QString& name, const QString& key = QString());
    tsvhost::ContextImpl* context(const QString& name);
    tsvhost::AttributeGroupImpl* group(const QString& name, const QStringList& contexts,
                                       const QStringList& required = {}, const QStringList& allowed = {},
                                       const QStringList& oneOf = {});
    tsvhost::VariableTypeImpl* type(const QString& key, const QString& display, const QStringList& contexts);
    tsvhost::MappingImpl* mapping(int id, tsvhost::AttributeGroupImpl* g, tsvhost::VariableTypeImpl* t,
                                  const QStringList& features = {}, bool fixed = false);
    // A feature's validator of the newer kind.
    void validate(const QString& featureName, tsvhost::ValidatorRule rule);
    tsvhost::SupportedAttributeImpl* attribute(const QString& featureName, bool defaultValue, bool withAccessor,
                                               bool editable = true);

    // A source configuration held by the fixture.
    tsvhost::ConfigurationImpl* configuration(tsvhost::AttributeGroupImpl* g, tsvhost::VariableTypeImpl* t,
                                              const QString& contextName, const QStringList& features = {},
                                              const char* dataTypeJson = "\"double\"");

    // The page attached to a container of the tests; the container holds it.
    GeneralPage* attachPage();
    GeneralPageTestAccess access() const { return GeneralPageTestAccess(page); }
    // Row texts with their enabled states: "Text" or "(Text)" for a disabled row.
    QStringList rows() const;
    // The configuration's own log entries of one operation.
    QStringList logged(const QString& operation) const;

    std::shared_ptr<tsvhost::HostState> state;
    std::unique_ptr<tsvhost::FeatureRegistryImpl> registry;
    tsvhost::HostHelper* helper = nullptr;
    NoDialogServices services;
    std::unique_ptr<vq::variable::dialog::DialogApplication> application;
    TestDialog dialog;
    TestContainer* container = nullptr;
    GeneralPage* page = nullptr;
    std::vector<RefPointer<Configuration>> configurations;
    // Message boxes shown, as "title|text".
    QStringList boxes;
};

} // namespace gp_test
