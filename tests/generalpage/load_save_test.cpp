/*
 * Exercises the General page's load and save against host configurations, host items and services
 * built by the shared fixture. Load tests cover which editors a read-only flag or a name lock
 * disables, the removal of earlier messages, and the working copy the page takes and drops. Save
 * tests cover commit order, names that are invalid or that the code page cannot hold, and retries
 * after failure. Later tests cover the help topic per host mode and the order in which attribute
 * pages save. Object lifetimes are checked through Census live counts, and host calls are checked
 * through the operation log in state.
 */
#include "GeneralPageTestSupport.h"

#include "objects/Census.h"
#include "variable/dialog/AttribConfPage.h"
#include "vq/qel/exception/Exception.h"
#include "win/codepage.h"

#include <QVBoxLayout>

namespace gp_test {
namespace {

class LoadTest : public GeneralPageTest {
protected:
    // Builds group G and type T in context ctx, joined by mapping 1, and returns a configuration
    // over them; the pointer is not released here.
    tsvhost::ConfigurationImpl* plainSource()
    {
        auto* g = group("G", {"ctx"});
        auto* t = type("T", "Type", {"ctx"});
        mapping(1, g, t);
        return configuration(g, t, "ctx");
    }
    // A working copy of a plain source, as the dialog hands the page.
    tsvhost::ConfigurationImpl* dialogWorkingCopy()
    {
        // createWorkingCopy writes its result through the out pointer, so raw must start null and
        // is only read after the call.
        Configuration* raw = nullptr;
        plainSource()->createWorkingCopy(&raw);
        // Keeping the copy in the fixture's configurations list keeps it alive while the returned
        // raw pointer is in use.
        configurations.push_back(RefPointer<Configuration>::adopt(raw));
        return static_cast<tsvhost::ConfigurationImpl*>(raw);
    }
};

// One row of the enable table. A row with withItem false ignores lockAt. Any nonzero locked value
// locks the name, as the row with 7 shows.
struct LockCase {
    const char* name;
    bool readOnly;
    bool withItem;
    int lockAt; // -1 none, 0 the item, 1 its parent
    int locked;
    bool nameEnabled;
    bool othersEnabled;
};

TEST_F(LoadTest, EditorsFollowReadOnlyFlagAndNameLock)
{
    // Read-only disables every editor, even when a service leaves the name free, so the lock only
    // ever matters for the name editor.
    const LockCase cases[] = {
        {"no item", false, false, -1, 0, true, true},
        {"no service up the items", false, true, -1, 0, true, true},
        {"item locks the name", false, true, 0, 1, false, true},
        {"parent locks the name", false, true, 1, 7, false, true},
        {"parent leaves the name free", false, true, 1, 0, true, true},
        {"read-only, no service", true, true, -1, 0, false, false},
        {"read-only, name free", true, true, 0, 0, false, false},
    };
    tsvhost::ConfigurationImpl* source = plainSource();
    attachPage();
    GeneralPageTestAccess a = access();
    // The same source and page serve every row, so each load must set the enable state afresh and
    // not keep the previous row's.
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* lock = new tsvhost::NameLockServiceImpl(c.locked);
        auto* provider = new tsvhost::ServiceProviderImpl(lock);
        // The provider goes on the parent only for lockAt 1 and on the item only for lockAt 0;
        // with -1 neither carries it, so no service is found up the items.
        auto* parent = new tsvhost::HostItemImpl(QStringLiteral("parent"), nullptr,
                                                 c.lockAt == 1 ? provider : nullptr);
        auto* item = new tsvhost::HostItemImpl(QStringLiteral("item"), parent,
                                               c.lockAt == 0 ? provider : nullptr);
        source->setHostItem(c.withItem ? item : nullptr);
        source->setReadOnly(c.readOnly);
        // The test drops its own references right after attaching, so only the source and the page
        // keep these objects alive.
        item->Release();
        parent->Release();
        provider->Release();
        lock->Release();

        page->load(source);
        EXPECT_EQ(a.nameEdit()->isEnabled(), c.nameEnabled);
        EXPECT_EQ(a.varTypeCombo()->isEnabled(), c.othersEnabled);
        EXPECT_EQ(a.dataTypeCombo()->isEnabled(), c.othersEnabled);
        EXPECT_EQ(a.checkBoxStack()->isEnabled(), c.othersEnabled);
        EXPECT_EQ(a.varTypePaneStack()->isEnabled(), c.othersEnabled);
        EXPECT_EQ(a.hostItem() != nullptr, c.withItem);
    }
    // Detaching and loading once more makes the page let go of the last item too, so the zero
    // counts show that nothing from any row survives.
    source->setHostItem(nullptr);
    page->load(source);
    EXPECT_EQ(tsvhost::Census::live("HostItem"), 0);
    EXPECT_EQ(tsvhost::Census::live("HostNameLockService"), 0);
}

TEST_F(LoadTest, LoadRemovesEarlierMessagesAndChecksNothing)
{
    tsvhost::ConfigurationImpl* source = plainSource();
    // Leading apostrophe, slash and trailing space would all fail the name check, so the text
    // shows that load leaves the check alone.
    source->initName(QStringLiteral("'bad/name "));
    attachPage();
    // Ids 5 and 7 act as messages left from earlier edits; load must remove the data type message
    // before the name message.
    access().dataTypeMessageId() = 5;
    access().nameMessageId() = 7;
    // Clearing here makes the journal start with what load does.
    dialog.messages.journal.clear();

    page->load(source);
    ASSERT_GE(dialog.messages.journal.size(), 2);
    EXPECT_EQ(dialog.messages.journal.mid(0, 2), QStringList({"remove 5", "remove 7"}));
    EXPECT_EQ(access().nameMessageId(), -1);
    EXPECT_EQ(access().nameEdit()->text(), QStringLiteral("'bad/name "));
    // No message with this code is posted, although the loaded name would fail the check.
    for (int code : dialog.messages.codes())
        EXPECT_NE(code, static_cast<int>(0x8BBB0037u));
    EXPECT_EQ(dialog.messages.foreignPages, 0);
}

TEST_F(LoadTest, EachLoadTakesAFreshWorkingCopyAndReleasesThePrevious)
{
    tsvhost::ConfigurationImpl* source = plainSource();
    attachPage();
    page->load(source);
    Configuration* first = access().workingCopy();
    ASSERT_NE(first, nullptr);
    // The copy is a separate object, so edits made on the page do not reach the source before a
    // save.
    EXPECT_NE(first, static_cast<Configuration*>(source));
    page->load(source);
    EXPECT_NE(access().workingCopy(), nullptr);
    // Two live configurations means the source and the second copy, so the second load released
    // the first copy.
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 2);
}

