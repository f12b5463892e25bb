/*
 * Support code for the variable dialog's tests. Prompts replaces the dialog's prompt handler with
 * one that records what is shown, and TestPage and TestPlugin are pages and plugins whose
 * behaviour each test scripts. SetUp loads a host model, makes the helper and services host,
 * installs a loader that hands out the fixture's plugins, and records the host's live counts.
 * TearDown closes the dialog, drops the fixture's references and checks that nothing the library
 * took is left behind. showWith runs a callback while the modal dialog is open and then rejects
 * it.
 */
#include "DialogTestSupport.h"

#include "ztrt_test.h"

#include "variable/dialog/FeatureErrorDialog.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageList.h"
#include "variable/dialog/PageListModel.h"
#include "variable/dialog/Tarsivel.h"
#include "vq/qel/exception/Exception.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace dialog_test {

namespace prompt = vq::variable::dialog::prompt;

namespace {
vq::qel::WString wide(const QString& text)
{
    // utf16() gives QString's 16-bit units, read here as WChar. The copy takes exactly text.size()
    // units, so no terminator is needed.
    const auto* begin = reinterpret_cast<const vq::qel::WChar*>(text.utf16());
    return vq::qel::WString(begin, begin + text.size());
}
} // namespace

Prompts::Prompts()
{
    prompt::Handler handler;
    // Each message is recorded before onMessage runs, so the hook already sees it in messages. The
    // answer is the request's default.
    handler.message = [this](const prompt::MessageRequest& request) {
        messages.push_back(Shown{request.title, request.text});
        if (onMessage)
            onMessage();
        return prompt::defaultAnswer(request);
    };
    // Every modal dialog is counted and answered with dialogAnswer. For a feature error dialog,
    // the texts of its list rows are added to dialogItems after onDialog runs.
    handler.dialog = [this](QDialog& dialog, int) {
        ++dialogs;
        if (onDialog)
            onDialog();
        if (auto* errors = qobject_cast<vq::variable::dialog::FeatureErrorDialog*>(&dialog))
            for (int i = 0; i < errors->errors()->count(); ++i)
                dialogItems << errors->errors()->item(i)->text();
        return dialogAnswer;
    };
    // File requests always get an empty name.
    handler.openFileName = [](const prompt::FileRequest&) { return QString(); };
    prompt::setHandler(handler);
}

Prompts::~Prompts()
{
    // Replaces the handler whose lambdas capture this, so none of them is called on a destroyed
    // Prompts.
    prompt::setHandler(prompt::Handler());
}

QStringList Prompts::texts() const
{
    QStringList all;
    for (const Shown& shown : messages)
        all << shown.text;
    return all;
}

TestPage::TestPage(const QString& name, const QStringList& pageFeatures, const QStringList& requiredNames)
    : pageName(wide(name))
{
    for (const QString& f : pageFeatures)
        features.push_back(wide(f));
    for (const QString& r : requiredNames)
        required.push_back(wide(r));
}

TestPage::~TestPage()
{
    // The hooks run in this order: onDestroy, the deleted flag, then the journal. The "page
    // <name>" entry lets a test check the order in which pages and the plugin were destroyed.
    if (onDestroy)
        onDestroy();
    if (deleted)
        *deleted = true;
    if (journal)
        journal->push_back("page " + QString::fromUtf16(pageName.data(), pageName.length()).toStdString());
}

const vq::qel::DLLVector<vq::qel::WString>& TestPage::pageFeatures() const
{
    // featuresThrow makes the feature query throw the library's exception before onFeaturesQueried
    // can run.
    if (featuresThrow)
        throw vq::qel::exception::Exception();
    if (onFeaturesQueried)
        onFeaturesQueried();
    return features;
}

void TestPage::load(Configuration*)
{
    ++loads;
    if (onLoad)
        onLoad();
}

void TestPage::save(Configuration* configuration, bool enabled)
{
    saves.push_back(enabled);
    if (onSave)
        onSave(configuration, enabled);
}

