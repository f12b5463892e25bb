// The stand-in host's own behaviour that the dialog tests rely on.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstring>
#include <sys/stat.h>
#include <memory>
#include <string>

#include "objects/ControlFiles.h"
#include "objects/ControlPictures.h"
#include "objects/HostModel.h"
#include "objects/Runtime.h"
#include "objects/Text.h"
#include "vq/qel/zt/HostService.h"
#include "win/memory.h"
#include "ztrt_test.h"

using namespace tsvhost;
namespace vv = vq::variable;

namespace {

// The code used for every injected refusal. The helper's error-text lookup maps it to "Refused.".
const int kRefused = static_cast<int>(0x8BBB0200u);

class HostModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records the live host objects, held references and live variants before the model loads,
        // so TearDown checks only what this test left behind.
        liveBefore_ = Census::liveTotal();
        refsBefore_ = Census::referencesTotal();
        variantsBefore_ = ztrtTest_liveVariants();
        QString error;
        model_ = HostModel::fromFile(QStringLiteral(TSV_TEST_DIR "/model.json"), &error);
        ASSERT_TRUE(model_) << error.toStdString();
    }

    void TearDown() override
    {
        // Releases the held configurations while the model that made them still exists, then
        // destroys the model before the census is compared.
        held_.clear();
        model_.reset();
        // Nothing the host handed out is left behind.
        EXPECT_EQ(Census::liveTotal(), liveBefore_) << Census::report().toStdString();
        EXPECT_EQ(Census::referencesTotal(), refsBefore_) << Census::report().toStdString();
        EXPECT_EQ(Census::overReleases(), 0);
        EXPECT_EQ(ztrtTest_liveVariants(), variantsBefore_);
    }

    // A configuration released at the end of the test.
    ConfigurationImpl* source(const QString& id = QString())
    {
        QString error;
        ConfigurationImpl* c = model_->makeConfiguration(id, &error);
        EXPECT_NE(c, nullptr) << error.toStdString();
        held_.emplace_back(c);
        return c;
    }

    // createWorkingCopy can hand out null when refused; only a non-null copy is held, and null is
    // returned as is.
    ConfigurationImpl* copyOf(vv::Configuration* c)
    {
        vv::Configuration* copy = nullptr;
        c->createWorkingCopy(&copy);
        if (copy)
            held_.emplace_back(static_cast<ConfigurationImpl*>(copy));
        return static_cast<ConfigurationImpl*>(copy);
    }

    vv::Feature* feature(const char* name) { return model_->registry()->feature(QLatin1String(name)); }

    static QStringList names(const vq::qel::DLLVector<vv::Feature*>& list)
    {
        QStringList out;
        for (const vv::Feature* f : list)
            out.append(fromW(f->getName()));
        return out;
    }

    // Deleter for held_: configurations are given back with release(), not delete.
    struct Release {
        void operator()(ConfigurationImpl* c) const { c->release(); }
    };

    std::unique_ptr<HostModel> model_;
    std::vector<std::unique_ptr<ConfigurationImpl, Release>> held_;
    int liveBefore_ = 0;
    int refsBefore_ = 0;
    long long variantsBefore_ = 0;
};

TEST_F(HostModelTest, WorkingCopyChangesReachTheSourceOnlyThroughCommit)
{
    ConfigurationImpl* src = source();
    ConfigurationImpl* copy = copyOf(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isWorkingCopy());
    // The only reference to the copy is the one held_ keeps.
    EXPECT_EQ(copy->references(), 1);
    EXPECT_NE(copy->getDataType(), src->getDataType()) << "a copy owns its own data type";

    copy->addFeature(feature("Buffering"));
    EXPECT_EQ(copy->getLastError(), 0);
    copy->removeFeature(feature("Scaling"));
    copy->setName(toNarrow(QStringLiteral("Renamed")));
    // Until commit, the source still shows its own features and name.
    EXPECT_EQ(names(src->getFeatures()), (QStringList{"Logging", "Scaling"}));
    EXPECT_EQ(fromNarrow(src->getName()), QStringLiteral("Pressure"));

    src->commit(copy);
    EXPECT_EQ(src->getLastError(), 0);
    EXPECT_EQ(names(src->getFeatures()), (QStringList{"Buffering", "Logging"}));
    EXPECT_EQ(fromNarrow(src->getName()), QStringLiteral("Renamed"));
    EXPECT_EQ(model_->state().count(QStringLiteral("commit")), 1);
    // Only the source and its copy are alive; commit made no further configuration.
    EXPECT_EQ(Census::live("Configuration"), 2);
}

TEST_F(HostModelTest, InjectedErrorFailsOnlyTheNextMatchingOperationAndChangesNothing)
{
    ConfigurationImpl* src = source();
    ConfigurationImpl* copy = copyOf(src);
    model_->state().injectOnce(QStringLiteral("addFeature"), kRefused, QStringLiteral("buffering"), Target::Copy);

    src->addFeature(feature("Buffering"));  // the source is not targeted
    EXPECT_EQ(src->getLastError(), 0);
    copy->addFeature(feature("alarming"));  // another feature is not targeted
    EXPECT_EQ(copy->getLastError(), 0);
    copy->addFeature(feature("Buffering"));
    EXPECT_EQ(copy->getLastError(), kRefused);
    EXPECT_FALSE(copy->hasFeature(QStringLiteral("Buffering")));
    // Every operation leaves its own result: a later success clears the code.
    copy->addFeature(feature("Buffering"));
    EXPECT_EQ(copy->getLastError(), 0);
    EXPECT_TRUE(copy->hasFeature(QStringLiteral("Buffering")));
    EXPECT_EQ(model_->state().pendingInjections(), 0);
    // The four getLastError calls in this test, at 925, 927, 929 and 933, are each logged.
    EXPECT_EQ(model_->state().entries(QStringLiteral("getLastError")).size(), 4);
}

