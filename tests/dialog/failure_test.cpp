// The dialog built and torn down with one allocation refused at a time: it
// either comes up or refuses cleanly, and leaves nothing behind either way:
// no object of the library in the host's application (so no event filter,
// timer or posted event of it either), no task memory, no host object.
#include "DialogTestSupport.h"
#include "FailingNew.h"
#include "TestPages.h"
#include "ztrt_test.h"

#include "objects/Census.h"
#include "objects/HostModel.h"
#include "variable/dialog/AttribConfPagePane.h"
#include "variable/dialog/AttribUI.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/HostDialogServices.h"
#include "variable/dialog/Entry.h"
#include "variable/dialog/FeatureErrorDialog.h"
#include "variable/dialog/GeneralPage.h"
#include "variable/dialog/MessagePane.h"
#include "variable/dialog/PluginPagePane.h"
#include "variable/dialog/TarsivelImpl.h"
#include "variable/dialog/VarTypePane.h"
#include "win/memory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

// Qt's hook table for tools that follow every QObject.
extern Q_CORE_EXPORT quintptr qtHookData[];

namespace vq {
namespace variable {
namespace dialog {

class GeneralTypesTestAccess {
public:
    static MappingUI* build(GeneralPage* page, VariableMapping* mapping, QStackedWidget* checkBoxes,
                            QStackedWidget* panes)
    {
        return page->buildAttributeUI(mapping, checkBoxes, panes, nullptr);
    }
};

} // namespace dialog
} // namespace variable
} // namespace vq

