#pragma once
// The variable-type list of the General page: the registry's mappings, one
// row per variable type, and which of them suit the working copy.
#include "variable/HostTypes.h"
#include "vq/qel/DLLVector.h"
#include "vq/qel/String.h"
#include "vq/qel/Types.h"

#include <Qt>

#include <vector>

class QStandardItemModel;

namespace vq {
namespace variable {
namespace dialog {

// Item data role of both lists: the variable-type row's first mapping index,
// the data-type row's DataTypeEntry address (0 for the last row).
constexpr int kRowDataRole = Qt::UserRole + 1;

// Ranking record of one candidate mapping when a variable-type row holds more
// than one compatible mapping.
struct TypeRank {
    VariableMapping* mapping;
    vq::qel::uint32 featureCount;
    vq::qel::uint64 index;
};

// True when a ranks before b: more features first, then fewer required, then
// fewer allowed features of the attribute group.
bool rankBefore(const TypeRank& a, const TypeRank& b);

// 0 when the group admits the feature set (sorted by name), else -1. On 0,
// extra receives the features that are neither required nor one-of, chosen
// the one-of features present; on -1 both are left alone. Either may be null.
int matchAttributeGroup(AttributeGroup* group, const vq::qel::DLLVector<Feature*>& features,
                        vq::qel::DLLVector<Feature*>* extra, vq::qel::DLLVector<Feature*>* chosen);

class VariableTypeList {
public:
    // Takes the mappings that have a variable type, sorted by variable-type
    // key, so that equal keys lie next to each other and form one row.
    void assign(const vq::qel::DLLVector<VariableMapping*>& found);
    // Forgets every mapping (the page's destructor's part).
    void clear();
    // The rows, each carrying its first mapping index in kRowDataRole; borrowed.
    void setRows(QStandardItemModel* model) { rows = model; }

    const std::vector<VariableMapping*>& mappings() const { return all; }
    vq::qel::uint64 count() const { return mappingCount; }
    // The working copy's own mapping, -1 when none.
    vq::qel::int64 current() const { return currentMapping; }
    void setCurrent(vq::qel::int64 index) { currentMapping = index; }
    vq::qel::uint64 mask() const { return compatibleMappingMask; }
    bool isCompatible(vq::qel::uint64 index) const;

    // The end of the run of mappings, from `first` on, keyed as `first` is:
    // one row's range. Compares as the sort did.
    vq::qel::uint64 sameKeyEnd(vq::qel::uint64 first) const;
    // First mapping index of the row and the end of its range.
    vq::qel::uint64 rowFirstMapping(int row) const;
    vq::qel::uint64 rowEndMapping(int row) const;

    // Finds the mappings that suit the configuration, enables their rows and
    // sets the current mapping; the current mapping's row, or -1. The page's
    // own features are free to come and go with the variable type.
    int update(Configuration* copy, FeatureRegistry* registry,
               const vq::qel::DLLVector<vq::qel::WString>& pageFeatures);
    // The mapping the row stands for with this working copy, or -1.
    int selectMappingForRow(int row, Configuration* workingCopy) const;

private:
    // A fixed current mapping: only its row is offered; the row, or -1.
    int offerOnlyFixedMapping(VariableMapping* current);
    // Every row with a mapping that admits the configuration is offered; the current mapping's row, or -1.
    int offerCompatibleMappings(Configuration* copy, VariableMapping* current, FeatureRegistry* registry,
                                const vq::qel::DLLVector<vq::qel::WString>& pageFeatures);
    // Some subset of the page's features, with the configuration's other
    // features, satisfies the mapping's attribute group and the data type.
    bool mappingAdmitsConfiguration(VariableMapping* mapping, const std::vector<Feature*>& others,
                                    Configuration* copy) const;
    void buildFeatureSubsetCache(FeatureRegistry* registry,
                                 const vq::qel::DLLVector<vq::qel::WString>& pageFeatures);
    void markCompatible(vq::qel::uint64 index);

    QStandardItemModel* rows = nullptr;
    // Borrowed from the registry, sorted by variable-type key.
    std::vector<VariableMapping*> all;
    vq::qel::uint64 mappingCount = 0;
    vq::qel::int64 currentMapping = -1;
    // Mapping i owns bit i mod 32; compatibleMappings tells every mapping apart.
    vq::qel::uint64 compatibleMappingMask = 0;
    std::vector<bool> compatibleMappings;
    // The subsets of the page features, looked up once in the registry the
    // page works with (the page never outlives that registry).
    std::vector<vq::qel::DLLVector<Feature*>> featureSubsetCache;
    bool featureSubsetCacheBuilt = false;

    friend class GeneralPageTestAccess;
    friend class GeneralTypesTestAccess;
};

} // namespace dialog
} // namespace variable
} // namespace vq