bool TestPage::showHelp()
{
    // -2 means no scripted result and asks the real dialog. Any other value decides alone, with 0
    // giving true.
    if (helpResult != -2)
        return helpResult == 0;
    if (!container || !container->dialog())
        return false;
    return container->dialog()->showHelp("topic.html", "pages.chm") == 0;
}

void TestPage::attach(PageContainer* target)
{
    // The throw comes before the container is stored or widgets are made, so a failed attach
    // leaves container and edit unset.
    if (attachThrows)
        throw vq::qel::exception::Exception();
    container = target;
    auto* layout = new QVBoxLayout;
    edit = new QLineEdit;
    layout->addWidget(edit);
    target->setLayout(layout);
    if (onAttach)
        onAttach(target);
}

const vq::qel::DLLVector<PluginInterface*>& TestPlugin::getInterfaces(const vq::qel::WChar* iid) const
{
    // Only the page interface id is served, and any other id throws. With no entries, or with
    // throwNotFound set, the request throws InterfaceNotFound.
    if (vq::qel::WString(iid) != vq::qel::WString(u"vq.variable.dialog.Page"))
        throw Plugin::InvalidInterfaceId();
    if (throwNotFound || entries.empty())
        throw Plugin::InterfaceNotFound();
    return entries;
}

void TestPlugin::offer(vq::qel::IRefCounted* object, int interfaceId)
{
    auto* wrapper = new PluginInterface(object, interfaceId);
    // The plugin takes one count on each wrapper. The destructor gives that count back and deletes
    // the wrapper only when it reaches zero.
    wrapper->count.increment();
    entries.push_back(wrapper);
}

TestPlugin::~TestPlugin()
{
    if (journal)
        journal->push_back("plugin");
    for (PluginInterface* wrapper : entries)
        if (wrapper->count.decrement() == 0)
            delete wrapper;
}

vq::variable::dialog::QtPage* makeBuiltinGeneralPage()
{
    return new vq::variable::dialog::BuiltinGeneralPage;
}

void DialogTest::SetUp()
{
    QString error;
    model = tsvhost::HostModel::fromFile(QStringLiteral(TSV_TEST_DIR "/model.json"), &error);
    // On failure ASSERT_TRUE leaves SetUp at once. helper and host then stay unset, and TearDown
    // tests them for null.
    ASSERT_TRUE(model) << error.toStdString();
    helper = model->makeHelper();
    host = model->makeDialogHost();
    prompts = std::make_unique<Prompts>();
    installLoader();
    // The shell is tested with a small page 0 of its own.
    TarsivelImpl::setGeneralPageFactory(&makeBuiltinGeneralPage);
    // Baselines taken after the fixture's own objects exist, so TearDown's checks flag only what
    // later runs left alive.
    hostPtrs = ztrtTest_livePtrs();
    hostHandles = ztrtTest_liveHandles();
    hostVariants = ztrtTest_liveVariants();
}

void DialogTest::installLoader()
{
    vq::variable::dialog::DialogApplication::setPluginLoader(
        [this](vq::variable::ZTHelper*, std::vector<RefPointer<Plugin>>& list) {
            for (const auto& plugin : offered)
                list.push_back(plugin);
        });
}

void DialogTest::TearDown()
{
    // The dialog goes first so it drops its references. Only then can the checks below expect the
    // fixture to hold the last helper and host reference.
    DestroyTarsivel();
    TarsivelImpl::setGeneralPageFactory(nullptr);
    EXPECT_EQ(vq::variable::dialog::g_application, nullptr);
    vq::variable::dialog::DialogApplication::setPluginLoader({});
    // The fixture's plugins, pages and configurations are dropped before the census, so
    // "Configuration" reaches zero only if the library released its references too.
    offered.clear();
    pages.clear();
    sources.clear();
    prompts.reset();
    if (helper) {
        EXPECT_EQ(helper->references(), 1) << "the library keeps no helper reference";
        helper->release();
    }
    if (host) {
        EXPECT_EQ(host->references(), 1) << "the library keeps no services reference";
        host->Release();
    }
    EXPECT_EQ(tsvhost::Census::live("Configuration"), 0) << tsvhost::Census::report().toStdString();
    EXPECT_EQ(tsvhost::Census::overReleases(), 0);
    EXPECT_EQ(ztrtTest_livePtrs(), hostPtrs) << "host texts are freed";
    EXPECT_EQ(ztrtTest_liveHandles(), hostHandles);
    EXPECT_EQ(ztrtTest_liveVariants(), hostVariants);
    EXPECT_EQ(ztrtTest_badFrees(), 0);
}