namespace dialog_test {
namespace {

using namespace vq::variable::dialog;
using generaltypes_test::AttribPage;
using generaltypes_test::Journal;
using generaltypes_test::TestAccessor;
using generaltypes_test::TestAttribute;
using generaltypes_test::TestFeature;
using generaltypes_test::TestMapping;

// Every QObject made while watching and not yet destroyed.
class LiveObjects {
public:
    LiveObjects()
    {
        instance = this;
        qtHookData[3] = reinterpret_cast<quintptr>(&added);
        qtHookData[4] = reinterpret_cast<quintptr>(&removed);
    }
    ~LiveObjects()
    {
        qtHookData[3] = 0;
        qtHookData[4] = 0;
        instance = nullptr;
    }
    // The class names of what is left, for the failure message.
    std::string report() const
    {
        failing_new::Pause pause;
        std::string text;
        for (QObject* object : left())
            text += std::string(object->metaObject()->className())
                    + (object->parent() ? std::string("<") + object->parent()->metaObject()->className() + "> "
                                        : std::string(" "));
        return text;
    }
    std::size_t count() const { return left().size(); }
    // What is left is reported once.
    void forget()
    {
        failing_new::Pause pause;
        live.clear();
    }

private:
    static void added(QObject* object)
    {
        failing_new::Pause pause;
        instance->live.insert(object);
    }
    static void removed(QObject* object)
    {
        failing_new::Pause pause;
        instance->live.erase(object);
    }
    // Qt's gesture manager keeps the gestures of deleted widgets for reuse.
    std::vector<QObject*> left() const
    {
        std::vector<QObject*> objects;
        for (QObject* object : live)
            if (!object->inherits("QGesture"))
                objects.push_back(object);
        return objects;
    }
    static LiveObjects* instance;
    std::set<QObject*> live;
};

LiveObjects* LiveObjects::instance = nullptr;

// What the host's application holds.
struct ApplicationState {
    QList<QWidget*> windows = QApplication::topLevelWidgets();
    QObjectList children = qApp->children();
};

enum class Seam { OperatorNew, TaskMemory };

const char* seamName(Seam seam)
{
    return seam == Seam::OperatorNew ? "operator new" : "task memory";
}

std::string seamLabel(const ::testing::TestParamInfo<Seam>& point)
{
    return point.param == Seam::OperatorNew ? "OperatorNew" : "TaskMemory";
}

// Lets go of what was deleted later (Qt's own timers of a run that never
// started), so that only what is really left counts.
void settle()
{
    failing_new::Pause pause;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The step between refused allocations: 1 unless the environment asks for
// another (TSV_FAILURE_STRIDE=1 runs every point), else `fallback`.
std::size_t strideFor(std::size_t fallback)
{
    if (const char* text = std::getenv("TSV_FAILURE_STRIDE"))
        return std::max<std::size_t>(1, std::strtoul(text, nullptr, 10));
    return std::max<std::size_t>(1, fallback);
}

// Runs `work` once to count the allocations of the seam, then once with each
// of them refused (every `stride`th, from a count of `points`); `check` runs
// after each with the point. `prepare` runs before each, uncounted.
void sweep(Seam seam, std::size_t points, const std::function<void()>& prepare,
           const std::function<void()>& work, const std::function<void(const std::string&)>& check)
{
    std::size_t total = 0;
    prepare();
    if (seam == Seam::OperatorNew) {
        failing_new::arm(0);
        work();
        total = failing_new::disarm();
    } else {
        const std::size_t before = win::taskMemRequestCount();
        work();
        total = win::taskMemRequestCount() - before;
    }
    settle();
    check(std::string(seamName(seam)) + " (none refused)");
    if (seam == Seam::OperatorNew) {
        ASSERT_GT(total, 0u);
    }
    const std::size_t stride = strideFor(points ? total / points : 1);
    // TSV_FAILURE_ONLY=n runs the nth point alone, to look at it closely.
    const char* only = std::getenv("TSV_FAILURE_ONLY");
    for (std::size_t nth = 1; nth <= total; nth += stride) {
        if (only && std::strtoul(only, nullptr, 10) != nth)
            continue;
        prepare();
        if (seam == Seam::OperatorNew)
            failing_new::arm(nth);
        else
            win::taskMemFailNth(unsigned(nth));
        work();
        if (seam == Seam::OperatorNew)
            failing_new::disarm();
        else
            win::taskMemClearFailure();
        settle();
        check(std::string(seamName(seam)) + " #" + std::to_string(nth) + " of " + std::to_string(total));
        if (::testing::Test::HasFailure() && !std::getenv("TSV_FAILURE_KEEP_GOING"))
            return;
    }
}

// What the stand-ins count; each point is held against the one before it, so
// that a fault shows at its own point only.
struct Counters {
    std::size_t taskBlocks = win::taskMemLiveBlocks();
    long long ptrs = ztrtTest_livePtrs();
    long long handles = ztrtTest_liveHandles();
    long long paths = ztrtTest_livePaths();
    long long variants = ztrtTest_liveVariants();
    long long badFrees = ztrtTest_badFrees();
    int hostObjects = tsvhost::Census::liveTotal();
    int overReleases = tsvhost::Census::overReleases();
};

// A network variable with an attribute box, a feature the data type does not
// support (the feature check's dialog is built) and a plug-in page.
const char kModel[] = R"({
  "contexts": ["Project"],
  "features": [
    {"name": "Networked", "key": "vq.network"},
    {"name": "Logging", "key": "vq.logging"},
    {"name": "Alarming", "key": "vq.alarming", "validators": [{"kind": 1, "rule": "numbersOnly"}]}
  ],
  "attributeGroups": [
    {"name": "Network", "contexts": ["Project"], "required": ["Networked"], "allowed": ["Alarming", "Logging"]},
    {"name": "Local", "contexts": ["Project"], "required": [], "allowed": ["Logging"]}
  ],
  "variableTypes": [
    {"key": "network", "displayName": "Network-Published", "contexts": ["Project"]},
    {"key": "local", "displayName": "Single Process", "contexts": ["Project"]}
  ],
  "mappings": [
    {"id": 1, "attributeGroup": "Network", "variableType": "network", "features": ["Networked"],
     "attributes": [{"feature": "Logging", "default": true, "editable": true, "accessor": "logging.on"}]},
    {"id": 2, "attributeGroup": "Local", "variableType": "local", "features": []}
  ],
  "configurations": [
    {"id": "text", "name": "Label", "attributeGroup": "Network", "variableType": "network",
     "context": "Project", "dataType": "string", "features": ["Alarming", "Networked"]}
  ],
  "helper": {"runtimeHost": true}
})";

class DialogFailureTest : public ::testing::TestWithParam<Seam> {
protected:
    void SetUp() override
    {
        // A host with the sample's type folder: reading it and making the
        // types' pictures fail at their points too.
        QByteArray json(kModel);
        json.replace("\"runtimeHost\": true", "\"runtimeHost\": false");
        QString error;
        model = tsvhost::HostModel::fromJson(json, &error);
        ASSERT_TRUE(model) << error.toStdString();
        const QString resources = QStringLiteral(TSV_SOURCE_DIR "/host/sample/resources");
        helper = model->makeHelper(resources);
        host = model->makeDialogHost(resources);
        prompts = std::make_unique<Prompts>();
        TarsivelImpl::setGeneralPageFactory(nullptr);
        plugin = RefPointer<Plugin>(new TestPlugin);
        page = RefPointer<Page>(new TestPage(QStringLiteral("Trend"), {QStringLiteral("Logging")}));
        static_cast<TestPlugin*>(plugin.get())->offer(page.get());
        DialogApplication::setPluginLoader([this](vq::variable::ZTHelper*, std::vector<RefPointer<Plugin>>& list) {
            list.push_back(plugin);
        });
        // What the first run makes once for the process (styles, fonts,
        // translators, the library's statics) is not counted as left behind.
        makeSource();
        runOnce();
        settle();
    }