TEST_F(HostModelTest, AnInjectionWithoutOperationFailsTheNthOperationWhicheverItIs)
{
    ConfigurationImpl* src = source();
    ConfigurationImpl* copy = copyOf(src);
    const int before = model_->state().operationCount();
    // An injection with no operation and skip 2 lets two operations pass and fails the third. Here
    // setName and addFeature pass and the first removeFeature fails. The getLastError calls are
    // not counted, since four operations in all are logged.
    Injection any;
    any.code = kRefused;
    any.skip = 2;
    model_->state().inject(any);
    copy->setName(toNarrow(QStringLiteral("Renamed")));
    copy->addFeature(feature("Buffering"));
    EXPECT_EQ(copy->getLastError(), 0);
    copy->removeFeature(feature("Logging"));
    EXPECT_EQ(copy->getLastError(), kRefused);
    EXPECT_TRUE(copy->hasFeature(QStringLiteral("Logging")));
    copy->removeFeature(feature("Logging"));
    EXPECT_EQ(copy->getLastError(), 0);
    EXPECT_EQ(model_->state().operationCount() - before, 4);
}

TEST_F(HostModelTest, RefusedWorkingCopyIsNullAndRefusedCommitKeepsTheSource)
{
    ConfigurationImpl* src = source();
    model_->state().injectOnce(QStringLiteral("createWorkingCopy"), kRefused);
    // `none` is preset to a non-null value, its own address, so the test shows that a refused copy
    // writes null.
    vv::Configuration* none = reinterpret_cast<vv::Configuration*>(&none);
    src->createWorkingCopy(&none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(src->getLastError(), kRefused);

    ConfigurationImpl* copy = copyOf(src);
    copy->removeFeature(feature("Logging"));
    model_->state().injectOnce(QStringLiteral("commit"), kRefused, QString(), Target::Source);
    src->commit(copy);
    EXPECT_EQ(src->getLastError(), kRefused);
    EXPECT_TRUE(src->hasFeature(QStringLiteral("Logging")));
}

// Memory the host cannot have fails a copy or a commit whole: the target is
// as it was, the error says so, and nothing is left behind.
TEST_F(HostModelTest, CopyAndCommitWithoutMemoryChangeNothingAndSaySo)
{
    ConfigurationImpl* src = source();
    ConfigurationImpl* edited = copyOf(src);
    ASSERT_NE(edited, nullptr);
    edited->setName(toNarrow(QStringLiteral("Renamed")));
    edited->removeFeature(feature("Logging"));
    const QJsonObject original = src->toJson();
    const QJsonObject wanted = edited->toJson();
    int refusedCopies = 0;
    int refusedCommits = 0;
    // For nth from 1 to 40, the nth task-memory allocation fails once in a copy and once in a
    // commit. The failure is cleared right after each call so the surrounding setup is unaffected.
    // Each kind must be refused at least once, and a refusal must leave the target exactly as
    // before.
    for (unsigned nth = 1; nth <= 40; ++nth) {
        SCOPED_TRACE(nth);
        vv::Configuration* copy = nullptr;
        win::taskMemFailNth(nth);
        src->createWorkingCopy(&copy);
        win::taskMemClearFailure();
        if (copy) {
            EXPECT_EQ(src->getLastError(), 0);
            copy->release();
        } else {
            EXPECT_NE(src->getLastError(), 0);
            ++refusedCopies;
        }

        // A fresh target each round, compared by JSON, so a partly applied commit would show up as
        // a difference from both `original` and `wanted`.
        ConfigurationImpl* target = copyOf(src);
        ASSERT_NE(target, nullptr);
        win::taskMemFailNth(nth);
        target->commit(edited);
        win::taskMemClearFailure();
        if (target->getLastError() == 0) {
            EXPECT_EQ(target->toJson(), wanted);
        } else {
            EXPECT_EQ(target->toJson(), original);
            ++refusedCommits;
        }
    }
    EXPECT_GT(refusedCopies, 0);
    EXPECT_GT(refusedCommits, 0);
}

TEST_F(HostModelTest, ValidatorsAnswerByRuleKindAndFlag)
{
    struct Case {
        const char* feature;
        int kind;             // 1 or 2
        const char* dataType; // JSON
        bool flag;            // Buffering:Allowed
        bool expected;
    } cases[] = {
        {"Logging", 1, "\"string\"", false, true},
        {"alarming", 1, "\"i16\"", false, true},
        {"alarming", 1, "\"boolean\"", false, false},
        {"alarming", 1, "{\"type\":\"fixedPoint\",\"wordLength\":8}", false, true},
        {"Scaling", 2, "{\"type\":\"fixedPoint\",\"wordLength\":8}", false, false},
        {"Scaling", 2, "\"string\"", false, true},
        {"Scaling", 1, "\"string\"", false, false},
        {"Buffering", 2, "\"double\"", true, true},
        {"Buffering", 2, "\"double\"", false, false},
    };
    ConfigurationImpl* c = source();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.feature) + " kind " + std::to_string(k.kind) + " " + k.dataType);
        QString error;
        // The data-type JSON is wrapped in brackets and element 0 is taken, because
        // QJsonDocument::fromJson parses only an array or an object at the top, and rows like
        // "string" are bare values.
        ZtVariant* type = variantFromJson(QJsonDocument::fromJson(QByteArray("[") + k.dataType + "]")
                                              .array()
                                              .at(0),
                                          &error);
        ASSERT_NE(type, nullptr) << error.toStdString();
        // Set for every row. Only the Buffering kind-2 rows depend on it: flag true gives true and
        // flag false gives false for the same double.
        c->initFlag(QStringLiteral("Buffering:Allowed"), k.flag);
        // The kind picks the interface id; only kind 2's validate also receives the configuration.
        const vq::qel::WChar* iid = k.kind == 2 ? vv::kVariablePropertyGroupValidator2Iid
                                                : vv::kVariablePropertyGroupValidatorIid;
        const auto& list = feature(k.feature)->getInterfaces(iid, u"");
        ASSERT_EQ(list.size(), 1u);
        bool answer;
        if (k.kind == 2)
            answer = dynamic_cast<vv::VariablePropertyGroupValidator2*>(list.front())->validate(type, c);
        else
            answer = dynamic_cast<vv::VariablePropertyGroupValidator*>(list.front())->validate(type);
        EXPECT_EQ(answer, k.expected);
        ZtVariantDestroy(type);
    }
    // A feature without validators lists none; an odd object is no validator.
    EXPECT_TRUE(feature("Networking")->getInterfaces(vv::kVariablePropertyGroupValidatorIid, u"").empty());
    const auto& odd = feature("Odd")->getInterfaces(vv::kVariablePropertyGroupValidator2Iid, u"");
    ASSERT_EQ(odd.size(), 1u);
    // "Odd" lists one object under the kind-2 id that does not cast to a kind-2 validator.
    EXPECT_EQ(dynamic_cast<vv::VariablePropertyGroupValidator2*>(odd.front()), nullptr);
    // Scaling's kind-2 validator counted the two kind-2 Scaling rows. The kind-1 Scaling row asked
    // the kind-1 list instead.
    EXPECT_EQ(model_->registry()->feature(QStringLiteral("Scaling"))->validator2()->calls(), 2);
}