Configuration* DialogTest::source(const QString& id)
{
    return sourceImpl(id);
}

tsvhost::ConfigurationImpl* DialogTest::sourceImpl(const QString& id)
{
    QString error;
    tsvhost::ConfigurationImpl* configuration = model->makeConfiguration(id, &error);
    EXPECT_TRUE(configuration) << error.toStdString();
    // sources keeps the configuration until TearDown. A failed make still pushes an entry, after
    // EXPECT_TRUE has recorded the failure.
    sources.push_back(RefPointer<Configuration>::adopt(configuration));
    return configuration;
}

TarsivelImpl* DialogTest::dialog() const
{
    return vq::variable::dialog::g_application ? vq::variable::dialog::g_application->tarsivel()
                                               : nullptr;
}

bool DialogTest::show(Configuration* configuration, const std::function<void(TarsivelImpl*)>& during,
                      bool readOnly)
{
    return showWith(host, configuration, model->registry(), helper, during, readOnly);
}

bool DialogTest::showWith(win::IUnknown* hostObject, Configuration* configuration,
                          vq::variable::FeatureRegistry* registry, vq::variable::ZTHelper* hostHelper,
                          const std::function<void(TarsivelImpl*)>& during, bool readOnly)
{
    QObject context;
    duringRan = false;
    // The zero timer fires inside the modal loop that ShowTarsivel runs. context owns the timer,
    // so the callback cannot fire after this call returns.
    QTimer::singleShot(0, &context, [this, during]() {
        TarsivelImpl* d = dialog();
        if (!d || !d->isVisible())
            return;
        duringRan = true;
        if (during)
            during(d);
        // The callback may have closed or replaced the dialog. Only the dialog it found, and only
        // while it is still open, is rejected, which ends ShowTarsivel.
        if (dialog() == d && d->isVisible())
            d->reject();
    });
    return ShowTarsivel(hostObject, configuration, registry, hostHelper, readOnly);
}

TestPage* DialogTest::addPage(const QString& name, const QStringList& pageFeatures,
                              const QStringList& required)
{
    // Every page added this way goes to one plugin, made on first use.
    if (!defaultPlugin)
        defaultPlugin = addPlugin();
    auto* page = new TestPage(name, pageFeatures, required);
    // pages holds each page until TearDown, so the pointer returned to the test stays valid after
    // the dialog lets go of it.
    pages.push_back(RefPointer<Page>(page));
    defaultPlugin->offer(page);
    return page;
}

TestPlugin* DialogTest::addPlugin()
{
    auto* plugin = new TestPlugin;
    offered.push_back(RefPointer<Plugin>(plugin));
    return plugin;
}

void DialogTest::choose(TarsivelImpl* d, int row)
{
    auto* list = d->pageListWidget();
    list->setCurrentIndex(list->pageModel()->index(row, 0));
}

QStringList DialogTest::rowStates(TarsivelImpl* d)
{
    // One letter pair per row: a/- active, t/- toggleable.
    QStringList states;
    auto* model = d->pageListWidget()->pageModel();
    for (int i = 0; i < model->rowCount(); ++i)
        states << QStringLiteral("%1%2")
                      .arg(model->activeMask.test(i) ? QLatin1Char('a') : QLatin1Char('-'))
                      .arg(model->canToggleMask.test(i) ? QLatin1Char('t') : QLatin1Char('-'));
    return states;
}

} // namespace dialog_test