    void TearDown() override
    {
        DialogApplication::setPluginLoader({});
        plugin.reset();
        page.reset();
        prompts.reset();
        if (helper)
            helper->release();
        if (host)
            host->Release();
        model.reset();
    }

    void makeSource()
    {
        source = RefPointer<Configuration>::adopt(model->makeConfiguration(QStringLiteral("text"), nullptr));
    }

    // The user cancels as soon as the dialog is shown (while `context` lives).
    static void cancelOnceShown(QObject& context)
    {
        QTimer::singleShot(0, &context, [] {
            failing_new::Pause pause;
            if (TarsivelImpl* shown = g_application ? g_application->tarsivel() : nullptr)
                if (shown->isVisible())
                    shown->reject();
        });
    }

    // One whole run as a host makes it: show, cancel, destroy.
    void runOnce()
    {
        QObject context;
        cancelOnceShown(context);
        try {
            ShowTarsivel(host, source.get(), model->registry(), helper, false);
            DestroyTarsivel();
        } catch (...) {
            escaped = true;
        }
        source.reset();
    }

    // A run cancelled, the plug-in page's check of a changed value still to
    // come as the host tears down: the page's own box opens inside the wait.
    void runWithPageBoxInTheTeardown()
    {
        auto* trend = static_cast<TestPage*>(page.get());
        trend->onAttach = [this, trend](PageContainer* container) {
            trendEdit = trend->edit;
            QObject::connect(trend->edit, &QLineEdit::textChanged, container, [this, container] {
                QTimer::singleShot(0, container, [this, container] {
                    failing_new::Pause pause;
                    ++pageBoxes;
                    QMessageBox::warning(container, QStringLiteral("Range"), QStringLiteral("Out of range."));
                });
            });
        };
        trendEdit = nullptr;
        QObject context;
        cancelOnceShown(context);
        try {
            ShowTarsivel(host, source.get(), model->registry(), helper, false);
            // The page's check is still to come when the host tears down.
            if (trendEdit) {
                failing_new::Pause pause;
                trendEdit->setText(QStringLiteral("1000"));
            }
            DestroyTarsivel();
        } catch (...) {
            escaped = true;
        }
        source.reset();
        trend->onAttach = nullptr;
    }

