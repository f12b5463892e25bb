/*
 * Tests how the General page picks a mapping for a variable-type row, and how switching rows
 * rewrites the page's working copy. The ranking test builds one row per case and sets each
 * candidate's compatibility flag by hand. It then checks selectMappingForRow with the row enabled
 * and disabled. TypeChangeTest builds an old and a new mapping with defaults and attribute trees,
 * loads a source configuration and records every variableTypeChanged payload. Its tests check the
 * order of host operations in the shared log, recovery when an injected host error strikes, and
 * the number of live configurations. The last tests cover a row with no usable mapping and the
 * attribute helpers on cyclic children.
 */
#include "GeneralPageTestSupport.h"

#include "objects/Census.h"

#include <QSignalSpy>

namespace gp_test {
namespace {

using vq::variable::VariableMappingSupportedAttribute;

// Linear search of the page's mapping list by id: returns the position, or -1 when no mapping has
// that id.
int indexOf(const GeneralPageTestAccess& a, int id)
{
    for (size_t i = 0; i < a.mappings().size(); ++i)
        if (a.mappings()[i]->getId() == id)
            return static_cast<int>(i);
    return -1;
}

// Keeps the log entries whose first space-separated word equals configurationId and returns the
// rest of each, so with id "c1" the entry "c1 setAttribute C" gives "setAttribute C" and entries
// of other configurations are dropped.
QStringList arguments(const QStringList& entries, const QString& configurationId)
{
    QStringList out;
    for (const QString& e : entries) {
        const QStringList words = e.split(' ');
        // split always yields at least one element, even for an empty entry, so words[0] exists.
        if (words[0] == configurationId)
            out << words.mid(1).join(' ');
    }
    return out;
}

// One candidate of a variable-type row.
struct Candidate {
    // Id passed to mapping() and later looked up with indexOf to find the mapping's position on
    // the page.
    int id;
    // Features the mapping is declared with; the cases treat those outside the source's F1, F2, F3
    // as disqualifying.
    QStringList features;
    // Number of generated required attributes R0, R1, … on the candidate's own group; allowed
    // works the same way with A0, A1, ….
    int required;
    int allowed;
    // Written straight into the page's compatible() flag for this mapping after load.
    bool compatible;
};

struct RankCase {
    const char* name;
    std::vector<Candidate> candidates;
    // -2 stands for the candidate with the lowest position in the page's mapping list, resolved
    // when the row is checked.
    int expectedId; // -1: none
};

TEST_F(GeneralPageTest, RowPicksTheBestRankedCompatibleMapping)
{
    // Together the cases fix the ranking: features within the copy's set, then more features, then
    // fewer required, then fewer allowed attributes, then the lowest position; e.g. 50 needs 2
    // required and 51 needs 1, so 51 wins.
    const RankCase cases[] = {
        {"single compatible", {{10, {}, 0, 0, true}}, 10},
        {"single incompatible", {{20, {}, 0, 0, false}}, -1},
        {"one of two within the copy's features", {{30, {"X"}, 0, 0, true}, {31, {"F1"}, 0, 0, true}}, 31},
        {"more features first", {{40, {"F1", "F2"}, 0, 0, true}, {41, {"F1", "F2", "F3"}, 0, 0, true}}, 41},
        {"fewer required first", {{50, {"F1"}, 2, 0, true}, {51, {"F2"}, 1, 0, true}}, 51},
        {"fewer allowed first", {{60, {"F1"}, 1, 5, true}, {61, {"F2"}, 1, 4, true}}, 61},
        {"only one compatible", {{70, {}, 0, 0, false}, {71, {"X"}, 0, 0, true}}, 71},
        {"none within the copy's features", {{80, {"X"}, 0, 0, true}, {81, {"X", "F1"}, 0, 0, true}}, -1},
        {"full tie: lowest index", {{90, {"F1"}, 1, 1, true}, {91, {"F2"}, 1, 1, true}, {92, {"F3"}, 1, 1, true}}, -2},
    };
    // Mapping 1 on the base type fills row 0, so the case rows start at 1 and row numbers match
    // the loop counter below.
    auto* base = group("Base", {"ctx"});
    auto* baseType = type("k00", "Base", {"ctx"});
    mapping(1, base, baseType);
    int row = 1;
    for (const RankCase& c : cases) {
        // Zero-padded two-digit key: row 1 gives "k01", row 9 gives "k09".
        const QString key = QStringLiteral("k%1").arg(row++, 2, 10, QLatin1Char('0'));
        auto* t = type(key, QString::fromLatin1(c.name), {"ctx"});
        for (const Candidate& m : c.candidates) {
            QStringList required;
            QStringList allowed;
            for (int i = 0; i < m.required; ++i)
                required << QStringLiteral("R%1").arg(i);
            for (int i = 0; i < m.allowed; ++i)
                allowed << QStringLiteral("A%1").arg(i);
            // Each candidate gets its own group g<id>, so its required and allowed counts stay
            // separate from the other candidates'.
            mapping(m.id, group(QStringLiteral("g%1").arg(m.id), {"ctx"}, required, allowed), t, m.features);
        }
    }
    tsvhost::ConfigurationImpl* source = configuration(base, baseType, "ctx", {"F1", "F2", "F3"});
    attachPage();
    page->load(source);
    GeneralPageTestAccess a = access();
    row = 1;
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is enabled first, because a disabled row must answer -1 whatever its candidates
        // are.
        a.varTypeModel()->item(row)->setEnabled(true);
        int lowest = -1;
        for (const Candidate& m : c.candidates) {
            const int i = indexOf(a, m.id);
            // Overrides whatever compatibility the page worked out when it loaded, so only the
            // case's flags count.
            a.compatible()[i] = m.compatible;
            if (lowest < 0 || i < lowest)
                lowest = i;
        }
        // For the full-tie case, mappings 90, 91 and 92 tie on every key, so the expected answer
        // is the smallest of their three positions.
        const int expected = c.expectedId == -2 ? lowest : c.expectedId < 0 ? -1 : indexOf(a, c.expectedId);
        EXPECT_EQ(a.selectMappingForRow(row), expected);
        a.varTypeModel()->item(row)->setEnabled(false);
        EXPECT_EQ(a.selectMappingForRow(row), -1) << "a disabled row offers no mapping";
        ++row;
    }
}

class TypeChangeTest : public GeneralPageTest {
protected:
    // Must run inside each test before `a` is used: it builds both mappings, loads the page and
    // only then creates the access object and connects the signal.
    void build()
    {
        g = group("G", {"ctx"});
        oldType = type("k1", "Old", {"ctx"});
        newType = type("k2", "New", {"ctx"});
        oldMapping = mapping(1, g, oldType);
        newMapping = mapping(2, g, newType);
        // The old mapping's default and its accessor attribute are what the type change must
        // remove and reset; OldNoAccessor is set up with false as its third argument.
        oldMapping->addDefault<std::int64_t, 0>(QStringLiteral("old.x"), -1);
        oldMapping->attributes_.push_back(attribute("OldAttr", true, true));
        oldMapping->attributes_.push_back(attribute("OldNoAccessor", true, false));
        // Five defaults of different value kinds, expected to be written in this insertion order.
        newMapping->addDefault<std::int64_t, 0>(QStringLiteral("n.int"), -5);
        newMapping->addDefault<std::uint64_t, 1>(QStringLiteral("n.uint"), 7u);
        newMapping->addDefault<double, 2>(QStringLiteral("n.double"), 2.5);
        newMapping->addDefault<vq::qel::String, 3>(QStringLiteral("n.text"), vq::qel::String("hello"));
        newMapping->addDefault<std::uint8_t, 4>(QStringLiteral("n.byte"), 9);
        // P -> C; Q (no accessor) -> C, D: C once, before P; D though Q has no value.
        auto* p = attribute("P", true, true);
        auto* q = attribute("Q", true, false);
        auto* c = attribute("C", false, true);
        auto* d = attribute("D", true, true);
        p->children_.push_back(c);
        q->children_.push_back(c);
        q->children_.push_back(d);
        newMapping->attributes_.push_back(p);
        newMapping->attributes_.push_back(q);
        // "Unrelated" belongs to no mapping, so it must still be set on the copy after the change.
        source = configuration(g, oldType, "ctx");
        source->initAttribute(QStringLiteral("OldAttr"), true);
        source->initAttribute(QStringLiteral("Unrelated"), true);
        attachPage();
        page->load(source);
        a = std::make_unique<GeneralPageTestAccess>(page);
        // qOverload selects the Configuration* overload of the signal; each emission's payload is
        // appended to emitted.
        QObject::connect(page, qOverload<const Configuration*>(&GeneralPage::variableTypeChanged),
                         [this](const Configuration* changed) { emitted.push_back(changed); });
    }