TEST_F(HostModelTest, FindMappingsTakesNullAsAnyAndNeedsTheContextInGroupAndType)
{
    FeatureRegistryImpl* r = model_->registry();
    struct Case {
        const char* group;
        const char* type;
        const char* context;
        QList<int> ids;
    } cases[] = {
        {nullptr, nullptr, nullptr, {1, 2, 3}},
        {nullptr, "vq.single", "Local", {1, 3}},
        {"Published", nullptr, nullptr, {2}},
        {nullptr, nullptr, "Network", {2}},
        {"Single", "vq.network", nullptr, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.group ? k.group : "-") + "/" + (k.type ? k.type : "-") + "/"
                     + (k.context ? k.context : "-"));
        vq::qel::DLLVector<vv::VariableMapping*> found;
        // A null group, type or context matches any value.
        r->findMappings(&found, k.group ? r->group(QLatin1String(k.group)) : nullptr,
                        k.type ? r->type(QLatin1String(k.type)) : nullptr,
                        k.context ? r->context(QLatin1String(k.context)) : nullptr);
        QList<int> ids;
        for (const vv::VariableMapping* m : found)
            ids.append(m->getId());
        EXPECT_EQ(ids, k.ids);
    }
    ConfigurationImpl* c = source();
    ASSERT_NE(r->findMapping(c), nullptr);
    EXPECT_EQ(r->findMapping(c)->getId(), 1);
    // A configuration made with id "bare" has no mapping.
    EXPECT_EQ(r->findMapping(source(QStringLiteral("bare"))), nullptr);
}