TEST_F(LoadTest, SaveCommitsFirstThenWritesNameAndDropsItsCopy)
{
    // The target is itself a working copy, as the dialog hands it to the page.
    tsvhost::ConfigurationImpl* target = dialogWorkingCopy();
    attachPage();
    page->load(target);
    auto* copy = static_cast<tsvhost::ConfigurationImpl*>(access().workingCopy());
    // The copy's name differs from the edited text, so the expected target name of Edited shows
    // that setName runs after the commit.
    copy->setName(vq::qel::String("FromCopy"));
    const QString copyId = copy->id(); // the copy is gone after the save
    access().nameEdit()->setText(QStringLiteral("Edited"));
    // Clearing here leaves only the save's operations in the log.
    state->clearLog();

    page->save(target, true);
    EXPECT_EQ(QString::fromLatin1(target->getName().c_str()), QStringLiteral("Edited"));
    const QStringList log = state->operations();
    // Log entries read as the object id, the operation and its argument; the commit entry names
    // the copy it took over.
    const int commit = log.indexOf(target->id() + " commit " + copyId);
    const int setName = log.indexOf(target->id() + " setName Edited");
    ASSERT_GE(commit, 0) << log.join('\n').toStdString();
    EXPECT_GT(setName, commit);
    // Every setDataType must come after the commit, or the commit would overwrite it.
    for (const QString& entry : state->entries(QStringLiteral("setDataType")))
        EXPECT_GT(log.indexOf(entry), commit);
    // After a save that goes through, the page holds no copy.
    EXPECT_EQ(access().workingCopy(), nullptr);
    // The source, the target; the page's copy is gone.
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 2);
}

