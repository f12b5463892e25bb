/*
 * Test fixture support for the general page tests. GeneralPageTest builds a feature registry and a
 * host helper with two error texts. It installs a prompt handler that records message boxes, and a
 * DialogApplication with a plugin loader that does nothing, published as the global application.
 * Its helpers add features, contexts, attribute groups, variable types, mappings, validators,
 * attributes and configurations to that registry, creating any missing feature or context by name.
 * attachPage wraps a new page in a TestContainer and makes it the page RecordingFeedback expects,
 * so feedback for any other page is counted. TearDown undoes SetUp in reverse order and checks
 * that only the fixture's helper reference remains and no Configuration is still alive.
 */
#include "GeneralPageTestSupport.h"

#include "objects/Census.h"
#include "objects/Runtime.h"
#include "objects/Text.h"
#include "variable/Validators.h"
#include "variable/dialog/Prompt.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace gp_test {

namespace prompt = vq::variable::dialog::prompt;

// Codes listed in textless return -1 with no id and no journal entry. Any other code gets the next
// id and a journal line of kind, lowercase hexadecimal code and id, e.g. code 0x8BBB0200 with id 3
// ends in "8bbb0200 -> 3".
int RecordingFeedback::record(Page* page, const char* kind, int code)
{
    // The page is checked first, so a call for a foreign page is counted even when its code is
    // textless.
    if (page != expected)
        ++foreignPages;
    if (std::find(textless.begin(), textless.end(), code) != textless.end())
        return -1;
    const int id = nextId++;
    posted.push_back(code);
    journal << QStringLiteral("%1 %2 -> %3")
                   .arg(QLatin1String(kind))
                   .arg(static_cast<unsigned>(code), 0, 16)
                   .arg(id);
    return id;
}

void RecordingFeedback::removeMessage(Page* page, int id)
{
    if (page != expected)
        ++foreignPages;
    // Removal is journaled without checking that the id was ever handed out.
    journal << QStringLiteral("remove %1").arg(id);
}

TestContainer::TestContainer(Page* page, vq::variable::dialog::Tarsivel* dialog)
    : held(page)
    , dialogInterface(dialog)
{
}

TestContainer::~TestContainer()
{
    // Releasing the page in the body happens before any member is destroyed, while dialogInterface
    // is still set.
    held.reset();
}

win::HRESULT NoDialogServices::QueryInterface(win::REFIID, void** object)
{
    // Clears the out pointer when one is given, and refuses every interface.
    if (object)
        *object = nullptr;
    return win::E_NOINTERFACE;
}

void GeneralPageTest::SetUp()
{
    state = std::make_shared<tsvhost::HostState>();
    registry = std::make_unique<tsvhost::FeatureRegistryImpl>();
    helper = tsvhost::HostHelper::make();
    helper->setErrorText(0x8BBB0101, QStringLiteral("bad argument"));
    helper->setErrorText(0x8BBB0200, QStringLiteral("refused"));

    prompt::Handler handler;
    // Each message box is recorded in boxes as title|text and answered with the request's default
    // answer.
    handler.message = [this](const prompt::MessageRequest& request) {
        boxes << request.title + QLatin1Char('|') + request.text;
        return prompt::defaultAnswer(request);
    };
    handler.openFileName = [](const prompt::FileRequest&) { return QString(); };
    prompt::setHandler(handler);

    // The loader leaves the plugin list untouched.
    vq::variable::dialog::DialogApplication::setPluginLoader(
        [](vq::variable::ZTHelper*, std::vector<RefPointer<vq::variable::dialog::Plugin>>&) {});
    application = std::make_unique<vq::variable::dialog::DialogApplication>(&services, registry.get(), helper);
    // Published only after the application exists; TearDown clears it before resetting the
    // application.
    vq::variable::dialog::g_application = application.get();

    dialog.registry = registry.get();
    dialog.hostHelper = helper;
}

void GeneralPageTest::TearDown()
{
    // The container goes first, releasing the page while the application and registry still exist.
    delete container;
    container = nullptr;
    page = nullptr;
    // Configurations are released before the Census check below.
    configurations.clear();
    vq::variable::dialog::g_application = nullptr;
    application.reset();
    vq::variable::dialog::DialogApplication::setPluginLoader({});
    prompt::setHandler(prompt::Handler());
    // Only the fixture's own reference may remain; release then drops it.
    EXPECT_EQ(helper->references(), 1);
    helper->release();
    registry.reset();
    // The registry is gone by now, so any Configuration still counted is reported together with
    // the Census listing.
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 0) << tsvhost::Census::report().toStdString();
    EXPECT_EQ(tsvhost::Census::overReleases(), 0);
}

tsvhost::FeatureImpl* GeneralPageTest::feature(const QString& name, const QString& key)
{
    if (tsvhost::FeatureImpl* existing = registry->feature(name))
        return existing;
    // When no key is given, a missing feature is created with "key." plus the lower-cased name, so
    // "Color" gets "key.color". An existing feature is returned as it is, even if the key differs.
    return registry->add(std::make_unique<tsvhost::FeatureImpl>(
        name, key.isEmpty() ? QStringLiteral("key.") + name.toLower() : key));
}