TEST_F(HostModelTest, FindAttributeGroupsAdmitsByRequiredOneOfAndAllowed)
{
    struct Case {
        QStringList features;
        QStringList groups;
    } cases[] = {
        {{}, {"Single"}},
        {{"Logging"}, {"Single", "Either"}},
        {{"Logging", "Logging"}, {"Single", "Either"}},  // a set: twice counts once
        {{"Logging", "Networking"}, {"Published"}},
        {{"Networking", "Scaling"}, {}},
        {{"Buffering", "Logging"}, {"Single", "Either"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.features.join(QLatin1Char(',')).toStdString());
        vq::qel::DLLVector<vv::Feature*> set;
        for (const QString& name : k.features)
            set.push_back(model_->registry()->feature(name));
        vq::qel::DLLVector<vv::AttributeGroup*> found;
        model_->registry()->findAttributeGroups(&found, set);
        QStringList groups;
        for (const vv::AttributeGroup* g : found)
            groups.append(fromW(g->getName()));
        EXPECT_EQ(groups, k.groups);
    }
}

// "alarming" comes before "Buffering" although 'a' (97) sorts after 'B' (66) in ASCII, so the sort
// ignores case.
TEST_F(HostModelTest, ListsCalledSortedAreSortedCaseInsensitively)
{
    ConfigurationImpl* c = copyOf(source());
    c->addFeature(feature("alarming"));
    c->addFeature(feature("Buffering"));
    EXPECT_EQ(names(c->getFeatures()), (QStringList{"alarming", "Buffering", "Logging", "Scaling"}));
    EXPECT_EQ(names(model_->registry()->mapping(1)->getFeatures()), (QStringList{"Logging", "Scaling"}));
    const auto& contexts = model_->registry()->group(QStringLiteral("Published"))->getContexts();
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(fromW(contexts[0]->getName()), QStringLiteral("Local"));
    // Registry lookups ignore letter case.
    EXPECT_EQ(model_->registry()->findFeature(u"LOGGING"), feature("Logging"));
    EXPECT_EQ(model_->registry()->findFeature(u"Unknown"), nullptr);
    EXPECT_EQ(fromW(feature("Logging")->getKey()), QStringLiteral("vq.logging"));
}

TEST_F(HostModelTest, DefaultValuesAreLaidOutAsTheLibraryReadsThem)
{
    const auto& defaults = model_->registry()->mapping(1)->getDefaultValues();
    ASSERT_EQ(defaults.size(), 5u);
    const auto* base = reinterpret_cast<const unsigned char*>(defaults.begin());
    // Entries lie 40 bytes apart, the stride the library uses to walk the list.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&defaults[1]) - base, 40);
    // The five defaults are -5 as int64, all bits set as uint64, 2.5 as double, the string "text"
    // with kind 3, and 7 as one byte.
    const vv::DefaultValue* v = defaults[0].value;
    EXPECT_EQ(v->kind(), 0);
    EXPECT_EQ(*static_cast<const std::int64_t*>(v->payload()), -5);
    EXPECT_EQ(*static_cast<const std::uint64_t*>(defaults[1].value->payload()), ~std::uint64_t(0));
    EXPECT_EQ(*static_cast<const double*>(defaults[2].value->payload()), 2.5);
    EXPECT_EQ(defaults[3].value->kind(), 3);
    EXPECT_STREQ(static_cast<const vq::qel::String*>(defaults[3].value->payload())->data(), "text");
    EXPECT_EQ(*static_cast<const std::uint8_t*>(defaults[4].value->payload()), 7);

    // Setting them on a configuration and the attribute accessors.
    ConfigurationImpl* c = copyOf(source());
    // The default is stored under its key "k.double". Removing it leaves the configuration with no
    // defaults.
    c->setDefaultValue(defaults[2], static_cast<const double*>(defaults[2].value->payload()));
    EXPECT_EQ(c->defaults().at(QStringLiteral("k.double")).kind, 2);
    c->removeDefaultValue(defaults[2]);
    EXPECT_TRUE(c->defaults().empty());
    const vv::VariableMappingSupportedAttribute* attribute =
        model_->registry()->mapping(1)->getSupportedAttributes().front();
    ASSERT_NE(attribute->getValueAccessor(), nullptr);
    // Preset to {true, true} so the first get must write isSet false.
    vv::AttributeValue value{true, true};
    attribute->getValueAccessor()->get(&value, c);
    EXPECT_FALSE(value.isSet);
    attribute->getValueAccessor()->set(true, c);
    attribute->getValueAccessor()->get(&value, c);
    EXPECT_TRUE(value.isSet && value.value);
    ASSERT_EQ(attribute->getChildren().size(), 1u);
    EXPECT_EQ(attribute->getChildren().front()->getValueAccessor(), nullptr);
    EXPECT_FALSE(attribute->getChildren().front()->isEditable());
}

TEST_F(HostModelTest, HelperAnswersTypeInfoErrorTextsFoldersAndRecordsHelp)
{
    // Host pointers and paths counted before, so releasing the helper must bring both counts back.
    const long long ptrsBefore = ztrtTest_livePtrs();
    const long long pathsBefore = ztrtTest_livePaths();
    HostHelper* helper = model_->makeHelper(QStringLiteral("/srv/resources"));
    ConfigurationImpl* c = source();

    // `kind` is preset so the call must write it. The double type is expected not to yield 15; the
    // fixed-point type below is.
    int kind = 14;
    char* name = nullptr;
    EXPECT_EQ(helper->getTypeInfo(c->getDataType(), &kind, nullptr, &name), 0);
    EXPECT_NE(kind, 15);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "DBL");
    // The type name is host memory and is freed with DSDisposePtr.
    DSDisposePtr(name);
    QString error;
    ZtVariant* fxp = variantFromJson(QJsonDocument::fromJson("{\"type\":\"fixedPoint\",\"wordLength\":16,"
                                                             "\"integerWordLength\":4}")
                                         .object(),
                                     &error);
    kind = 14;
    EXPECT_EQ(helper->getTypeInfo(fxp, &kind, nullptr, nullptr), 0);
    EXPECT_EQ(kind, 15);
    EXPECT_NE(helper->compareTypes(fxp, c->getDataType()), 0);
    EXPECT_EQ(helper->compareTypes(fxp, fxp), 0);
    ZtVariantDestroy(fxp);

    char* text = nullptr;
    EXPECT_TRUE(helper->getErrorText(kRefused, &text));
    EXPECT_STREQ(text, "Refused.");
    DSDisposePtr(text);
    // An unknown code answers false and leaves the text null.
    EXPECT_FALSE(helper->getErrorText(12345, &text));
    EXPECT_EQ(text, nullptr);

    HostPath path = FEmptyPath(nullptr);
    EXPECT_EQ(helper->getResourceFolder(path), 0);
    EXPECT_EQ(pathText(path), QStringLiteral("/srv/resources"));
    EXPECT_EQ(helper->getDialogFolder(path), 0);
    // The dialog folder is the resource folder with "/dialog" appended, written into the same
    // path.
    EXPECT_EQ(pathText(path), QStringLiteral("/srv/resources/dialog"));
    FDestroyPath(&path);

    EXPECT_FALSE(helper->isRuntimeHost());
    helper->setRuntimeHost(true);
    EXPECT_TRUE(helper->isRuntimeHost());
    helper->setHelpResult(3);
    EXPECT_EQ(helper->showHelp("topic.html", "file.chm"), 3);
    ASSERT_EQ(helper->helpRequests().size(), 1);
    EXPECT_EQ(helper->helpRequests().front().second, QStringLiteral("file.chm"));
    EXPECT_TRUE(dynamic_cast<vv::ZTHelper2*>(static_cast<vv::ZTHelper*>(helper)) != nullptr);
    helper->release();
    EXPECT_EQ(ztrtTest_livePtrs(), ptrsBefore);
    EXPECT_EQ(ztrtTest_livePaths(), pathsBefore);
}