    // The application object made and its pages built as the first run makes
    // them, then torn down, without a run.
    void buildOnce()
    {
        vq::variable::HostDialogServices* services = nullptr;
        host->QueryInterface(vq::variable::IID_HostDialogServices, reinterpret_cast<void**>(&services));
        try {
            g_application = new DialogApplication(services, model->registry(), helper);
            if (TarsivelImpl* made = g_application->tarsivel())
                made->populatePages();
        } catch (...) {
        }
        services->Release();
        DestroyTarsivel();
    }

    // Nothing of the library is left and every stand-in counter is back.
    void checkPoint(LiveObjects& objects, const ApplicationState& before, Counters& counted,
                    const std::string& point)
    {
        SCOPED_TRACE(point);
        EXPECT_FALSE(escaped) << "an exception reached the host";
        escaped = false;
        EXPECT_EQ(g_application, nullptr);
        EXPECT_EQ(objects.count(), 0u) << objects.report();
        objects.forget();
        const ApplicationState after;
        EXPECT_EQ(after.windows.size(), before.windows.size());
        EXPECT_EQ(after.children, before.children);
        const Counters now;
        EXPECT_EQ(now.taskBlocks, counted.taskBlocks);
        EXPECT_EQ(now.ptrs, counted.ptrs);
        EXPECT_EQ(now.handles, counted.handles);
        EXPECT_EQ(now.paths, counted.paths);
        EXPECT_EQ(now.variants, counted.variants);
        EXPECT_EQ(now.badFrees, counted.badFrees);
        EXPECT_EQ(now.hostObjects, counted.hostObjects) << tsvhost::Census::report().toStdString();
        EXPECT_EQ(now.overReleases, counted.overReleases);
        counted = now;
    }

    std::unique_ptr<tsvhost::HostModel> model;
    tsvhost::HostHelper* helper = nullptr;
    tsvhost::DialogHost* host = nullptr;
    std::unique_ptr<Prompts> prompts;
    RefPointer<Plugin> plugin;
    RefPointer<Page> page;
    RefPointer<Configuration> source;
    QPointer<QLineEdit> trendEdit;
    int pageBoxes = 0;
    bool escaped = false;
};

TEST_P(DialogFailureTest, RefusedAllocationWhileTheDialogIsMadeOrTornDownLeavesNothing)
{
    LiveObjects objects;
    const ApplicationState before;
    Counters counted;
    sweep(GetParam(), 0, [] {}, [this] { buildOnce(); },
          [&](const std::string& point) { checkPoint(objects, before, counted, point); });
}

TEST_P(DialogFailureTest, RefusedAllocationDuringARunLeavesNothingInTheApplication)
{
    LiveObjects objects;
    const ApplicationState before;
    Counters counted;
    // A whole run makes many allocations: a few hundred points of them by default.
    sweep(GetParam(), 200, [this] { makeSource(); }, [this] { runOnce(); },
          [&](const std::string& point) { checkPoint(objects, before, counted, point); });
}

TEST_P(DialogFailureTest, RefusedAllocationInATeardownThatAPageBoxInterruptsLeavesNothing)
{
    LiveObjects objects;
    const ApplicationState before;
    Counters counted;
    sweep(GetParam(), 200, [this] { makeSource(); }, [this] { runWithPageBoxInTheTeardown(); },
          [&](const std::string& point) { checkPoint(objects, before, counted, point); });
    EXPECT_GT(pageBoxes, 0);
}

INSTANTIATE_TEST_SUITE_P(Seams, DialogFailureTest, ::testing::Values(Seam::OperatorNew, Seam::TaskMemory),
                         seamLabel);

// The pieces that the run above does not reach in every form: a mapping's
// attribute panes in tabs, a message strip, the feature check's list.
class PieceFailureTest : public ::testing::TestWithParam<Seam> {
protected:
    void SetUp() override { prompts = std::make_unique<Prompts>(); }