    tsvhost::AttributeGroupImpl* g = nullptr;
    tsvhost::VariableTypeImpl* oldType = nullptr;
    tsvhost::VariableTypeImpl* newType = nullptr;
    tsvhost::MappingImpl* oldMapping = nullptr;
    tsvhost::MappingImpl* newMapping = nullptr;
    tsvhost::ConfigurationImpl* source = nullptr;
    std::unique_ptr<GeneralPageTestAccess> a;
    std::vector<const Configuration*> emitted;
};

TEST_F(TypeChangeTest, ChoosingAnotherRowSwapsDefaultsAndAttributesInOrder)
{
    build();
    Configuration* before = a->workingCopy();
    ASSERT_EQ(rows(), QStringList({"Old", "New"}));
    // Clears the log so that only the change's operations are compared below.
    state->clearLog();

    // Changing the combo's index is what starts the type change; no direct call is made.
    a->varTypeCombo()->setCurrentIndex(1);

    ASSERT_EQ(emitted.size(), 1u);
    auto* copy = static_cast<tsvhost::ConfigurationImpl*>(a->workingCopy());
    // The change produces a new working-copy object rather than editing the one it had before.
    EXPECT_NE(copy, before);
    EXPECT_EQ(emitted[0], copy);
    EXPECT_EQ(a->currentVarTypeRow(), 1);
    EXPECT_EQ(a->currentMapping(), indexOf(*a, 2));
    EXPECT_EQ(copy->getVariableType(), newType);

    QStringList changes;
    // Gathers the entries of the five operation kinds and then sorts them by their position in the
    // full log, which restores the order in which the kinds were interleaved.
    for (const char* op : {"removeDefaultValue", "resetAttribute", "setVariableType", "setDefaultValue", "setAttribute"})
        for (const QString& e : state->entries(QLatin1String(op)))
            changes << e;
    std::sort(changes.begin(), changes.end(), [this](const QString& x, const QString& y) {
        return state->operations().indexOf(x) < state->operations().indexOf(y);
    });
    // Old defaults are removed and old attributes reset before the type is set. New defaults
    // follow in insertion order, then attributes with children first: C, then P, then D. Q is not
    // written, and C is written only once.
    const QStringList expected = {
        "removeDefaultValue old.x", "resetAttribute OldAttr", "setVariableType G/k2",
        "setDefaultValue n.int", "setDefaultValue n.uint", "setDefaultValue n.double",
        "setDefaultValue n.text", "setDefaultValue n.byte",
        "setAttribute C", "setAttribute P", "setAttribute D",
    };
    EXPECT_EQ(arguments(changes, copy->id()), expected);

    const auto& defaults = copy->defaults();
    EXPECT_EQ(defaults.count(QStringLiteral("old.x")), 0u);
    EXPECT_EQ(defaults.at(QStringLiteral("n.int")).value.toInteger(), -5);
    // The unsigned default is read back as the text "7".
    EXPECT_EQ(defaults.at(QStringLiteral("n.uint")).value.toString(), QStringLiteral("7"));
    EXPECT_EQ(defaults.at(QStringLiteral("n.double")).value.toDouble(), 2.5);
    EXPECT_EQ(defaults.at(QStringLiteral("n.text")).value.toString(), QStringLiteral("hello"));
    EXPECT_EQ(defaults.at(QStringLiteral("n.byte")).value.toInt(), 9);
    bool value = false;
    // OldAttr can no longer be read from the copy after the reset, while Unrelated can.
    EXPECT_FALSE(copy->attribute(QStringLiteral("OldAttr"), &value));
    EXPECT_TRUE(copy->attribute(QStringLiteral("Unrelated"), &value));
    EXPECT_TRUE(copy->attribute(QStringLiteral("C"), &value));
    EXPECT_FALSE(value);
    // The page's previous copy is gone: the source and the new copy remain.
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 2);
}