TEST_F(HostModelTest, DialogServicesAnswerAsSetAndMakeTheDialogThroughTheFactory)
{
    struct Case {
        DialogHost::Answer answer;
        win::HRESULT hr;
        bool interface;
    } cases[] = {
        {DialogHost::Answer::Services, win::S_OK, true},
        {DialogHost::Answer::NoInterface, win::E_NOINTERFACE, false},
        {DialogHost::Answer::NullInterface, win::S_OK, false},
    };
    // Services gives S_OK with an interface, NoInterface gives E_NOINTERFACE, and NullInterface
    // gives S_OK but no interface. One reference remains each time, so a handed-out interface's
    // reference was given back.
    for (const Case& k : cases) {
        DialogHost* host = model_->makeDialogHost(QStringLiteral("/nonexistent"));
        host->setAnswer(k.answer);
        void* services = nullptr;
        EXPECT_EQ(host->QueryInterface(vv::IID_HostDialogServices, &services), k.hr);
        EXPECT_EQ(services != nullptr, k.interface);
        if (services)
            static_cast<vv::HostDialogServices*>(services)->Release();
        EXPECT_EQ(host->references(), 1);
        host->Release();
    }

    DialogHost* host = model_->makeDialogHost(QStringLiteral("/nonexistent"));
    // Static so the factory lambda can count without capturing anything.
    static int made = 0;
    auto factory = []() -> QDialog* {
        ++made;
        return new QDialog();
    };
    QDialog* slot = nullptr;
    // With storing off, createDialog does not call the factory and leaves the slot null.
    host->setStoreDialog(false);
    host->createDialog(factory, &slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(made, 0);
    host->setStoreDialog(true);
    host->createDialog(factory, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(host->lastDialog(), slot);
    // The host stops reporting the dialog once it is deleted.
    delete slot;
    EXPECT_EQ(host->lastDialog(), nullptr);

    vq::qel::WChar* name = nullptr;
    host->getHelpSubfolder(&name);
    EXPECT_EQ(fromW(name), QStringLiteral("sub"));
    // An empty subfolder reads back as a null name.
    host->setHelpSubfolder(QString());
    host->getHelpSubfolder(&name);
    EXPECT_EQ(name, nullptr);

    // The translation is installed only when the file exists.
    EXPECT_EQ(host->loadTranslation(u"Tarsivel.qm", 0), win::S_FALSE);
    EXPECT_FALSE(host->translationInstalled());
    EXPECT_EQ(host->lastTranslationFile(), QStringLiteral("Tarsivel.qm"));
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Tarsivel.qm")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A translation file without messages: the magic number alone.
    const unsigned char magic[] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                   0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    file.write(reinterpret_cast<const char*>(magic), sizeof magic);
    file.close();
    host->setTranslationFolder(folder.path());
    // With the folder pointing at the written file, loading succeeds and the translation is
    // installed.
    EXPECT_EQ(host->loadTranslation(u"Tarsivel.qm", 0), win::S_OK);
    EXPECT_TRUE(host->translationInstalled());
    host->Release();
}

TEST_F(HostModelTest, NameLockIsFoundUpTheItemsAndEveryReferenceComesBack)
{
    ConfigurationImpl* c = source();
    vv::HostItem* item = nullptr;
    c->getHostItem(&item);
    ASSERT_NE(item, nullptr);
    const int memoryBefore = static_cast<int>(win::taskMemLiveBlocks());
    void* service = nullptr;
    EXPECT_EQ(vq::qel::zt::findServiceUp(vv::IID_HostNameLockService, item, &service), win::S_OK);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(static_cast<vv::HostNameLockService*>(service)->isNameLocked(), 1);
    static_cast<vv::HostNameLockService*>(service)->Release();
    item->Release();
    // Item 0 and item 2 are each described once on the way up.
    EXPECT_EQ(model_->hostItems().at(0)->describeCalls(), 1);
    EXPECT_EQ(model_->hostItems().at(2)->describeCalls(), 1);
    EXPECT_EQ(static_cast<int>(win::taskMemLiveBlocks()), memoryBefore)
        << "the descriptor's text and task memory were freed";
    // The working copies stand for the same item.
    vv::HostItem* copyItem = nullptr;
    copyOf(c)->getHostItem(&copyItem);
    // Every working copy reports the model's one host item.
    EXPECT_EQ(copyItem, model_->hostItem());
    copyItem->Release();
}

TEST(HostModelLoad, RejectsModelsThatReferToUnknownNames)
{
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {"[]", "not a JSON object"},
        {"{\"attributeGroups\": [{\"name\": \"G\", \"allowed\": [\"Nope\"]}]}", "unknown feature \"Nope\""},
        {"{\"features\": [{\"name\": \"F\", \"validators\": [{\"kind\": 1, \"rule\": \"dependsOnFlag\"}]}]}",
         "cannot use that rule"},
        {"{\"configurations\": [{\"id\": \"x\", \"dataType\": \"quaternion\"}]}", "unknown data type"},
    };
    const int live = Census::liveTotal();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.json);
        QString error;
        EXPECT_EQ(HostModel::fromJson(k.json, &error), nullptr);
        EXPECT_TRUE(error.contains(QLatin1String(k.message))) << error.toStdString();
    }
    // The live-object total is unchanged, so models rejected partway through freed what they had
    // built.
    EXPECT_EQ(Census::liveTotal(), live);
}