    // Builds one piece under every refusal; `keep` is deleted after each.
    void sweepPiece(const std::function<void(std::unique_ptr<QObject>& keep)>& build)
    {
        const auto work = [&] {
            std::unique_ptr<QObject> keep;
            try {
                build(keep);
            } catch (const std::bad_alloc&) {
            }
            failing_new::Pause pause;
            keep.reset();
        };
        // What Qt makes once for the process is not counted as left behind.
        work();
        settle();
        LiveObjects objects;
        const std::size_t taskBlocks = win::taskMemLiveBlocks();
        sweep(GetParam(), 0, [] {}, work,
              [&](const std::string& point) {
                  SCOPED_TRACE(point);
                  EXPECT_EQ(objects.count(), 0u) << objects.report();
                  EXPECT_EQ(win::taskMemLiveBlocks(), taskBlocks);
              });
    }

    std::unique_ptr<Prompts> prompts;
};

TEST_P(PieceFailureTest, AttributeUserInterfaceIsBuiltWholeOrNotAtAll)
{
    Journal journal;
    TestFeature logging(QStringLiteral("Logging"));
    TestFeature alarming(QStringLiteral("Alarming"));
    TestFeature scaling(QStringLiteral("Scaling"));
    TestAccessor accessor;
    RefPointer<Page> first(new AttribPage(QStringLiteral("Limits"), &journal));
    RefPointer<Page> second(new AttribPage(QStringLiteral("Scale"), &journal));
    TestAttribute box(&logging, true, true, nullptr, &accessor);
    TestAttribute limits(&alarming, false, true, first.get(), &accessor);
    TestAttribute scale(&scaling, false, true, second.get(), &accessor);
    TestMapping mapping;
    generaltypes_test::setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes,
                                                                                   {&box, &limits, &scale});
    RefPointer<Page> general(new GeneralPage);

    sweepPiece([&](std::unique_ptr<QObject>& keep) {
        std::unique_ptr<QWidget> holder;
        {
            failing_new::Pause pause;
            holder = std::make_unique<QWidget>();
        }
        auto* checkBoxes = new QStackedWidget(holder.get());
        auto* panes = new QStackedWidget(holder.get());
        keep = std::move(holder);
        MappingUI* record = nullptr;
        try {
            record = GeneralTypesTestAccess::build(static_cast<GeneralPage*>(general.get()), &mapping, checkBoxes,
                                                   panes);
        } catch (const std::bad_alloc&) {
            // Nothing of the mapping stays in the stacks.
            EXPECT_EQ(checkBoxes->count(), 0);
            EXPECT_EQ(panes->count(), 0);
            throw;
        }
        EXPECT_EQ(record->uis.size(), 3);
        EXPECT_EQ(checkBoxes->count(), 1);
        EXPECT_EQ(panes->count(), 1);
        qDeleteAll(record->uis);
        delete record;
    });
}

TEST_P(PieceFailureTest, PagePaneWithItsMessageStripIsOwnedWhole)
{
    RefPointer<Page> shown(new TestPage(QStringLiteral("Trend")));
    sweepPiece([&](std::unique_ptr<QObject>& keep) {
        auto pane = std::make_unique<PluginPagePane>(nullptr, shown.get());
        PluginPagePane* made = pane.get();
        keep = std::move(pane);
        made->messages()->addMessage(QStringLiteral("Out of range."), 0);
    });
}

TEST_P(PieceFailureTest, FeatureErrorListIsOwnedWhole)
{
    TestFeature alarming(QStringLiteral("Alarming"));
    sweepPiece([&](std::unique_ptr<QObject>& keep) {
        auto errors = std::make_unique<FeatureErrorDialog>();
        FeatureErrorDialog* made = errors.get();
        keep = std::move(errors);
        made->addFeatureErrors(&alarming, {QStringLiteral("Unsupported data type: String.")});
    });
}

INSTANTIATE_TEST_SUITE_P(Seams, PieceFailureTest, ::testing::Values(Seam::OperatorNew, Seam::TaskMemory),
                         seamLabel);

} // namespace
} // namespace dialog_test
