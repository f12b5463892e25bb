#pragma once
#include "variable/HostTypes.h"

#include <QAbstractListModel>
#include <QString>
#include <QVector>

#include <vector>

class QStackedWidget;

namespace vq {
namespace variable {
namespace dialog {

class Page;

// One bit per page, as many pages as there are (no wrap at 32).
class PageMask {
public:
    PageMask() = default;
    static PageMask fromBits(unsigned long long bits);
    bool test(int i) const { return i >= 0 && std::size_t(i) < bits.size() && bits[std::size_t(i)]; }
    void set(int i);
    void keepOnly(int i);
    bool any() const;
    void clear() { bits.clear(); }
    unsigned long long low64() const;
    bool operator==(const PageMask& other) const;
    bool operator!=(const PageMask& other) const { return !(*this == other); }

private:
    std::vector<bool> bits;
};

// The pages' titles and states: whether each page is active (switched on) and
// whether its enable box may be toggled. A row that is neither is disabled.
class PageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PageListModel(QObject* parent = nullptr);

    void rebuild(QStackedWidget* stack);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The registry that evaluatePage asks; the dialog sets it from the application.
    void setFeatureRegistry(FeatureRegistry* registry) { featureRegistry = registry; }
    FeatureRegistry* registry() const { return featureRegistry; }

    void evaluatePage(Page* page, Configuration* configuration, bool* canToggle, bool* active) const;

    Page* page(int row) const { return pages.value(row); }
    int pageCount() const { return pages.size(); }

    // Held on one page: the saved masks are not both empty.
    bool isHeld() const { return savedCanToggleMask.any() || savedActiveMask.any(); }
    // Puts the saved masks back and reports a change; nothing when not held.
    void liftHold();
    void notifyAllRows();

    PageMask canToggleMask;
    PageMask activeMask;
    PageMask savedCanToggleMask;
    PageMask savedActiveMask;

private:
    QVector<Page*> pages;
    QVector<QString> titles;
    FeatureRegistry* featureRegistry = nullptr;
};

} // namespace dialog
} // namespace variable
} // namespace vq