// What a control file says, as the data type and label the helper hands back.
TEST(ControlFiles, ReadAsTheTypeAndLabelTheySay)
{
    struct Case {
        std::string text;
        int result;
        const char* type; // JSON of the expected data type
        const char* label;
    };
    using namespace std::string_literals;
    // Whitespace is trimmed, CRLF and '#' comments are accepted, a later key wins, unknown keys
    // are ignored, type names ignore case, and a NUL ends the label. A missing type or a malformed
    // line gives ZTRT_ERR_ARGUMENT. Given only wordLength 20, the expected integerWordLength is
    // 10.
    const Case cases[] = {
        {"type=double\n", 0, "\"double\"", nullptr},
        {"# comment\n\n  type = i32  \r\nlabel= Speed control \r\n", 0, "\"i32\"", "Speed control"},
        {"type=fixedPoint\nwordLength=20\nsigned=0", 0,
         R"({"type":"fixedPoint","signed":false,"wordLength":20,"integerWordLength":10})", nullptr},
        {"type=fixedPoint\nintegerWordLength=3\nwordLength=12\nname=Pos\n"
         "attribute.VQ_VARIABLE_QEL_BITFIELD=1\nattribute.B=2\nattribute.B=5\n",
         0, R"({"type":"fixedPoint","wordLength":12,"integerWordLength":3,"name":"Pos",
               "attributes":{"VQ_VARIABLE_QEL_BITFIELD":1,"B":5}})", nullptr},
        {"type=double\ntype=string\nunknown=ignored\n", 0, "\"string\"", nullptr},
        {"type=string\nlabel=Ends here\0hidden\n"s, 0, "\"string\"", "Ends here"},
        {"label=No type\n", ZTRT_ERR_ARGUMENT, nullptr, nullptr},
        {"type=double\nno equals sign\n", ZTRT_ERR_ARGUMENT, nullptr, nullptr},
        {"=double\n", ZTRT_ERR_ARGUMENT, nullptr, nullptr},
        {"type=quaternion\n", ZTRT_ERR_ARGUMENT, nullptr, nullptr},
        {"type=double\nattribute.=1\n", ZTRT_ERR_ARGUMENT, nullptr, nullptr},
        {"type=DOUBLE\n", 0, "\"double\"", nullptr},
        // Lines of other bytes and ASCII lines override each other in order.
        {"type=i8\nname=\xC3\x84x\nname=Plain\n", 0, R"({"type":"i8","name":"Plain"})", nullptr},
        {"type=i8\nlabel=\xC3\x84\nlabel=Later\n", 0, "\"i8\"", "Later"},
        {"type=\xC3\x84\ntype=i16\n", 0, "\"i16\"", nullptr},
        {"type=i16\ntype=d\xC3\xA9\n", ZTRT_ERR_ARGUMENT, nullptr, nullptr},
        // Longer than one read, with a line across the first read's end, and exactly one read long.
        {std::string(4090, '#') + "\ntype=u16\nlabel=Past the first read\n", 0, "\"u16\"", "Past the first read"},
        {"type=i8\nlabel=Exactly\n#" + std::string(4096 - 24, 'x') + "\n", 0, "\"i8\"", "Exactly"},
    };
    // In the "Exactly" row, "type=i8\n" (8) + "label=Exactly\n" (14) + "#" (1) + 4072 x's + "\n"
    // makes 4096 bytes. In the row above, 4091 bytes of comment put "type=u16" across byte 4096.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const long long variantsBefore = ztrtTest_liveVariants();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString path = temp.filePath(QStringLiteral("c%1.ctl").arg(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text.data(), qint64(c.text.size()));
        file.close();
        ZtVariant* type = nullptr;
        HostTextHandle label = nullptr;
        EXPECT_EQ(loadControlFile(path.toUtf8().constData(), &type, &label), c.result);
        if (c.type) {
            QString error;
            const QByteArray json = QByteArray("[") + c.type + "]";
            ZtVariant* expected = variantFromJson(QJsonDocument::fromJson(json).array().at(0), &error);
            ASSERT_NE(expected, nullptr) << error.toStdString();
            ASSERT_NE(type, nullptr);
            EXPECT_EQ(ZtVariantCompare(type, expected), 0)
                << QJsonDocument(variantToJson(type).toObject()).toJson().toStdString();
            ZtVariantDestroy(expected);
        } else {
            EXPECT_EQ(type, nullptr);
        }
        if (c.label) {
            ASSERT_NE(label, nullptr);
            // A label handle points to a block that starts with an int32 length followed by the
            // bytes. memcpy reads the length without assuming alignment.
            const char* block = static_cast<const char*>(*reinterpret_cast<void**>(label));
            std::int32_t length = 0;
            std::memcpy(&length, block, sizeof length);
            EXPECT_EQ(std::string(block + sizeof length, std::size_t(length)), c.label);
            DSDisposeHandle(label);
        } else {
            EXPECT_EQ(label, nullptr);
        }
        if (type)
            ZtVariantDestroy(type);
    }
    ZtVariant* type = nullptr;
    // A missing file gives ZTRT_ERR_NOT_FOUND, and a null label pointer is accepted.
    EXPECT_EQ(loadControlFile(temp.filePath(QStringLiteral("missing.ctl")).toUtf8().constData(), &type, nullptr),
              ZTRT_ERR_NOT_FOUND);
    EXPECT_EQ(ztrtTest_liveVariants(), variantsBefore);
}