// Re-choosing the mapping the copy already has still succeeds, emits once and replaces the copy,
// but logs no default or type writes.
TEST_F(TypeChangeTest, SameMappingTakesFreshCopyWithoutChanges)
{
    build();
    Configuration* before = a->workingCopy();
    state->clearLog();
    EXPECT_TRUE(a->changeVariableType(g, oldType));
    EXPECT_EQ(emitted.size(), 1u);
    EXPECT_NE(a->workingCopy(), before);
    EXPECT_EQ(state->count(QStringLiteral("removeDefaultValue")), 0);
    EXPECT_EQ(state->count(QStringLiteral("setVariableType")), 0);
    EXPECT_EQ(state->count(QStringLiteral("setDefaultValue")), 0);
}

struct FailureCase {
    // Operation name and argument handed to injectOnce to arm a single failure.
    const char* operation;
    const char* argument;
};

TEST_F(TypeChangeTest, HostErrorKeepsWorkingCopyRowAndMapping)
{
    // The cases run in turn on the same page, so each failed change must leave the page as the
    // next case expects: row 0 and the same copy.
    const FailureCase cases[] = {
        {"setVariableType", ""},
        // Later operations succeed; the earlier failure still ends the change.
        {"removeDefaultValue", ""},
        {"setDefaultValue", "n.double"},
        {"createWorkingCopy", ""},
    };
    build();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.operation);
        Configuration* before = a->workingCopy();
        const vq::qel::int64 mappingBefore = a->currentMapping();
        // Cleared so that exactly one message box per failure is counted.
        boxes.clear();
        state->clearLog();
        // Arms a one-time error on the named operation. The code is used only to make the
        // operation fail, and the message box text is checked by its fixed prefix and suffix.
        state->injectOnce(QString::fromLatin1(c.operation), static_cast<int>(0x8BBB0200u),
                          QString::fromLatin1(c.argument));

        a->varTypeCombo()->setCurrentIndex(1);

        // No emission, same copy, same mapping, and both the stored row and the combo are back at
        // row 0.
        EXPECT_TRUE(emitted.empty());
        EXPECT_EQ(a->workingCopy(), before);
        EXPECT_EQ(a->currentMapping(), mappingBefore);
        EXPECT_EQ(a->currentVarTypeRow(), 0);
        EXPECT_EQ(a->varTypeCombo()->currentIndex(), 0);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error|Zantrel error code "))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].endsWith(QStringLiteral(": refused"))) << boxes[0].toStdString();
        // Nothing after the failed operation was attempted.
        EXPECT_EQ(state->count(QStringLiteral("setAttribute")), 0);
        // The injection was used up, which shows that the operation meant to fail was actually
        // reached.
        EXPECT_EQ(state->pendingInjections(), 0);
        // Two configurations remain, the source and the kept copy, so any copy made during the
        // failed attempt has been destroyed.
        EXPECT_EQ(tsvhost::Census::live("Configuration"), 2);
    }
}