// Without a working copy of its own the page would show nothing of the
// configuration and save only the name: it refuses to load, with the host's error.
TEST_F(LoadTest, RefusedWorkingCopyRefusesTheLoad)
{
    tsvhost::ConfigurationImpl* source = plainSource();
    attachPage();
    // Only the next createWorkingCopy fails, so the second load further down needs no reset.
    state->injectOnce(QStringLiteral("createWorkingCopy"), static_cast<int>(0x8BBB0200u));
    try {
        page->load(source);
        ADD_FAILURE() << "the load went through without a working copy";
    } catch (const vq::qel::exception::Exception& e) {
        // The page passes on the host's code unchanged.
        EXPECT_EQ(e.getErrorCode(), static_cast<int>(0x8BBB0200u));
    }
    EXPECT_EQ(access().workingCopy(), nullptr);

    // The next load works as usual.
    page->load(source);
    EXPECT_NE(access().workingCopy(), nullptr);
    // The enabled combo shows that editors come back after the refused load.
    EXPECT_TRUE(access().varTypeCombo()->isEnabled());
}

// A save that finds the page without a copy of its own (its last save went
// through, the dialog stayed open) goes on from what that save left.
TEST_F(LoadTest, SaveWithoutACopyOfItsOwnWritesEverythingAgain)
{
    tsvhost::ConfigurationImpl* target = dialogWorkingCopy();
    attachPage();
    page->load(target);
    // The first save drops the copy, which sets up the case under test.
    page->save(target, true);
    ASSERT_EQ(access().workingCopy(), nullptr);

    access().nameEdit()->setText(QStringLiteral("Again"));
    state->clearLog();
    page->save(target, true);
    EXPECT_EQ(QString::fromLatin1(target->getName().c_str()), QStringLiteral("Again"));
    // The second save still commits exactly once, with no copy of the page's own.
    EXPECT_EQ(state->count(QStringLiteral("commit")), 1);
    EXPECT_EQ(access().workingCopy(), nullptr);
    // Still two: the second save leaves no new configuration alive.
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 2);
}

TEST_F(LoadTest, SavingAnInvalidNameStoresItAsTyped)
{
    tsvhost::ConfigurationImpl* source = plainSource();
    attachPage();
    page->load(source);
    // nameChanged runs the check and posts a message, while setText gives save the text it reads;
    // both are needed.
    access().nameChanged(QStringLiteral("a/b"));
    access().nameEdit()->setText(QStringLiteral("a/b"));
    EXPECT_GE(access().nameMessageId(), 0);
    // The open message does not stop the page's save: the text is stored as typed.
    page->save(source, true);
    EXPECT_EQ(QString::fromLatin1(source->getName().c_str()), QStringLiteral("a/b"));
}

TEST_F(LoadTest, NameTheCodePageCannotHoldIsMarkedAndNeverSaved)
{
    // Each row pairs a code page with a name whose last character it cannot hold: under 65001 that
    // character is a lone high surrogate.
    struct Case {
        unsigned codePage;
        QString name;
    } cases[] = {
        {1252, QStringLiteral("Druck") + QChar(0x5727)},
        {65001, QStringLiteral("Druck") + QChar(0xD800)},
    };
    tsvhost::ConfigurationImpl* source = plainSource();
    attachPage();
    page->load(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // The code page is process-wide, so it is set back to 65001 after the loop for the tests
        // that follow.
        win::setCodePage(c.codePage);
        // Captured so the check after the save can show that the name was not written.
        const std::string before = source->getName().c_str();
        dialog.messages.errorTexts.clear();
        access().nameEdit()->setText(c.name);
        access().nameChanged(c.name);
        EXPECT_GE(access().nameMessageId(), 0);
        EXPECT_EQ(dialog.messages.errorTexts,
                  QStringList{"The name contains characters that cannot be stored in the system code page."});
        // Unlike an invalid name, a name the code page cannot hold is not stored.
        page->save(source, true);
        EXPECT_EQ(source->getName().c_str(), before);
        // A name the code page holds is saved again.
        access().nameEdit()->setText(QStringLiteral("Druck\u00e4"));
        access().nameChanged(access().nameEdit()->text());
        EXPECT_EQ(access().nameMessageId(), -1);
        page->save(source, true);
        // The stored bytes for ä differ between the two code pages, so the comparison goes through
        // WString.
        EXPECT_EQ(QString::fromUtf16(vq::qel::WString(source->getName()).c_str()), QStringLiteral("Druck\u00e4"));
    }
    win::setCodePage(65001);
}

// runtime picks the topic and file; dialogResult is what the dialog's help call returns, and shown
// is what showHelp should report.
struct HelpCase {
    bool runtime;
    int dialogResult;
    const char* topic;
    const char* file;
    bool shown;
};