// Whatever carries a control file's name is read at once or refused: nothing waits or reads on and on.
TEST(ControlFiles, NamesInAnotherCaseAreFoundAndNoFileOfOtherKindsHangs)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QFile file(temp.filePath(QStringLiteral("Mixed.ctl")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("type=double\n");
    file.close();
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("folder.ctl")));
    ASSERT_EQ(::mkfifo(temp.filePath(QStringLiteral("pipe.ctl")).toUtf8().constData(), 0600), 0);
    // A folder gives ZTRT_ERR_NOT_FOUND, while a FIFO with no writer and a link to /dev/zero give
    // ZTRT_ERR_ARGUMENT. The test finishing at all shows neither blocks nor reads forever.
    // MIXED.CTL finds Mixed.ctl although the file system distinguishes case.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), temp.filePath(QStringLiteral("endless.ctl"))));
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"Mixed.ctl", 0},
        {"MIXED.CTL", 0},
        {"folder.ctl", ZTRT_ERR_NOT_FOUND},
        {"pipe.ctl", ZTRT_ERR_ARGUMENT},
        {"endless.ctl", ZTRT_ERR_ARGUMENT},
    };
    const long long variantsBefore = ztrtTest_liveVariants();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZtVariant* type = nullptr;
        EXPECT_EQ(loadControlFile(temp.filePath(QString::fromLatin1(c.name)).toUtf8().constData(), &type, nullptr),
                  c.result);
        EXPECT_EQ(type != nullptr, c.result == 0);
        if (type)
            ZtVariantDestroy(type);
    }
    EXPECT_EQ(ztrtTest_liveVariants(), variantsBefore);
}

// The picture a type hands out: depth, size and bytes; freed here.
struct Picture {
    int depth = 0;
    int width = 0;
    int height = 0;
    QByteArray bytes;
    bool operator==(const Picture& other) const
    {
        return depth == other.depth && width == other.width && height == other.height && bytes == other.bytes;
    }
};

// Lets gtest print a Picture as depth, size and its first 8 bytes in hex.
void PrintTo(const Picture& p, std::ostream* out)
{
    *out << p.depth << "-bit " << p.width << "x" << p.height << " " << p.bytes.left(8).toHex().toStdString();
}

// Copies width × height × depth/8 bytes, for example 2 × 1 × 3 = 6 for a 24-bit 2×1 picture, then
// frees the pixels through DSDisposePtr even when none came back.
Picture pictureOf(ZtVariant* type)
{
    Picture picture;
    std::uint8_t* pixels = nullptr;
    EXPECT_EQ(controlTypeImage(type, &picture.depth, &pixels, &picture.width, &picture.height), 0);
    if (pixels)
        picture.bytes = QByteArray(reinterpret_cast<const char*>(pixels),
                                   qsizetype(picture.width) * picture.height * (picture.depth / 8));
    DSDisposePtr(pixels);
    return picture;
}

// drawControlPicture returns only bytes and size, so the depth is set to 24 to compare against
// pictureOf.
Picture drawnPicture(ZtVariant* type)
{
    Picture picture;
    picture.depth = 24;
    picture.bytes = drawControlPicture(type, &picture.width, &picture.height);
    return picture;
}

