// The General page's attribute user interfaces: building a mapping's check
// boxes and configuration panes, showing them, and the two slots through
// which the panes report changes.
#include "variable/dialog/GeneralPage.h"

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/AnsiText.h"
#include "variable/dialog/AttribConfPage.h"
#include "variable/dialog/AttribConfPagePane.h"
#include "variable/dialog/AttribPageContainer.h"
#include "variable/dialog/AttribUI.h"
#include "variable/dialog/HostError.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/VarTypePane.h"
#include "vq/qel/exception/Exception.h"

#include <QCheckBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace vq {
namespace variable {
namespace dialog {

namespace {

QString enableFeatureText(const VariableMappingSupportedAttribute* attribute)
{
    Feature* feature = attribute->getFeature();
    const QString name = feature ? fromWide(feature->getName()) : QString();
    const QString filled = QString::fromLatin1("Enable %1").arg(name, 0, QLatin1Char(' '));
    return QObject::tr(filled.toUtf8().constData());
}

// Clears the flag also when a refresh throws.
class RefreshingFlag {
public:
    explicit RefreshingFlag(bool& refreshing) : flag(refreshing) { flag = true; }
    ~RefreshingFlag() { flag = false; }

private:
    bool& flag;
};

} // namespace

namespace {

// A mapping's record while it is built: its bindings go with it when the
// build stops part-way.
struct MappingUIGuard {
    std::unique_ptr<MappingUI> record{new MappingUI};
    ~MappingUIGuard()
    {
        if (record)
            qDeleteAll(record->uis);
    }
    void append(AttribUI* ui)
    {
        std::unique_ptr<AttribUI> held(ui);
        record->uis.append(ui);
        held.release();
    }
};

// Takes a widget added to a stack back out again, unless dismissed.
struct StackedWidgetUndo {
    QStackedWidget* stack;
    QWidget* widget = nullptr;
    ~StackedWidgetUndo()
    {
        if (widget) {
            stack->removeWidget(widget);
            delete widget;
        }
    }
};

} // namespace

MappingUI* GeneralPage::buildAttributeUI(VariableMapping* mapping, QStackedWidget* checkBoxes,
                                         QStackedWidget* panes, Tarsivel* dialog)
{
    // Built whole or not at all: a failure takes back what was added so far,
    // and the next showing builds the mapping afresh.
    MappingUIGuard building;
    MappingUI* record = building.record.get();
    std::unique_ptr<QWidget> checkPage(new QWidget);
    auto* checkLayout = new QVBoxLayout(checkPage.get());
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->setSpacing(0);

    QVector<AttribConfPage*> pages;
    QVector<const VariableMappingSupportedAttribute*> pageAttributes;
    for (VariableMappingSupportedAttribute* attribute : mapping->getSupportedAttributes()) {
        if (!attribute)
            continue;
        if (auto* page = dynamic_cast<AttribConfPage*>(attribute->getPage())) {
            pages.append(page);
            pageAttributes.append(attribute);
            continue;
        }
        auto* inner = new QVBoxLayout;
        checkLayout->addLayout(inner);
        inner->setSpacing(0);
        auto* box = new QCheckBox(enableFeatureText(attribute), checkPage.get());
        inner->addWidget(box);
        building.append(new CheckAttribUI(attribute, box));
    }
    checkLayout->addStretch(1);

    StackedWidgetUndo addedPane{panes};
    {
        std::unique_ptr<VarTypePane> made(new VarTypePane(pages, pageAttributes, dialog));
        panes->addWidget(made.get());
        addedPane.widget = made.release();
    }
    auto* varTypePane = static_cast<VarTypePane*>(addedPane.widget);
    if (!varTypePane->pagesAttached) {
        for (int j = 0; j < varTypePane->panes.size(); ++j) {
            auto* pane = static_cast<AttribConfPagePane*>(varTypePane->panes[j]);
            pages[j]->attach(pane->container());
        }
        varTypePane->pagesAttached = true;
    }
    record->paneIndex = panes->count() - 1;

    for (int j = 0; j < pageAttributes.size(); ++j) {
        for (QWidget* widget : varTypePane->panes) {
            auto* pane = static_cast<AttribConfPagePane*>(widget);
            if (pane->container()->page() == static_cast<Page*>(pages[j])) {
                building.append(new ConfPageUI(pageAttributes[j], pane));
                break;
            }
        }
    }

    checkBoxes->addWidget(checkPage.get());
    checkPage.release();
    record->checkBoxPageIndex = checkBoxes->count() - 1;
    addedPane.widget = nullptr;
    return building.record.release();
}

void GeneralPage::showMappingUI(vq::qel::int64 previous)
{
    Configuration* configuration = workingCopy.get();
    if (previous >= 0 && vq::qel::uint64(previous) < mappingUIs.size() && mappingUIs[previous]) {
        for (AttribUI* ui : mappingUIs[previous]->uis) {
            if (ui->kind() == 1 && !static_cast<ConfPageUI*>(ui)->pane()->isPageEnabled())
                continue;
            ui->stateChanged(configuration, false);
        }
    }

    // Without a current mapping there is no record: the attribute area stays empty.
    const vq::qel::int64 current = variableTypes.current();
    if (current < 0 || vq::qel::uint64(current) >= mappingUIs.size()) {
        checkBoxStack->hide();
        varTypePaneStack->hide();
        return;
    }

    MappingUI*& record = mappingUIs[current];
    if (!record) {
        record = buildAttributeUI(variableTypes.mappings()[current], checkBoxStack, varTypePaneStack,
                                  container ? container->dialog() : nullptr);
        for (AttribUI* ui : record->uis) {
            if (ui->kind() != 1)
                continue;
            AttribConfPagePane* pane = static_cast<ConfPageUI*>(ui)->pane();
            connect(pane, &PagePane::pageStateChanged, this, &GeneralPage::attribUIStateChanged);
            connect(pane, &AttribConfPagePane::attributeChanged, this,
                    qOverload<Page*, const VariableMappingSupportedAttribute*>(&GeneralPage::attributeChanged));
        }
    }

    {
        RefreshingFlag refreshing(refreshingAttributes);
        for (AttribUI* ui : record->uis)
            ui->refresh(configuration);
    }

    checkBoxStack->setCurrentIndex(record->checkBoxPageIndex);
    varTypePaneStack->setCurrentIndex(record->paneIndex);
    checkBoxStack->show();
    varTypePaneStack->show();
}

void GeneralPage::destroyMappingUIs() noexcept
{
    for (MappingUI*& record : mappingUIs) {
        if (!record)
            continue;
        for (AttribUI* ui : record->uis)
            delete ui;
        delete record;
        record = nullptr;
    }
}

// Nothing may leave a Qt slot. A failing attribute change may have written
// part of itself: it is told on the page, holding OK until a later change of
// that attribute goes through.
void GeneralPage::attribUIStateChanged(bool on)
{
    // After a save that the dialog then refused, the page is shown without a
    // working copy until its next load: there is nothing to write into. After
    // the run's ending, nothing is written either.
    if (!workingCopy || runEnded())
        return;
    const vq::qel::int64 current = variableTypes.current();
    if (current < 0 || vq::qel::uint64(current) >= mappingUIs.size() || !mappingUIs[current])
        return;
    QObject* pane = sender();
    for (AttribUI* ui : mappingUIs[current]->uis) {
        if (ui->kind() == 1 && ui->widget == pane) {
            const Control attribute = attributeControl(ui->attribute);
            if (guarded(attribute, [&] { ui->stateChanged(workingCopy.get(), on); }))
                liftHold(attribute);
            return;
        }
    }
}

void GeneralPage::attributeChanged(Page*, const VariableMappingSupportedAttribute* sa)
{
    if (refreshingAttributes || !workingCopy || runEnded())
        return;
    const vq::qel::int64 current = variableTypes.current();
    if (current < 0 || vq::qel::uint64(current) >= mappingUIs.size() || !mappingUIs[current])
        return;
    MappingUI* record = mappingUIs[current];
    const Control attribute = attributeControl(sa);
    const bool done = guarded(attribute, [&] {
        for (AttribUI* ui : record->uis) {
            if (ui->attribute == sa) {
                ui->save(workingCopy.get());
                throwIfRefused(workingCopy.get());
                break;
            }
        }
        updateDataTypes();
        for (AttribUI* ui : record->uis)
            if (ui->attribute != sa && attributeContains(ui->attribute, sa))
                ui->refresh(workingCopy.get());
    });
    if (done)
        liftHold(attribute);
}

} // namespace dialog
} // namespace variable
} // namespace vq
