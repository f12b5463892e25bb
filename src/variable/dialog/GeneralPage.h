#pragma once
// Page 0 of the dialog: the variable's name, its variable type (one of the
// registry's variable mappings, with that mapping's attribute check boxes and
// configuration panes) and its data type.
#include "variable/HostTypes.h"
#include "variable/dialog/DataTypeList.h"
#include "variable/dialog/QtPage.h"
#include "variable/dialog/TypeImageCache.h"
#include "variable/dialog/VariableTypeList.h"
#include "vq/qel/DLLVector.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/String.h"
#include "vq/qel/Types.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

class QBoxLayout;
class QComboBox;
class QDir;
class QLineEdit;
class QPixmap;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QVBoxLayout;

// The page's meta-object cast answers this name with the page interface.
Q_DECLARE_INTERFACE(vq::variable::dialog::QtPage, "qel::RefCountedImplementation<QtPage>")

namespace vq {
namespace variable {

// The character rules of a variable name. The narrow form is widened with the
// process code page first. The range form expects a non-empty range.
bool isValidNameText(const vq::qel::String& name);
bool isValidNameText(const vq::qel::WChar* first, const vq::qel::WChar* last);

namespace dialog {

class AttribUI;
class Tarsivel;
struct DataTypeEntry;
struct MappingUI;
class TypeImagePages;

// Writes the default of the attribute and of its descendants (children first)
// through their value accessors, each key at most once per visited list.
void applyAttributeDefaults(const VariableMappingSupportedAttribute* attribute,
                            Configuration* configuration,
                            vq::qel::DLLVector<const VariableMappingSupportedAttribute*>* visited);

// True when some descendant of attribute (not attribute itself) has the key of other.
bool attributeContains(const VariableMappingSupportedAttribute* attribute,
                       const VariableMappingSupportedAttribute* other);

// The order in which the user interfaces of these attributes are saved: each
// after the first interfaces whose keys its attribute lists as children,
// otherwise in list order; every index once, also when the children form a cycle.
std::vector<vq::qel::uint32> attributeSaveOrder(
    const std::vector<const VariableMappingSupportedAttribute*>& attributes);

class GeneralPage
    : public QObject
    , public vq::qel::RefCountedImplementation<QtPage, vq::qel::RefCountedThreadSafePolicy> {
    Q_OBJECT
    Q_INTERFACES(vq::variable::dialog::QtPage)
public:
    GeneralPage();

    const vq::qel::WString& name() const override;
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override;
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override;
    void load(Configuration* configuration) override;
    void save(Configuration* target, bool enabled) override;
    bool hasHelp() const override { return true; }
    bool showHelp() override;
    bool enabledWhenReadOnly() const override { return true; }
    void attach(PageContainer* container) override;

signals:
    void dataTypeChanged(const vq::variable::Configuration* conf);
    void variableTypeChanged(const vq::variable::Configuration* conf);

private slots:
    void dataTypeChanged(int row);
    void dataTypeImageChanged(int index);
    void varTypeChanged(int row);
    void attribUIStateChanged(bool on);
    void attributeChanged(vq::variable::dialog::Page* page,
                          const vq::variable::VariableMappingSupportedAttribute* sa);
    void nameChanged(QString newName);
    void configureFXP(bool);

protected:
    ~GeneralPage() override;

private:
    // Construction and layout.
    // The labelled combo box, as a layout of its own at the end of `column`.
    QVBoxLayout* createLabeledComboBox(QBoxLayout* column, const QString& caption, QComboBox** out);
    // The registry and host helper of the application, else of the dialog.
    FeatureRegistry* registry() const;
    ZTHelper* hostHelper() const;
    Tarsivel* tarsivel() const;
    // The box "Zantrel error code %1: %2".
    void showHostError(vq::qel::int32 code);
    // Posts the host's text for the code under this page, or a text naming
    // the code when the host has none; the message id, -1 when none.
    int postHostError(int code);
    // A control of the page whose change can fail part-way: the name, the
    // variable type, the data type (its custom-control choice included), the
    // fixed point, or one attribute.
    struct Control {
        enum Kind { Name, VariableType, DataType, FixedPoint, Attribute };
        Kind kind;
        const VariableMappingSupportedAttribute* attribute;
        bool operator==(const Control& other) const
        {
            return kind == other.kind && attribute == other.attribute;
        }
    };
    static Control pageControl(Control::Kind kind) { return Control{kind, nullptr}; }
    static Control attributeControl(const VariableMappingSupportedAttribute* attribute)
    {
        return Control{Control::Attribute, attribute};
    }
    // A change of the control that failed part-way, told on the page: its
    // error holds OK, so that no save commits the page without the change,
    // until a later change of the same control goes through or the next
    // load. A control holds one message: a second failure replaces the
    // first. Without a page to tell it on, the box. Never throws (it stands
    // where a slot must end).
    void reportFailure(Control failed, const char* what) noexcept;
    // A failure that changed nothing: the box, never a hold. Never throws.
    void tellFailure(const char* what) noexcept;
    // A change of the control went through: what its earlier failure held goes.
    void liftHold(Control done) noexcept;
    // Removes the message of every held failure.
    void clearHolds();
    // Runs a slot's work for the control: true when it went through, else
    // the failure has been reported.
    template <class F>
    bool guarded(Control of, F&& work) noexcept;
    // The dialog's run has ended (or been told its ending): a late choice is
    // dropped, and nothing is asked of the user.
    bool runEnded() const;

    // Variable-type list and mapping compatibility.
    void updateVariableTypes(Configuration* workingCopy);

    // Choosing and changing the variable type.
    int selectMappingForRow(int row);
    bool changeVariableType(AttributeGroup* group, VariableType* type);
    void showVarTypeRow(int row);

    // Load and save: a new working copy of the configuration for the page,
    // or the host's refusal thrown.
    void takeWorkingCopyOf(Configuration* configuration);
    // Load and save: the current mapping's attribute user interfaces, in
    // dependency order, into the working copy.
    void saveAttributeUIs();

    // Attribute user interfaces.
    MappingUI* buildAttributeUI(VariableMapping* mapping, QStackedWidget* checkBoxes,
                                QStackedWidget* panes, Tarsivel* dialog);
    void showMappingUI(vq::qel::int64 previous);
    // Frees every MappingUI record and its bindings (the destructor's part).
    void destroyMappingUIs() noexcept;

    // Data-type list, selection and fixed point.
    void loadDataTypes();
    void scanTypeFolder(QDir& folder);
    int addCustomControlType(const vq::qel::String& path, bool check, bool* ok);
    int makeTypeImageAndName(ZtVariant* type, vq::qel::String* name, QPixmap* pixmap, SharedPixels* pixels);
    void makeTypeImage(ZtVariant* type, QPixmap* pixmap, SharedPixels* pixels);
    void makeTypeName(ZtVariant* type, vq::qel::String* name);
    // With loaded (pointing at type, just loaded from a control file) a new
    // row's entry takes the type and clears *loaded, and the row's picture is
    // asked for when the row is first shown.
    int addDataTypeRow(const vq::qel::String& name, ZtVariant* type, const QPixmap& pixmap,
                       const SharedPixels& pixels, bool check, bool* ok, ZtVariant** loaded = nullptr);
    // Asks the host for the picture of a row made without one.
    void fetchTypeImage(DataTypeEntry& entry);
    int findDataTypeRow(ZtVariant* type);
    void showDataTypeImage(int row);
    // The choice of a row (the slot's work); true when the row's type
    // reached the working copy. Failures pass to the caller.
    bool chooseDataType(int row);
    void updateDataTypes();
    // Leaves the data-type list without a current row.
    void clearDataTypeSelection();
    int backupDefaultFixedPoint();
    int restoreDefaultFixedPoint();
    int replaceFixedPointType(ZtVariant* type);
    // Puts a type accepted in the host program into the working copy and selects its row.
    int takeConfiguredFixedPoint(ZtVariant* type);

    QLineEdit* nameEdit = nullptr;
    QStackedWidget* imageStack = nullptr;
    std::unique_ptr<TypeImagePages> imagePages;
    TypeImageCache typeImages;
    QComboBox* dataTypeCombo = nullptr;
    QStandardItemModel* dataTypeModel = nullptr;
    DataTypeList dataTypes;
    QComboBox* varTypeCombo = nullptr;
    QStandardItemModel* varTypeModel = nullptr;
    QStackedWidget* checkBoxStack = nullptr;
    QStackedWidget* varTypePaneStack = nullptr;
    vq::qel::int32 previousDataTypeRow = -1;
    PageContainer* container = nullptr;
    HostItem* hostItem = nullptr;
    VariableTypeList variableTypes;
    // Parallel to the list's mappings; owned, null until built.
    std::vector<MappingUI*> mappingUIs;
    bool refreshingAttributes = false;
    vq::qel::int32 currentVarTypeRow = -1;
    vq::qel::int32 nameMessageId = -1;
    vq::qel::int32 dataTypeMessageId = -1;
    // The changes that failed part-way, one per control, each with its message.
    struct HeldFailure {
        Control control;
        vq::qel::int32 messageId;
    };
    std::vector<HeldFailure> heldFailures;
    vq::qel::RefPointer<Configuration> workingCopy;
    QPushButton* fixedPointButton = nullptr;
    vq::qel::int32 fixedPointRow = -1;
    ZtVariant* defaultFixedPointType = nullptr;
    vq::qel::String defaultFixedPointName;
    QString customControlFolder;

    friend class GeneralPageTestAccess;
    friend class GeneralTypesTestAccess;
};

template <class F>
bool GeneralPage::guarded(Control of, F&& work) noexcept
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        reportFailure(of, e.what());
    } catch (...) {
        reportFailure(of, "Unexpected error.");
    }
    return false;
}

} // namespace dialog
} // namespace variable
} // namespace vq