ZtVariant* loadFrom(const QTemporaryDir& temp, const QString& name, const QByteArray& text)
{
    QFile file(temp.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ZtVariant* type = nullptr;
    EXPECT_EQ(loadControlFile(file.fileName().toUtf8().constData(), &type, nullptr), 0) << text.toStdString();
    return type;
}

// Control files of one type with pictures of their own: each loaded type, and
// each copy of it, shows its own file's picture whenever it is asked, and a
// picture never outlives its type or passes to a type that looks alike.
TEST(ControlFiles, EachLoadedTypeShowsItsOwnFilesPicture)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const long long variantsBefore = ztrtTest_liveVariants();
    // Both files declare a 24-bit 2×1 picture, so 6 bytes each; only the imageBytes differ.
    const QByteArray common = "type=i16\nname=Bar\nimageDepth=24\nimageWidth=2\nimageHeight=1\n";
    const Picture red{24, 2, 1, QByteArray::fromHex("ff0000ff0000")};
    const Picture blue{24, 2, 1, QByteArray::fromHex("0000ff0000ff")};
    ZtVariant* first = loadFrom(temp, QStringLiteral("first.ctl"), common + "imageBytes=ff0000ff0000\n");
    ZtVariant* second = loadFrom(temp, QStringLiteral("second.ctl"), common + "imageBytes=0000ff0000ff\n");
    ASSERT_TRUE(first && second);
    // The two types compare equal, so a picture cannot be found from the type's contents alone.
    EXPECT_EQ(ZtVariantCompare(first, second), 0) << "the picture is no part of the type";
    // Asked in either order, and again.
    EXPECT_EQ(pictureOf(second), blue);
    EXPECT_EQ(pictureOf(first), red);
    EXPECT_EQ(pictureOf(second), blue);
    ZtVariant* copy = nullptr;
    ASSERT_EQ(ZtVariantCopy(first, &copy), 0);
    EXPECT_EQ(pictureOf(copy), red);

    // A type alike that no control file gave, and a later file without a
    // picture, show the drawn picture of their kind, also once the types
    // with pictures are gone.
    QString error;
    ZtVariant* alike = variantFromJson(QJsonDocument::fromJson(R"({"type":"i16","name":"Bar"})").object(), &error);
    ASSERT_NE(alike, nullptr);
    EXPECT_EQ(pictureOf(alike), drawnPicture(alike));
    // Destroying `first` leaves its copy's picture intact.
    ZtVariantDestroy(first);
    EXPECT_EQ(pictureOf(copy), red);
    EXPECT_EQ(pictureOf(second), blue);
    ZtVariant* plain = loadFrom(temp, QStringLiteral("plain.ctl"), "type=i16\nname=Bar\n");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(pictureOf(plain), drawnPicture(plain));
    ZtVariantDestroy(second);
    ZtVariantDestroy(copy);
    // Loaded after every pictured type is gone, this type still gets the drawn picture, not a
    // leftover one.
    ZtVariant* later = loadFrom(temp, QStringLiteral("later.ctl"), "type=i16\nname=Bar\n");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(pictureOf(later), drawnPicture(later));
    for (ZtVariant* type : {alike, plain, later})
        ZtVariantDestroy(type);
    EXPECT_EQ(ztrtTest_liveVariants(), variantsBefore);
}

// A picture is handed out whole: short bytes are made up with zeros, and a
// picture larger than any control file could hold refuses its file.
TEST(ControlFiles, PictureIsHandedOutAtItsFullSizeOrRefused)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const struct {
        const char* lines;
        int result;
        // Two of six bytes given are padded with zeros, and no bytes give all zeros. 40000 × 40000
        // × 4 is 6,400,000,000 bytes, more than 32 bits can count, so that file is refused, as is
        // the largest size.
        const char* hex;
    } cases[] = {
        {"imageDepth=24\nimageWidth=2\nimageHeight=1\nimageBytes=0a141e28323c\n", 0, "0a141e28323c"},
        {"imageDepth=24\nimageWidth=2\nimageHeight=1\nimageBytes=0a14\n", 0, "0a1400000000"},
        {"imageDepth=8\nimageWidth=3\nimageHeight=1\n", 0, "000000"},
        {"imageDepth=32\nimageWidth=40000\nimageHeight=40000\n", ZTRT_ERR_ARGUMENT, nullptr},
        {"imageDepth=32\nimageWidth=2147483647\nimageHeight=2147483647\n", ZTRT_ERR_ARGUMENT, nullptr},
    };
    const long long variantsBefore = ztrtTest_liveVariants();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const QString path = temp.filePath(QStringLiteral("p%1.ctl").arg(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Every file uses the u8 type, so only the picture lines differ between cases.
        file.write(QByteArray("type=u8\n") + c.lines);
        file.close();
        ZtVariant* type = nullptr;
        ASSERT_EQ(loadControlFile(path.toUtf8().constData(), &type, nullptr), c.result);
        if (!type)
            continue;
        EXPECT_EQ(pictureOf(type).bytes.toHex(), QByteArray(c.hex));
        ZtVariantDestroy(type);
    }
    EXPECT_EQ(ztrtTest_liveVariants(), variantsBefore);
}

} // namespace

// A control file without an image still shows a picture of its control, and
// no two kinds look alike.
TEST(HostControlPictures, EveryKindGetsAPictureOfItsOwn)
{
    // Types made directly, not from a control file, so each one must get the drawn picture of its
    // kind.
    const int kinds[] = {ZTRT_KIND_BOOLEAN, ZTRT_KIND_I32, ZTRT_KIND_U8, ZTRT_KIND_DOUBLE,
                         ZTRT_KIND_STRING, ZTRT_KIND_FIXED_POINT, ZTRT_KIND_CLUSTER};
    std::vector<QByteArray> pictures;
    for (int kind : kinds) {
        ZtVariant* type = ZtVariantNew(kind);
        int depth = 0, width = 0, height = 0;
        std::uint8_t* pixels = nullptr;
        ASSERT_EQ(controlTypeImage(type, &depth, &pixels, &width, &height), 0) << kind;
        EXPECT_EQ(depth, 24);
        EXPECT_GE(width, 100) << kind;
        EXPECT_GE(height, 30) << kind;
        // A 24-bit picture holds 3 bytes per pixel.
        const QByteArray picture(reinterpret_cast<const char*>(pixels), width * height * 3);
        EXPECT_GT(picture.count('\xff'), 0) << "a white background";
        // Each picture is compared with those of all earlier kinds, so no two kinds share one.
        for (const QByteArray& other : pictures)
            EXPECT_NE(picture, other) << kind;
        pictures.push_back(picture);
        DSDisposePtr(pixels);
        ZtVariantDestroy(type);
    }
}
