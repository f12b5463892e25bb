/*
 * Builds and drives the dialog's general page: a name field, a variable-type combo fed from the
 * feature registry's mappings, stacks for each mapping's check boxes and panes, and a data-type
 * combo with a picture and a fixed-point button. attach must come first: it builds the widgets and
 * records the container through which the dialog, its feedback and its registry are reached. load
 * takes a fresh working copy of the configuration and fills the controls. save commits that copy,
 * the name and the data type into the target, then the attribute interfaces, and drops the copy.
 * Changes that fail part-way are posted as held errors until the same control succeeds or the page
 * loads again.
 */
#include "variable/dialog/GeneralPage.h"

#include "hostlink/HostFunctions.h"
#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/HostNameLockService.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/dialog/Exceptions.h"
#include "variable/dialog/HostError.h"
#include "variable/dialog/HostMemory.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/Tarsivel.h"
#include "variable/dialog/TarsivelImpl.h"
#include "variable/dialog/CachedSizeComboBox.h"
#include "variable/dialog/IdlePages.h"
#include "variable/dialog/TypeImagePages.h"
#include "vq/qel/zt/HostItem.h"
#include "vq/qel/zt/HostService.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vq {
namespace variable {
namespace dialog {

using vq::qel::DLLVector;
using vq::qel::int32;
using vq::qel::int64;
using vq::qel::uint64;
using vq::qel::WString;

namespace {

// Host error codes that the name check posts.
constexpr int kNameEmpty = static_cast<int>(0x8BBB0023u);
constexpr int kNameTooLong = static_cast<int>(0x8BBB0038u);
constexpr int kNameInvalid = static_cast<int>(0x8BBB0037u);
// Counted in UTF-16 code units of the QString, not in narrow bytes.
constexpr int kMaxNameLength = 255;

// The narrow form in which the name is checked and stored.
vq::qel::String ansiString(const QString& text)
{
    // The bytes go in by range, so the String's length is the converted byte count.
    const QByteArray bytes = toAnsi(text);
    return vq::qel::String(bytes.constData(), bytes.constData() + bytes.size());
}

} // namespace

GeneralPage::GeneralPage()
    : QObject(nullptr)
{
}

// Each member is freed before the objects it may refer to. The host item pointer is cleared before
// Release so it never points at a released item.
GeneralPage::~GeneralPage()
{
    dataTypes.destroyEntries();
    destroyMappingUIs();
    mappingUIs.clear();
    variableTypes.clear();
    if (defaultFixedPointType) {
        vq::qel::zt::host::ZtVariantDestroy(defaultFixedPointType);
        defaultFixedPointType = nullptr;
    }
    workingCopy.reset();
    if (hostItem) {
        HostItem* item = hostItem;
        hostItem = nullptr;
        item->Release();
    }
}

const WString& GeneralPage::name() const
{
    // Built once and shared by every page; the reference stays valid after the call.
    static const WString pageName(u"Variable");
    return pageName;
}

const DLLVector<WString>& GeneralPage::requiredFeatures() const
{
    static const DLLVector<WString> features = [] {
        DLLVector<WString> list;
        list.push_back(WString(u"Global"));
        list.push_back(WString(u"Industrial"));
        list.push_back(WString(u"Network"));
        return list;
    }();
    return features;
}

const DLLVector<WString>& GeneralPage::pageFeatures() const
{
    return requiredFeatures();
}

Tarsivel* GeneralPage::tarsivel() const
{
    return container ? container->dialog() : nullptr;
}

// The application's registry wins; otherwise the dialog's; null when neither exists.
FeatureRegistry* GeneralPage::registry() const
{
    if (g_application && g_application->featureRegistry)
        return g_application->featureRegistry;
    Tarsivel* dialog = tarsivel();
    return dialog ? dialog->featureRegistry() : nullptr;
}

ZTHelper* GeneralPage::hostHelper() const
{
    if (g_application && g_application->helper)
        return g_application->helper.get();
    Tarsivel* dialog = tarsivel();
    return dialog ? dialog->helper() : nullptr;
}

// With an application, the application shows the error itself. Otherwise the helper's text is
// fetched, freed by the guard when the box closes, and shown with the code in decimal.
void GeneralPage::showHostError(int32 code)
{
    if (g_application) {
        g_application->showHostError(code);
        return;
    }
    char* text = nullptr;
    if (ZTHelper* helper = hostHelper())
        helper->getErrorText(code, &text);
    HostPtrGuard guard(text);
    prompt::critical(nullptr, QObject::tr("Error"),
                     QObject::tr("Zantrel error code %1: %2")
                         .arg(code, 0, 10, QLatin1Char(' '))
                         .arg(fromAnsi(text), 0, QLatin1Char(' ')));
}

// Returns -1 when there is no feedback. When the host has no text for the code, the code is
// written as eight uppercase hex digits, so 0x23 appears as "0x00000023".
int GeneralPage::postHostError(int code)
{
    Tarsivel* dialog = tarsivel();
    PageFeedback* feedback = dialog ? dialog->feedback() : nullptr;
    if (!feedback)
        return -1;
    const int id = feedback->postErrorCode(this, code);
    if (id >= 0)
        return id;
    // Without a text the error would go unmarked and OK stay enabled.
    const QString number =
        QString::number(static_cast<unsigned>(code), 16).toUpper().rightJustified(8, QLatin1Char('0'));
    return feedback->postError(this, toWide(QObject::tr("Zantrel error code 0x%1").arg(number)));
}

// The label and the combo are children of the column's widget. Spacing 0 keeps the caption against
// its combo.
QVBoxLayout* GeneralPage::createLabeledComboBox(QBoxLayout* column, const QString& caption, QComboBox** out)
{
    QWidget* owner = column->parentWidget();
    auto* layout = new QVBoxLayout;
    column->addLayout(layout);
    layout->setSpacing(0);
    layout->addWidget(new QLabel(caption, owner), 0);
    auto* combo = new CachedSizeComboBox(owner);
    layout->addWidget(combo, 0);
    *out = combo;
    return layout;
}

void GeneralPage::attach(PageContainer* target)
{
    container = target;

    // Every layout joins its parent as soon as it is made, and every widget is
    // made with its parent: a failure part-way leaves nothing without an owner.
    auto* containerLayout = new QVBoxLayout(target);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setAlignment(Qt::AlignTop);
    auto* groupBox = new QGroupBox(target);
    groupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    containerLayout->addWidget(groupBox, 0, Qt::AlignTop);
    varTypePaneStack = new QStackedWidget(target);
    // Each stack gets the same idle treatment for its hidden pages.
    keepHiddenPagesIdle(varTypePaneStack);
    containerLayout->addWidget(varTypePaneStack, 1);

    auto* outer = new QVBoxLayout(groupBox);
    outer->setAlignment(Qt::AlignTop);

    auto* nameBlock = new QVBoxLayout;
    outer->addLayout(nameBlock);
    nameBlock->setSpacing(0);
    nameBlock->addWidget(new QLabel(tr("Name"), groupBox));
    nameEdit = new QLineEdit(groupBox);
    nameBlock->addWidget(nameEdit);

    auto* row = new QHBoxLayout;
    outer->addLayout(row);

    auto* varTypeColumn = new QVBoxLayout;
    row->addLayout(varTypeColumn, 0);
    varTypeColumn->setSpacing(0);
    varTypeColumn->setAlignment(Qt::AlignTop);
    createLabeledComboBox(varTypeColumn, tr("Variable Type"), &varTypeCombo);
    checkBoxStack = new QStackedWidget(groupBox);
    keepHiddenPagesIdle(checkBoxStack);
    varTypeColumn->addWidget(checkBoxStack);

    auto* dataTypeColumn = new QVBoxLayout;
    row->addLayout(dataTypeColumn, 1);
    createLabeledComboBox(dataTypeColumn, tr("Data Type"), &dataTypeCombo);
    // The model is parented to its combo, which owns it.
    dataTypeModel = new QStandardItemModel(dataTypeCombo);
    dataTypeCombo->setModel(dataTypeModel);
    dataTypes.setRows(dataTypeModel);
    imageStack = new QStackedWidget(groupBox);
    keepHiddenPagesIdle(imageStack);
    // Index 0 of the picture stack is an empty view, added before the picture pages exist.
    imageStack->addWidget(new QGraphicsView);
    imagePages = std::make_unique<TypeImagePages>(imageStack);
    loadDataTypes();
    imageStack->setMaximumHeight(100);
    dataTypeColumn->addWidget(imageStack);
    fixedPointButton = new QPushButton(QObject::tr("Configure Fixed Point..."), groupBox);
    fixedPointButton->hide();
    dataTypeColumn->addWidget(fixedPointButton);
    dataTypeColumn->setSpacing(0);
    dataTypeColumn->setAlignment(Qt::AlignTop);

    // Every mapping of the registry, sorted by variable-type key; equal keys
    // lie next to each other and form one row.
    {
        // With no dialog or registry nothing is found, and the variable-type combo stays empty.
        DLLVector<VariableMapping*> found;
        if (Tarsivel* dialog = tarsivel())
            if (FeatureRegistry* featureRegistry = dialog->featureRegistry())
                featureRegistry->findMappings(&found, nullptr, nullptr, nullptr);
        variableTypes.assign(found);
    }
    const std::vector<VariableMapping*>& mappings = variableTypes.mappings();
    const uint64 mappingCount = variableTypes.count();
    // One slot per mapping, null until that mapping's interface is built.
    mappingUIs.assign(mappingCount, nullptr);

    varTypeModel = new QStandardItemModel(varTypeCombo);
    varTypeCombo->setModel(varTypeModel);
    variableTypes.setRows(varTypeModel);
    // One combo row per run of equal keys. Each row stores the index of its first mapping and
    // starts disabled, and i jumps to the end of the run; keys A, A, B give rows holding 0 and 2.
    // The unique_ptr frees the item if anything throws before the model takes it.
    for (uint64 i = 0; i < mappingCount;) {
        VariableType* type = mappings[i]->getVariableType();
        const QByteArray display = fromWide(type->getDisplayName()).toUtf8();
        std::unique_ptr<QStandardItem> item(new QStandardItem(QObject::tr(display.constData())));
        item->setEnabled(false);
        item->setData(QVariant::fromValue<qulonglong>(i), kRowDataRole);
        varTypeModel->appendRow(item.get());
        item.release();
        i = variableTypes.sameKeyEnd(i);
    }

    // Connected only after the lists are filled, so building the combos does not run the slots.
    connect(varTypeCombo, &QComboBox::currentIndexChanged, this, &GeneralPage::varTypeChanged);
    connect(dataTypeCombo, &QComboBox::currentIndexChanged, this,
            qOverload<int>(&GeneralPage::dataTypeChanged));
    connect(imageStack, &QStackedWidget::currentChanged, this, &GeneralPage::dataTypeImageChanged);
    connect(nameEdit, &QLineEdit::textEdited, this, &GeneralPage::nameChanged);
    connect(fixedPointButton, &QPushButton::clicked, this, &GeneralPage::configureFXP);
}

// Scrolls the newly shown picture back to its top-left corner; pages that are not graphics views
// are left alone.
void GeneralPage::dataTypeImageChanged(int index)
{
    try {
        auto* view = qobject_cast<QGraphicsView*>(imageStack ? imageStack->widget(index) : nullptr);
        if (!view)
            return;
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
    } catch (const std::exception& e) {
        // Only the picture's scroll position is at stake: told, nothing held.
        tellFailure(e.what());
    } catch (...) {
        tellFailure("Unexpected error.");
    }
}

void GeneralPage::load(Configuration* configuration)
{
    // Without a container, attach has not run and the widgets do not exist.
    if (!configuration || !container)
        return;
    PageFeedback* feedback = tarsivel() ? tarsivel()->feedback() : nullptr;
    // Messages posted for the previous configuration are removed and their ids reset, so a later
    // check never removes a message it does not own.
    if (dataTypeMessageId >= 0) {
        if (feedback)
            feedback->removeMessage(this, dataTypeMessageId);
        dataTypeMessageId = -1;
    }
    if (nameMessageId >= 0) {
        if (feedback)
            feedback->removeMessage(this, nameMessageId);
        nameMessageId = -1;
    }
    clearHolds();

    if (hostItem) {
        HostItem* item = hostItem;
        hostItem = nullptr;
        item->Release();
    }
    // The host item is taken before the name lock is asked of it below.
    configuration->getHostItem(&hostItem);

    takeWorkingCopyOf(configuration);

    nameEdit->setText(fromAnsi(configuration->getName().c_str()));

    bool nameLocked = false;
    if (hostItem) {
        void* service = nullptr;
        vq::qel::zt::findServiceUp(vq::variable::IID_HostNameLockService, hostItem, &service);
        if (service) {
            auto* lock = static_cast<HostNameLockService*>(service);
            nameLocked = lock->isNameLocked() != 0;
            lock->Release();
        }
    }

    const bool readOnly = configuration->isReadOnly();
    // The working copy must exist here; the variable-type list is judged against it.
    updateVariableTypes(workingCopy.get());
    showMappingUI(-1);
    updateDataTypes();

    // Enabling comes last. A name locked by the host's service stays disabled even when the
    // configuration is writable.
    nameEdit->setEnabled(!readOnly && !nameLocked);
    dataTypeCombo->setEnabled(!readOnly);
    varTypeCombo->setEnabled(!readOnly);
    checkBoxStack->setEnabled(!readOnly);
    varTypePaneStack->setEnabled(!readOnly);
}

void GeneralPage::takeWorkingCopyOf(Configuration* configuration)
{
    Configuration* copy = nullptr;
    configuration->createWorkingCopy(&copy);
    // A null copy is first checked for a host refusal to throw; only otherwise is the
    // configuration called invalid.
    workingCopy.attach(copy);
    // Without a copy of its own the page could show nothing of the
    // configuration and save only the name: it refuses instead.
    if (!workingCopy) {
        throwIfRefused(configuration);
        throw exception::InvalidConfiguration();
    }
}

// The enabled flag is ignored.
void GeneralPage::save(Configuration* target, bool)
{
    if (!target)
        return;
    // Without a copy of its own (its last save went through, but the dialog
    // stayed open) the page goes on from what that save left in the target.
    if (!workingCopy)
        takeWorkingCopyOf(target);
    // Every write is checked as it is made: a refusal holds the save (and
    // OK), the page keeping its own copy for the next try.
    const vq::qel::RefPointer<Configuration> own = workingCopy;
    // `own` keeps the page's copy alive while workingCopy is pointed at the target below. The
    // commit is skipped when the copy is the target itself.
    if (own.get() != target) {
        target->commit(own.get());
        throwIfRefused(target);
    }
    // A name that the code page cannot hold would be stored altered.
    if (nameEdit && fitsAnsi(nameEdit->text())) {
        // A name that does not fit the code page is not written, and the target keeps its old
        // name.
        target->setName(ansiString(nameEdit->text()));
        throwIfRefused(target);
    }
    if (dataTypeCombo) {
        // A current row without a type, such as no selection, leaves the target's data type
        // unchanged.
        if (ZtVariant* type = dataTypes.dataType(dataTypeCombo->currentIndex())) {
            target->setDataType(type);
            throwIfRefused(target);
        }
    }

    // The attribute interfaces save into whatever workingCopy points at, so here they write
    // straight into the target. The copy is dropped afterwards, and the next save or load takes a
    // fresh one.
    workingCopy = target;
    try {
        saveAttributeUIs();
    } catch (...) {
        // The dialog stays on the page: the page goes on editing its own
        // copy, never the dialog's working copy directly; the next save
        // writes every attribute again.
        workingCopy = own;
        throw;
    }
    workingCopy.reset();
}

// A control keeps at most one hold. Room for a new hold is reserved before anything is posted;
// after the reserve, held is taken again because the old end iterator is no longer valid. With a
// posted id the new message replaces the old one, which is removed only after the hold records the
// new id. If there is no feedback or the post fails, the box is shown, unless the run has ended.
void GeneralPage::reportFailure(Control failed, const char* what) noexcept
{
    try {
        Tarsivel* dialog = tarsivel();
        PageFeedback* feedback = dialog ? dialog->feedback() : nullptr;
        const QString text = QObject::tr("The change could not be completed: %1").arg(failureText(what));
        auto held = std::find_if(heldFailures.begin(), heldFailures.end(),
                                 [&](const HeldFailure& h) { return h.control == failed; });
        if (held == heldFailures.end()) {
            // Room first: a message posted is always one the page can take back.
            heldFailures.reserve(heldFailures.size() + 1);
            held = heldFailures.end();
        }
        const int id = feedback ? feedback->postError(this, toWide(text)) : -1;
        if (id >= 0) {
            if (held == heldFailures.end()) {
                heldFailures.push_back(HeldFailure{failed, id});
                return;
            }
            // The new message stands in for the old one, which goes.
            const int replaced = held->messageId;
            held->messageId = id;
            feedback->removeMessage(this, replaced);
            return;
        }
        if (!runEnded())
            prompt::critical(container, QObject::tr("Error"), text);
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

// Shown as a box only, and only while the run lasts.
void GeneralPage::tellFailure(const char* what) noexcept
{
    try {
        if (!runEnded())
            prompt::critical(container, QObject::tr("Error"), failureText(what));
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

// Does nothing for a control without a hold. The hold is erased only after removing its message
// has gone through.
void GeneralPage::liftHold(Control done) noexcept
{
    const auto held = std::find_if(heldFailures.begin(), heldFailures.end(),
                                   [&](const HeldFailure& h) { return h.control == done; });
    if (held == heldFailures.end())
        return;
    try {
        Tarsivel* dialog = tarsivel();
        if (PageFeedback* feedback = dialog ? dialog->feedback() : nullptr)
            feedback->removeMessage(this, held->messageId);
        heldFailures.erase(held);
    } catch (...) {
        // The message stays, and with it the hold, until a later change or load.
    }
}

// Holds are dropped even without feedback to remove their messages from.
void GeneralPage::clearHolds()
{
    Tarsivel* dialog = tarsivel();
    PageFeedback* feedback = dialog ? dialog->feedback() : nullptr;
    while (!heldFailures.empty()) {
        if (feedback)
            feedback->removeMessage(this, heldFailures.back().messageId);
        heldFailures.pop_back();
    }
}

bool GeneralPage::runEnded() const
{
    return dialog::runEnded(tarsivel());
}

// A runtime host has its own help page and file. True when showHelp returns 0.
bool GeneralPage::showHelp()
{
    Tarsivel* dialog = tarsivel();
    if (!dialog)
        return false;
    ZTHelper* helper = hostHelper();
    if (helper && helper->isRuntimeHost())
        return dialog->showHelp("dq_variable_page.html", "tremsk.chm") == 0;
    return dialog->showHelp("variable_page.html", "ztdialog.chm") == 0;
}

// The old message goes first. The checks run in order and the first failure posts: empty, over 255
// units, characters the code page cannot hold, then the character rules. A 300-character name
// posts only the too-long error. Without feedback the check returns early yet still counts as gone
// through, so any hold is lifted.
void GeneralPage::nameChanged(QString newName)
{
    // A check that stops part-way may have taken the name's message away
    // without judging the new name: it holds OK until a check goes through.
    const bool checked = guarded(pageControl(Control::Name), [&] {
        PageFeedback* feedback = tarsivel() ? tarsivel()->feedback() : nullptr;
        if (!feedback)
            return;
        if (nameMessageId >= 0) {
            feedback->removeMessage(this, nameMessageId);
            nameMessageId = -1;
        }
        if (newName.isEmpty())
            nameMessageId = postHostError(kNameEmpty);
        else if (newName.size() > kMaxNameLength)
            nameMessageId = postHostError(kNameTooLong);
        else if (!fitsAnsi(newName))
            nameMessageId = feedback->postError(
                this, toWide(QObject::tr("The name contains characters that cannot be stored "
                                         "in the system code page.")));
        else if (!isValidNameText(ansiString(newName)))
            nameMessageId = postHostError(kNameInvalid);
    });
    if (checked)
        liftHold(pageControl(Control::Name));
}

} // namespace dialog
} // namespace variable
} // namespace vq