// Type Two is reachable only through mappings that need "Logging", which the source configuration
// lacks. Choosing that row must therefore fall back to row 0 without asking for a new copy.
TEST_F(GeneralPageTest, RowWithoutUsableMappingGoesBackToTheCurrentRow)
{
    auto* g = group("G", {"ctx"});
    auto* h = group("H", {"ctx"});
    auto* t1 = type("k1", "One", {"ctx"});
    auto* t2 = type("k2", "Two", {"ctx"});
    mapping(1, g, t1);
    mapping(2, g, t2, {"Logging"});
    mapping(3, h, t2, {"Logging"});
    tsvhost::ConfigurationImpl* source = configuration(g, t1, "ctx");
    attachPage();
    page->load(source);
    GeneralPageTestAccess a = access();
    ASSERT_EQ(rows(), QStringList({"One", "Two"}));
    Configuration* before = a.workingCopy();
    // Counted before the change, to show afterwards that no createWorkingCopy call was made.
    const int copies = state->count(QStringLiteral("createWorkingCopy"));

    a.varTypeCombo()->setCurrentIndex(1);

    EXPECT_EQ(a.varTypeCombo()->currentIndex(), 0);
    EXPECT_EQ(a.currentVarTypeRow(), 0);
    EXPECT_EQ(a.currentMapping(), indexOf(a, 1));
    EXPECT_EQ(a.workingCopy(), before);
    EXPECT_EQ(state->count(QStringLiteral("createWorkingCopy")), copies);
}

