/*
 * Tests which mappings the General page treats as compatible with a loaded configuration, and the
 * free function matchAttributeGroup, which decides whether a feature set fits an attribute group.
 * Each test fills the fixture's registry with groups, types and mappings, makes a source
 * configuration, attaches the page and loads the source. It then reads the rows through rows(),
 * where a disabled row reads "(Text)", and the mask, compatibility vector and current mapping
 * through GeneralPageTestAccess. Mapping positions are indices into the page's sorted mapping
 * list, which indexOf finds by id.
 */
#include "GeneralPageTestSupport.h"

#include <QSignalSpy>

namespace gp_test {
namespace {

using vq::qel::DLLVector;
using vq::variable::Feature;

// Fixed-point data type given to configuration() in place of the default "double"; the tests pair
// it with a RejectFixedPoint validator so that a feature refuses the configuration's data type.
const char* const kFixedPoint =
    "{\"type\": \"fixedPoint\", \"signed\": true, \"wordLength\": 16, \"integerWordLength\": 8}";

// Feature names in list order, so a mismatch with an expected QStringList shows readable names
// rather than pointers.
QStringList names(const DLLVector<Feature*>& list)
{
    QStringList out;
    for (Feature* f : list)
        out << QString::fromUtf16(f->getName().data(), f->getName().length());
    return out;
}

// One matchAttributeGroup case: the group's required, allowed and one-of lists, the feature set
// offered, the expected return (0 for a match, -1 for none), and what `extra` and `chosen` must
// hold after a match.
struct MatchCase {
    const char* name;
    QStringList required, allowed, oneOf, set;
    int result;
    QStringList extra, chosen;
};

TEST_F(GeneralPageTest, AttributeGroupAdmitsRequiredOneOfAndAllowedFeaturesOnly)
{
    const MatchCase cases[] = {
        {"required and allowed", {"Alarm"}, {"Logging", "Scaling"}, {}, {"Alarm", "Logging"}, 0, {"Logging"}, {}},
        {"required missing", {"Alarm"}, {"Logging"}, {}, {"Logging"}, -1, {}, {}},
        {"empty one-of sets no condition", {}, {"Logging"}, {}, {}, 0, {}, {}},
        {"one-of present", {}, {"Logging"}, {"Modbus", "Opc"}, {"Logging", "Opc"}, 0, {"Logging"}, {"Opc"}},
        {"no one-of present", {}, {"Logging"}, {"Modbus", "Opc"}, {"Logging"}, -1, {}, {}},
        {"feature not allowed", {}, {"Logging"}, {}, {"Logging", "Zoom"}, -1, {}, {}},
        {"feature before every allowed one", {}, {"Logging"}, {}, {"Alarm"}, -1, {}, {}},
        {"required consumes the only one-of", {"Alarm"}, {}, {"Alarm"}, {"Alarm"}, -1, {}, {}},
        {"names without case", {"alarm"}, {"logging"}, {}, {"Alarm", "Logging"}, 0, {"LOGGING"}, {}},
    };
    // On a match `extra` ends up holding the allowed features found and `chosen` the one-of
    // feature picked; on -1 both outputs are left as they were.
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a group named after it, so the cases do not share one group in the
        // fixture's registry.
        auto* g = group(QStringLiteral("g_") + c.name, {"ctx"}, c.required, c.allowed, c.oneOf);
        DLLVector<Feature*> set;
        std::vector<std::unique_ptr<tsvhost::FeatureImpl>> spelledOtherwise;
        for (const QString& f : c.set) {
            // In the "names without case" case the set holds objects named "ALARM" and "LOGGING"
            // against group lists "alarm" and "logging", so only a comparison that ignores case
            // can match; the expected extra is "LOGGING", the set's own object.
            if (QLatin1String(c.name).startsWith(QLatin1String("names"))) {
                // Objects of their own whose names differ from the group's only in case.
                spelledOtherwise.push_back(std::make_unique<tsvhost::FeatureImpl>(f.toUpper(), f));
                set.push_back(spelledOtherwise.back().get());
            } else {
                set.push_back(feature(f));
            }
        }
        // The set is sorted by name before matching; the expected lists are written in that order.
        tsvhost::sortByName(set);
        DLLVector<Feature*> extra;
        DLLVector<Feature*> chosen;
        // Seeded with "Untouched" so that a failed match can be shown to leave `extra` unchanged,
        // while a match replaces its content.
        extra.push_back(feature("Untouched"));
        EXPECT_EQ(vq::variable::dialog::matchAttributeGroup(g, set, &extra, &chosen), c.result);
        if (c.result == 0) {
            EXPECT_EQ(names(extra), c.extra);
            EXPECT_EQ(names(chosen), c.chosen);
        } else {
            EXPECT_EQ(names(extra), QStringList({"Untouched"}));
            EXPECT_TRUE(chosen.empty());
        }
    }
}

// Index of the mapping with that id in the page's sorted list.
int indexOf(const GeneralPageTestAccess& a, int id)
{
    // Linear scan by id; -1 when no mapping has that id.
    for (size_t i = 0; i < a.mappings().size(); ++i)
        if (a.mappings()[i]->getId() == id)
            return static_cast<int>(i);
    return -1;
}

TEST_F(GeneralPageTest, FixedMappingEnablesOnlyItsOwnRow)
{
    // Mapping 1 is fixed and is the source's own; mapping 2 shares its type "One" but not its
    // group, and mapping 3 has type "Two".
    auto* fixedGroup = group("Fixed", {"ctx"});
    auto* other = group("Other", {"ctx"});
    auto* t1 = type("k1", "One", {"ctx"});
    auto* t2 = type("k2", "Two", {"ctx"});
    mapping(1, fixedGroup, t1, {}, true);
    mapping(2, other, t1);
    mapping(3, other, t2);
    tsvhost::ConfigurationImpl* source = configuration(fixedGroup, t1, "ctx");
    attachPage();
    page->load(source);
    GeneralPageTestAccess a = access();

    // The "One" row is enabled through the fixed mapping itself; the "Two" row has no compatible
    // mapping.
    EXPECT_EQ(rows(), QStringList({"One", "(Two)"}));
    const int fixedIndex = indexOf(a, 1);
    EXPECT_EQ(a.currentMapping(), fixedIndex);
    // With a fixed current mapping the mask holds that mapping's bit alone; for example, if it
    // sorts to index 0 the mask is 1, and mapping 2 counts as incompatible even though it has the
    // same type.
    EXPECT_EQ(a.mask(), vq::qel::uint64(1) << fixedIndex);
    EXPECT_FALSE(a.compatible()[indexOf(a, 2)]);
    EXPECT_EQ(a.currentVarTypeRow(), 0);
    EXPECT_EQ(a.varTypeCombo()->currentIndex(), 0);
}

TEST_F(GeneralPageTest, MappingOutsideTheWorkingCopysContextIsNeverCompatible)
{
    // Mapping 2 fails because its type lacks "ctx", mapping 3 because its group lacks it; mapping
    // 1 has "ctx" in both.
    auto* full = group("Full", {"ctx", "other"});
    auto* narrow = group("Narrow", {"other"});
    auto* okType = type("k1", "Ok", {"ctx"});
    auto* narrowType = type("k2", "TypeLacks", {"other"});
    auto* groupLacks = type("k3", "GroupLacks", {"ctx"});
    mapping(1, full, okType);
    mapping(2, full, narrowType);
    mapping(3, narrow, groupLacks);
    // The context is written "CTX" while the registry says "ctx", and mapping 1 still counts as
    // compatible, so contexts compare without case.
    tsvhost::ConfigurationImpl* source = configuration(full, okType, "CTX");
    attachPage();
    page->load(source);
    // Rows follow the key order k1, k2, k3.
    EXPECT_EQ(rows(), QStringList({"Ok", "(TypeLacks)", "(GroupLacks)"}));
    EXPECT_EQ(access().currentVarTypeRow(), 0);
}

TEST_F(GeneralPageTest, PageFeaturesAreFreeToComeAndGo)
{
    // The registry spells the page feature in capitals; the working copy holds it.
    feature("NETWORK");
    // "Global" is also a page feature; the group NeedsGlobal requires it although the source lacks
    // it.
    feature("Global");
    auto* none = group("None", {"ctx"});
    auto* needsGlobal = group("NeedsGlobal", {"ctx"}, {"Global"});
    auto* needsLogging = group("NeedsLogging", {"ctx"}, {"Logging"});
    auto* t1 = type("k1", "Plain", {"ctx"});
    auto* t2 = type("k2", "Global", {"ctx"});
    auto* t3 = type("k3", "Logging", {"ctx"});
    mapping(1, none, t1);
    mapping(2, needsGlobal, t2);
    mapping(3, needsLogging, t3);
    tsvhost::ConfigurationImpl* source = configuration(none, t1, "ctx", {"NETWORK"});
    attachPage();
    page->load(source);
    // "Plain" stays enabled though the copy holds NETWORK, which group None does not allow, and
    // "Global" is enabled without the copy holding Global; "Logging" is required, is not a page
    // feature, and disables its row.
    EXPECT_EQ(rows(), QStringList({"Plain", "Global", "(Logging)"}));
    EXPECT_EQ(access().currentVarTypeRow(), 0);
}

TEST_F(GeneralPageTest, RowWhoseCompatibleMappingsAreAllFixedStaysDisabled)
{
    auto* g = group("G", {"ctx"});
    auto* h = group("H", {"ctx"});
    auto* t1 = type("k1", "Current", {"ctx"});
    auto* t2 = type("k2", "OnlyFixed", {"ctx"});
    auto* t3 = type("k3", "Mixed", {"ctx"});
    // Row "Current" has mapping 1, row "OnlyFixed" only the fixed mapping 2, and row "Mixed" the
    // fixed mapping 3 and the non-fixed mapping 4 in group H.
    mapping(1, g, t1);
    mapping(2, g, t2, {}, true);
    mapping(3, g, t3, {}, true);
    mapping(4, h, t3);
    tsvhost::ConfigurationImpl* source = configuration(g, t1, "ctx");
    attachPage();
    page->load(source);
    // "OnlyFixed" stays disabled although mapping 2 is compatible, while "Mixed" is enabled
    // through mapping 4, so a compatible fixed mapping alone enables no row.
    EXPECT_EQ(rows(), QStringList({"Current", "(OnlyFixed)", "Mixed"}));
    GeneralPageTestAccess a = access();
    EXPECT_TRUE(a.compatible()[indexOf(a, 2)]);
}

TEST_F(GeneralPageTest, FeatureRejectingTheDataTypeFailsTheCandidateSet)
{
    // From here on the "Global" feature refuses fixed-point data types, and the source uses
    // kFixedPoint.
    validate("Global", tsvhost::ValidatorRule::RejectFixedPoint);
    auto* plain = group("Plain", {"ctx"}, {}, {"Global"});
    auto* needsGlobal = group("NeedsGlobal", {"ctx"}, {"Global"});
    auto* t1 = type("k1", "Plain", {"ctx"});
    auto* t2 = type("k2", "Global", {"ctx"});
    mapping(1, plain, t1);
    mapping(2, needsGlobal, t2);
    tsvhost::ConfigurationImpl* source = configuration(plain, t1, "ctx", {"Global"}, kFixedPoint);
    attachPage();
    page->load(source);
    // Only the NeedsGlobal set, which must hold Global, meets the validator's refusal; the Plain
    // row, which only allows Global, stays enabled and selected.
    EXPECT_EQ(rows(), QStringList({"Plain", "(Global)"}));
    EXPECT_EQ(access().currentVarTypeRow(), 0);
}

TEST_F(GeneralPageTest, IncompatibleOwnMappingLeavesNoRowSelected)
{
    // Logging is not a page feature, so the source's own set keeps it and the validator fails the
    // configuration's own mapping.
    validate("Logging", tsvhost::ValidatorRule::RejectFixedPoint);
    auto* g = group("G", {"ctx"}, {}, {"Logging"});
    auto* t1 = type("k1", "One", {"ctx"});
    mapping(1, g, t1);
    tsvhost::ConfigurationImpl* source = configuration(g, t1, "ctx", {"Logging"}, kFixedPoint);
    attachPage();
    page->load(source);
    // With its only mapping incompatible, the page has no current mapping, no row and no combo
    // selection: all three are -1.
    EXPECT_EQ(rows(), QStringList({"(One)"}));
    EXPECT_EQ(access().currentMapping(), -1);
    EXPECT_EQ(access().currentVarTypeRow(), -1);
    EXPECT_EQ(access().varTypeCombo()->currentIndex(), -1);
}

TEST_F(GeneralPageTest, UpdateSelectsWithoutRunningTheChange)
{
    auto* g = group("G", {"ctx"});
    auto* t1 = type("k1", "One", {"ctx"});
    auto* t2 = type("k2", "Two", {"ctx"});
    mapping(1, g, t1);
    mapping(2, g, t2);
    tsvhost::ConfigurationImpl* source = configuration(g, t2, "ctx");
    attachPage();
    // The spy is connected before load, so any currentIndexChanged emitted while loading is
    // counted.
    QSignalSpy spy(access().varTypeCombo(), &QComboBox::currentIndexChanged);
    page->load(source);
    EXPECT_EQ(access().varTypeCombo()->currentIndex(), 1);
    EXPECT_EQ(spy.count(), 0);
    // Loading makes exactly one working copy and selects row 1 without writing a variable type to
    // it.
    EXPECT_EQ(state->count(QStringLiteral("createWorkingCopy")), 1);
    EXPECT_EQ(state->count(QStringLiteral("setVariableType")), 0);
}

TEST_F(GeneralPageTest, MoreThanThirtyTwoMappingsAreToldApart)
{
    auto* g = group("G", {"ctx"});
    auto* elsewhere = group("Elsewhere", {"other"});
    // 33 mappings with keys "k00" to "k32"; the zero padding makes key order equal creation order,
    // so sorted index i is mapping 100 + i and row i.
    for (int i = 0; i <= 32; ++i) {
        const QString key = QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
        // Only mapping 100 (index 0) is in a group without "ctx", so it alone is incompatible with
        // the source.
        mapping(100 + i, i == 0 ? elsewhere : g, type(key, key, {"ctx", "other"}));
    }
    tsvhost::ConfigurationImpl* source =
        configuration(g, reg().type(QStringLiteral("k05")), "ctx");
    attachPage();
    page->load(source);
    GeneralPageTestAccess a = access();
    ASSERT_EQ(a.mappingCount(), 33u);
    // Index 32 lies past any 32-bit field, so its compatibility must be kept apart from index 0's.
    EXPECT_FALSE(a.compatible()[0]);
    EXPECT_TRUE(a.compatible()[32]);
    EXPECT_FALSE(a.varTypeModel()->item(0)->isEnabled());
    // A disabled row selects no mapping (-1); row 32 selects mapping index 32.
    EXPECT_EQ(a.selectMappingForRow(0), -1);
    EXPECT_EQ(a.selectMappingForRow(32), 32);
}

} // namespace
} // namespace gp_test