tsvhost::ContextImpl* GeneralPageTest::context(const QString& name)
{
    if (tsvhost::ContextImpl* existing = registry->context(name))
        return existing;
    return registry->add(std::make_unique<tsvhost::ContextImpl>(name));
}

namespace {
template <class T>
void sortList(vq::qel::DLLVector<T*>& list)
{
    tsvhost::sortByName(list);
}
} // namespace

tsvhost::AttributeGroupImpl* GeneralPageTest::group(const QString& name, const QStringList& contexts,
                                                   const QStringList& required, const QStringList& allowed,
                                                   const QStringList& oneOf)
{
    // Contexts and allowed features are sorted by name, while required and oneOf keep the order
    // given; missing features and contexts are created on the way.
    auto* g = registry->add(std::make_unique<tsvhost::AttributeGroupImpl>(name));
    for (const QString& c : contexts)
        g->contexts_.push_back(context(c));
    sortList(g->contexts_);
    for (const QString& f : required)
        g->required_.push_back(feature(f));
    for (const QString& f : allowed)
        g->allowed_.push_back(feature(f));
    sortList(g->allowed_);
    for (const QString& f : oneOf)
        g->oneOf_.push_back(feature(f));
    return g;
}

tsvhost::VariableTypeImpl* GeneralPageTest::type(const QString& key, const QString& display,
                                                 const QStringList& contexts)
{
    auto* t = registry->add(std::make_unique<tsvhost::VariableTypeImpl>(key, display));
    for (const QString& c : contexts)
        t->contexts_.push_back(context(c));
    sortList(t->contexts_);
    return t;
}

tsvhost::MappingImpl* GeneralPageTest::mapping(int id, tsvhost::AttributeGroupImpl* g,
                                               tsvhost::VariableTypeImpl* t, const QStringList& features,
                                               bool fixed)
{
    auto* m = registry->add(std::make_unique<tsvhost::MappingImpl>(id, g, t, fixed));
    for (const QString& f : features)
        m->features_.push_back(feature(f));
    sortList(m->features_);
    return m;
}

void GeneralPageTest::validate(const QString& featureName, tsvhost::ValidatorRule rule)
{
    // Creates the feature if it is missing, then offers it a Validator2 holding the rule under the
    // validator interface id.
    feature(featureName)->offer(tsvhost::fromW(vq::variable::kVariablePropertyGroupValidator2Iid),
                                new tsvhost::Validator2(rule, QString()));
}

tsvhost::SupportedAttributeImpl* GeneralPageTest::attribute(const QString& featureName, bool defaultValue,
                                                            bool withAccessor, bool editable)
{
    tsvhost::ValueAccessorImpl* accessor = nullptr;
    // An accessor is made only when asked for; otherwise the attribute gets null.
    if (withAccessor)
        accessor = registry->add(std::make_unique<tsvhost::ValueAccessorImpl>(featureName));
    return registry->add(std::make_unique<tsvhost::SupportedAttributeImpl>(
        feature(featureName), defaultValue, editable, accessor));
}

tsvhost::ConfigurationImpl* GeneralPageTest::configuration(tsvhost::AttributeGroupImpl* g,
                                                           tsvhost::VariableTypeImpl* t,
                                                           const QString& contextName,
                                                           const QStringList& features,
                                                           const char* dataTypeJson)
{
    tsvhost::ConfigurationImpl* c = tsvhost::ConfigurationImpl::make(state, false);
    // Adopting the new object into configurations gives the fixture the reference that TearDown's
    // clear releases.
    configurations.push_back(RefPointer<Configuration>::adopt(c));
    c->initName(QStringLiteral("Var1"));
    // An empty context name passes null rather than creating a context.
    c->initType(g, t, contextName.isEmpty() ? nullptr : context(contextName));
    for (const QString& f : features)
        c->initFeature(feature(f));
    if (dataTypeJson) {
        QString error;
        // The JSON is wrapped in brackets so that a scalar such as 3 or "text" parses, since
        // QJsonDocument only takes an array or object at the top level; element 0 is the value.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + dataTypeJson + "]");
        ZtVariant* dataType = tsvhost::variantFromJson(doc.array().at(0), &error);
        EXPECT_TRUE(dataType) << error.toStdString();
        c->initDataType(dataType);
    }
    return c;
}

GeneralPage* GeneralPageTest::attachPage()
{
    page = new GeneralPage;
    container = new TestContainer(static_cast<vq::variable::dialog::QtPage*>(page), &dialog);
    // Set before attach, so messages posted while attaching are already checked against this page.
    dialog.messages.expected = page;
    page->attach(container);
    return page;
}

QStringList GeneralPageTest::rows() const
{
    QStringList out;
    QStandardItemModel* model = access().varTypeModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString text = model->item(r)->text();
        // Disabled rows are shown in parentheses, e.g. "(Number)".
        out << (model->item(r)->isEnabled() ? text : QLatin1Char('(') + text + QLatin1Char(')'));
    }
    return out;
}

QStringList GeneralPageTest::logged(const QString& operation) const
{
    return state->entries(operation);
}

} // namespace gp_test