// X and Y are each other's child, so applyAttributeDefaults must stop on the visited list instead
// of looping.
TEST_F(GeneralPageTest, AttributeDefaultsSurviveCyclesInTheChildrenRelation)
{
    auto* x = attribute("X", true, true);
    auto* y = attribute("Y", false, true);
    x->children_.push_back(y);
    y->children_.push_back(x);
    auto* g = group("G", {"ctx"});
    auto* t = type("k", "T", {"ctx"});
    mapping(1, g, t);
    tsvhost::ConfigurationImpl* c = configuration(g, t, "ctx");
    vq::qel::DLLVector<const VariableMappingSupportedAttribute*> visited;
    // The child Y is written before its parent X, and both end up in visited.
    vq::variable::dialog::applyAttributeDefaults(x, c, &visited);
    EXPECT_EQ(arguments(state->entries(QStringLiteral("setAttribute")), c->id()),
              QStringList({"setAttribute Y", "setAttribute X"}));
    ASSERT_EQ(visited.size(), 2u);
    // A second pass with the same list writes nothing again.
    vq::variable::dialog::applyAttributeDefaults(y, c, &visited);
    EXPECT_EQ(state->count(QStringLiteral("setAttribute")), 2);
}

TEST_F(GeneralPageTest, AttributeContainsLooksAtDescendantsOnly)
{
    auto* a = attribute("A", true, true);
    auto* b = attribute("B", true, true);
    auto* c = attribute("C", true, true);
    auto* a2 = attribute("A", false, false); // same feature, so the same key
    auto* loop1 = attribute("L1", true, true);
    auto* loop2 = attribute("L2", true, true);
    a->children_.push_back(b);
    b->children_.push_back(c);
    c->children_.push_back(a2);
    loop1->children_.push_back(loop2);
    loop2->children_.push_back(loop1);
    using vq::variable::dialog::attributeContains;
    EXPECT_TRUE(attributeContains(a, c));
    EXPECT_TRUE(attributeContains(b, a2));
    EXPECT_FALSE(attributeContains(c, b));
    // A matches itself only through a2, three levels down, which has the same feature.
    EXPECT_TRUE(attributeContains(a, a)) << "a descendant has A's key";
    EXPECT_FALSE(attributeContains(b, b));
    // loop1 reaches itself through loop2, while the search through the loop still ends with false
    // for an attribute that is not in it.
    EXPECT_TRUE(attributeContains(loop1, loop1));
    EXPECT_FALSE(attributeContains(loop1, a));
}

} // namespace
} // namespace gp_test