TEST_F(GeneralPageTest, HelpTopicFollowsHostMode)
{
    // Only result 0 counts as shown; both 3 and -1 count as not shown.
    const HelpCase cases[] = {
        {true, 0, "dq_variable_page.html", "tremsk.chm", true},
        {false, 0, "variable_page.html", "ztdialog.chm", true},
        {false, 3, "variable_page.html", "ztdialog.chm", false},
        {true, -1, "dq_variable_page.html", "tremsk.chm", false},
    };
    attachPage();
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.topic + std::string(" ") + std::to_string(c.dialogResult));
        helper->setRuntimeHost(c.runtime);
        dialog.helpResult = c.dialogResult;
        dialog.helpRequests.clear();
        EXPECT_EQ(page->showHelp(), c.shown);
        // Exactly one help request per call, whether or not it is shown.
        ASSERT_EQ(dialog.helpRequests.size(), 1u);
        EXPECT_EQ(dialog.helpRequests[0].first, c.topic);
        EXPECT_EQ(dialog.helpRequests[0].second, c.file);
    }
}

// An attribute page whose save can be told to fail.
class FailingPage
    : public vq::qel::RefCountedImplementation<vq::variable::dialog::AttribConfPage,
                                               vq::qel::RefCountedThreadSafePolicy> {
public:
    const vq::qel::WString& name() const override { return pageName; }
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override { return none; }
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override { return none; }
    void load(Configuration*) override {}
    // Counts every call before it throws, so the test can see the page tried to save.
    void save(Configuration*, bool) override
    {
        ++saves;
        if (fail)
            throw vq::qel::exception::Exception();
    }
    bool hasHelp() const override { return false; }
    bool showHelp() override { return false; }
    bool enabledWhenReadOnly() const override { return false; }
    // Gives the container a layout to hold the page.
    void attach(vq::variable::dialog::PageContainer* container) override
    {
        container->setLayout(new QVBoxLayout);
    }

    vq::qel::WString pageName{u"Options"};
    vq::qel::DLLVector<vq::qel::WString> none;
    // Starts true, so the first save throws.
    bool fail = true;
    int saves = 0;
};

// An attribute with a configuration page, which the stand-in's attributes lack.
class PagedAttribute : public vq::variable::VariableMappingSupportedAttribute {
public:
    // Borrows both pointers and owns neither; the feature and the page must outlive the attribute.
    PagedAttribute(vq::variable::Feature* ownFeature, vq::variable::dialog::Page* ownPage)
        : feature(ownFeature), page(ownPage)
    {
    }
    vq::variable::Feature* getFeature() const override { return feature; }
    bool getDefault() const override { return true; }
    // Not editable and with no value accessor, so only the page makes this attribute matter to the
    // save.
    bool isEditable() const override { return false; }
    vq::variable::dialog::Page* getPage() const override { return page; }
    vq::variable::AttributeValueAccessor* getValueAccessor() const override { return nullptr; }
    const vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*>& getChildren() const override
    {
        return children;
    }

    vq::variable::Feature* feature;
    vq::variable::dialog::Page* page;
    vq::qel::DLLVector<vq::variable::VariableMappingSupportedAttribute*> children;
};

TEST_F(GeneralPageTest, SaveWritesAttributeInterfacesAfterTheirChildren)
{
    auto* g = group("G", {"ctx"});
    auto* t = type("T", "Type", {"ctx"});
    auto* m = mapping(1, g, t);
    auto* parent = attribute("Parent", true, true);
    auto* child = attribute("Child", false, true);
    // Parent is listed first but names Child, so Child must be saved first.
    parent->children_.push_back(child);
    m->attributes_.push_back(parent);
    m->attributes_.push_back(child);
    tsvhost::ConfigurationImpl* source = configuration(g, t, "ctx");
    attachPage();
    page->load(source);
    state->clearLog();

    page->save(source, true);
    // Only setAttribute entries are compared, in log order.
    EXPECT_EQ(state->entries(QStringLiteral("setAttribute")),
              QStringList({source->id() + " setAttribute Child", source->id() + " setAttribute Parent"}));
}

