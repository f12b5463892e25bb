/*
 * Keeps one list row per page of a QStackedWidget, with the page's translated title, and per-page
 * state in growable bit masks. A row is enabled when its page is active or may be toggled.
 * evaluatePage derives both states from the feature registry and a configuration. A hold copies
 * the two masks into saved masks, and liftHold copies them back.
 */
#include "variable/dialog/PageListModel.h"

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/FeatureCheck.h"
#include "variable/dialog/Page.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PagePane.h"

#include <QStackedWidget>

#include <algorithm>
#include <vector>

namespace vq {
namespace variable {
namespace dialog {

using vq::qel::DLLVector;
using vq::qel::WString;

// Only bits 0 to 63 can be given this way; for example 5 sets bits 0 and 2.
PageMask PageMask::fromBits(unsigned long long value)
{
    PageMask mask;
    for (int i = 0; i < 64; ++i)
        if (value & (1ull << i))
            mask.set(i);
    return mask;
}

void PageMask::set(int i)
{
    // Negative indices are ignored; larger ones grow the mask, filling the gap with false.
    if (i < 0)
        return;
    if (std::size_t(i) >= bits.size())
        bits.resize(std::size_t(i) + 1, false);
    bits[std::size_t(i)] = true;
}

// For example, on {1, 3}, keepOnly(3) gives {3} and keepOnly(2) gives an empty mask.
void PageMask::keepOnly(int i)
{
    const bool had = test(i);
    bits.clear();
    if (had)
        set(i);
}

bool PageMask::any() const
{
    return std::find(bits.begin(), bits.end(), true) != bits.end();
}

unsigned long long PageMask::low64() const
{
    unsigned long long value = 0;
    // Bits at 64 and above are dropped from the value.
    for (std::size_t i = 0; i < bits.size() && i < 64; ++i)
        if (bits[i])
            value |= 1ull << i;
    return value;
}

bool PageMask::operator==(const PageMask& other) const
{
    // test reads false past the end, so masks differing only by trailing false bits compare equal.
    const std::size_t n = std::max(bits.size(), other.bits.size());
    for (std::size_t i = 0; i < n; ++i)
        if (test(int(i)) != other.test(int(i)))
            return false;
    return true;
}

PageListModel::PageListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void PageListModel::rebuild(QStackedWidget* stack)
{
    // A reset also clears every mask and so ends any hold.
    beginResetModel();
    canToggleMask.clear();
    activeMask.clear();
    savedCanToggleMask.clear();
    savedActiveMask.clear();
    pages.clear();
    titles.clear();
    for (int i = 0; i < stack->count(); ++i) {
        auto* pane = qobject_cast<PagePane*>(stack->widget(i));
        // A pane without a container, or any other widget, gives a row with a null page and an
        // empty title.
        Page* page = pane && pane->container() ? pane->container()->page() : nullptr;
        pages.append(page);
        QString title;
        if (page) {
            const WString& name = page->name();
            const QString text = QString::fromUtf16(name.data(), qsizetype(name.length()));
            // The page name is the translation key, passed to tr as UTF-8.
            title = QObject::tr(text.toUtf8().constData());
        }
        titles.append(title);
    }
    endResetModel();
}

int PageListModel::rowCount(const QModelIndex&) const
{
    return pages.size();
}

QVariant PageListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the titles give no data. UserRole gives the row number itself.
    if (!index.isValid() || index.row() >= titles.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return titles[index.row()];
    if (role == Qt::UserRole)
        return index.row();
    return QVariant();
}

Qt::ItemFlags PageListModel::flags(const QModelIndex& index) const
{
    const int row = index.row();
    if (canToggleMask.test(row) || activeMask.test(row))
        return QAbstractListModel::flags(index) | Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // A row that is neither active nor toggleable is neither enabled nor selectable, which
    // PageList::selectionCommand relies on.
    return Qt::NoItemFlags;
}

void PageListModel::notifyAllRows()
{
    // With no rows there is no valid last index, so no signal is sent.
    if (pages.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(pages.size() - 1, 0));
}

void PageListModel::liftHold()
{
    if (!isHeld())
        return;
    canToggleMask = savedCanToggleMask;
    activeMask = savedActiveMask;
    savedCanToggleMask.clear();
    savedActiveMask.clear();
    notifyAllRows();
}

namespace {

bool hasFeatureNamed(const DLLVector<Feature*>& features, const WString& name)
{
    // Null entries are skipped.
    for (Feature* f : features)
        if (f && f->getName() == name)
            return true;
    return false;
}

// For the sort below: a comparison the platform fails stops it.
bool nameLess(Feature* a, Feature* b)
{
    return vq::qel::sortLess(a->getName(), b->getName());
}

} // namespace

void PageListModel::evaluatePage(Page* page, Configuration* configuration, bool* canToggle,
                                 bool* active) const
{
    *canToggle = false;
    *active = false;
    // Both outputs stay false when anything needed is missing.
    if (!page || !configuration || !featureRegistry)
        return;

    // A sorted copy: a page's own order is not trusted for the search below.
    std::vector<WString> pageNames(page->pageFeatures().begin(), page->pageFeatures().end());
    std::sort(pageNames.begin(), pageNames.end(), vq::qel::sortLess);
    const DLLVector<Feature*>& present = configuration->getFeatures();

    // A page with no features of its own never counts as all present here.
    bool allPresent = !pageNames.empty();
    for (const WString& name : pageNames)
        if (!hasFeatureNamed(present, name))
            allPresent = false;

    // A required feature that is unknown, or that does not support the configuration's data type,
    // leaves both outputs false, even if all page features are present.
    for (const WString& name : page->requiredFeatures()) {
        Feature* feature = featureRegistry->findFeature(name.c_str());
        if (!feature || !supportsDataType(feature, configuration->getDataType(), configuration))
            return;
    }

    // A page with no features of its own is active exactly when all its required features are in
    // the configuration, and is never toggleable.
    if (pageNames.empty()) {
        bool all = true;
        for (const WString& name : page->requiredFeatures())
            if (!hasFeatureNamed(present, name))
                all = false;
        *active = all;
        return;
    }

    // Every page feature must be known, or the page cannot be judged.
    std::vector<Feature*> pageFeatures;
    for (const WString& name : pageNames) {
        Feature* feature = featureRegistry->findFeature(name.c_str());
        if (!feature)
            return;
        pageFeatures.push_back(feature);
    }

    DLLVector<Feature*> trial;
    // The trial is what toggling would produce. With all page features present, it is the
    // configuration without them; for example, page {B, A} over {A, B, C} gives {C}. Otherwise it
    // is the configuration plus the page features, sorted by name; for example, over {C} it gives
    // {A, B, C}.
    if (allPresent) {
        for (Feature* f : present) {
            // This binary search needs the sorted copy of the page's names.
            auto it = std::lower_bound(pageNames.begin(), pageNames.end(), f->getName());
            if (it != pageNames.end() && *it == f->getName())
                continue;
            trial.push_back(f);
        }
    } else {
        std::vector<Feature*> all(present.begin(), present.end());
        all.insert(all.end(), pageFeatures.begin(), pageFeatures.end());
        std::stable_sort(all.begin(), all.end(), nameLess);
        for (Feature* f : all)
            trial.push_back(f);
    }

    DLLVector<AttributeGroup*> groups;
    // The page may be toggled only if some attribute group for the trial matches, by name, the
    // group of a mapping for the configuration's variable type and context.
    featureRegistry->findAttributeGroups(&groups, trial);
    bool anyGroup = false;
    if (!groups.empty()) {
        DLLVector<VariableMapping*> mappings;
        featureRegistry->findMappings(&mappings, nullptr, configuration->getVariableType(),
                                      configuration->getContext());
        for (AttributeGroup* group : groups) {
            for (VariableMapping* mapping : mappings) {
                AttributeGroup* mg = mapping ? mapping->getAttributeGroup() : nullptr;
                if (group && mg && mg->getName() == group->getName()) {
                    anyGroup = true;
                    break;
                }
            }
            if (anyGroup)
                break;
        }
    }
    *canToggle = anyGroup;
    *active = allPresent;
}

} // namespace dialog
} // namespace variable
} // namespace vq