TEST_F(GeneralPageTest, FailedAttributeSaveLeavesThePageOnACopyOfItsOwn)
{
    RefPointer<FailingPage> failing(new FailingPage);
    auto* g = group("G", {"ctx"});
    auto* t = type("T", "Type", {"ctx"});
    auto* m = mapping(1, g, t);
    // paged lives on the stack, so it must be taken off the mapping's list before the test ends.
    PagedAttribute paged(feature("Paged"), failing.get());
    m->attributes_.push_back(&paged);
    tsvhost::ConfigurationImpl* source = configuration(g, t, "ctx");
    attachPage();
    page->load(source);
    access().nameEdit()->setText(QStringLiteral("Renamed"));

    // The save fails after the page has taken its copy; afterwards the page must still hold a
    // copy, so later edits cannot go straight into the target.
    EXPECT_THROW(page->save(source, true), vq::qel::exception::Exception);
    EXPECT_EQ(failing->saves, 1);
    Configuration* after = access().workingCopy();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, static_cast<Configuration*>(source)) << "later edits must not go straight into the target";

    // The user stays on the page; the next save goes through.
    failing->fail = false;
    state->clearLog();
    page->save(source, true);
    EXPECT_EQ(failing->saves, 2);
    // The retry calls the failing page again and commits once.
    EXPECT_EQ(state->count(QStringLiteral("commit")), 1);
    EXPECT_EQ(QString::fromLatin1(source->getName().c_str()), QStringLiteral("Renamed"));
    EXPECT_EQ(access().workingCopy(), nullptr);

    // The pane borrows the page: the page goes after the General page.
    delete container;
    // Nulling these keeps fixture teardown from touching the deleted container and page again.
    container = nullptr;
    page = nullptr;
    // Removes the pointer to the stack object paged before it goes out of scope.
    m->attributes_.clear();
}

// Save order of the attribute user interfaces, by attribute list.
struct OrderCase {
    const char* name;
    // Feature names of the interfaces in list order; "X>Y,Z": X lists Y and Z as children.
    std::vector<const char*> attributes;
    // Indices into attributes, in the order they are saved.
    std::vector<unsigned> order;
};

TEST_F(GeneralPageTest, AttributeInterfacesSaveAfterTheirChildren)
{
    // In "shared key", index 1 saves before A and the second K keeps its place. In "cycle", B
    // saves first and A follows, each once. A key that lists itself is ignored.
    const OrderCase cases[] = {
        {"independent", {"A", "B", "C"}, {0, 1, 2}},
        {"child listed later is saved first", {"A>B", "B"}, {1, 0}},
        {"chain", {"A>B", "B>C", "C"}, {2, 1, 0}},
        {"shared key leads to the first only", {"A>K", "K", "K"}, {1, 0, 2}},
        {"child without interface is passed over", {"A>Z", "B"}, {0, 1}},
        {"cycle saves each once", {"A>B", "B>A"}, {1, 0}},
        {"own key among children", {"A>A", "B"}, {0, 1}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tsvhost::SupportedAttributeImpl*> made;
        std::vector<QStringList> children;
        for (const char* entry : c.attributes) {
            const QStringList parts = QString::fromLatin1(entry).split('>');
            // Each listed entry gets its own attribute, even when an earlier entry has the same
            // feature name.
            made.push_back(attribute(parts[0], false, false));
            children.push_back(parts.size() > 1 ? parts[1].split(',') : QStringList());
        }
        for (size_t i = 0; i < made.size(); ++i)
            for (const QString& child : children[i]) {
                // The child's own attribute object; its key is what counts.
                tsvhost::SupportedAttributeImpl* target = nullptr;
                // The loop keeps the last match, so with two K entries A's child is the second K;
                // yet index 1 saves first, which shows that order goes by key.
                for (auto* m : made)
                    if (m->getFeature()->getKey() == feature(child)->getKey())
                        target = m;
                // A child name missing from the list gets an attribute outside it, as Z does.
                made[i]->children_.push_back(target ? target : attribute(child, false, false));
            }
        // attributeSaveOrder takes const pointers, so the list is copied into that form.
        std::vector<const vq::variable::VariableMappingSupportedAttribute*> list(made.begin(), made.end());
        const std::vector<vq::qel::uint32> order = vq::variable::dialog::attributeSaveOrder(list);
        // The uint32 results are turned into unsigned so they compare with the expected vector.
        EXPECT_EQ(std::vector<unsigned>(order.begin(), order.end()), c.order);
    }
}

} // namespace
} // namespace gp_test
