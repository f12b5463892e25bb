// Plug-in pages in the dialog, and the order of the application's teardown:
// plug-ins, then the dialog with its page panes, then the libraries.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "PluginTestSupport.h"
#include "Probe.h"
#include "objects/HostModel.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/dialog/PluginLibraries.h"
#include "variable/dialog/TarsivelImpl.h"
#include "vq/qel/RefPointer.h"
#include "win/memory.h"

using namespace vq::variable::dialog;
using namespace plugintest;

namespace {

// Each test starts from an empty probe log, a host model read from the sample JSON and a fresh
// plug-ins root inside resources; g_application is a global that the tests create and delete by
// hand.
class PluginApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureHostRuntime();
        // Counts and indexOf positions are taken over this log, so it must start empty.
        tsvprobe::clear();
        QString error;
        model = tsvhost::HostModel::fromFile(TSV_SOURCE_DIR "/host/sample/sample.json", &error);
        ASSERT_TRUE(model) << error.toStdString();
        // Plug-in folders go under root, which lies inside resources and is removed with it.
        root = makePluginsRoot(resources.path());
    }
    void TearDown() override
    {
        // There is a live application here only when a test stopped early; tests that delete it
        // themselves set the pointer to nullptr, so it is never deleted twice.
        if (g_application) {
            delete g_application;
            g_application = nullptr;
        }
    }

    // The application object as the first ShowTarsivel makes it.
    void makeApplication()
    {
        // adoptReference makes the RefPointer take over the reference makeHelper returned, so the
        // helper is released when this method returns, after DialogApplication was given its raw
        // pointer.
        vq::qel::RefPointer<tsvhost::HostHelper> helper(model->makeHelper(QString::fromStdString(resources.path())),
                                                        vq::qel::adoptReference);
        tsvhost::DialogHost* host = model->makeDialogHost(QString::fromStdString(resources.path()));
        g_application = new DialogApplication(host, model->registry(), helper.get());
        host->Release();
        ASSERT_NE(g_application->dialog, nullptr);
        // Logs "dialog destroyed" when Qt destroys the dialog, giving the teardown test an event
        // to order against the library unload.
        QObject::connect(g_application->dialog, &QObject::destroyed, [] { tsvprobe::record("dialog destroyed"); });
    }

    // Members are destroyed in reverse order: model first, the TempDir last.
    TempDir resources;
    std::string root;
    std::unique_ptr<tsvhost::HostModel> model;
};

} // namespace

TEST_F(PluginApplicationTest, LibrariesAreUnloadedOnlyAfterTheDialogAndItsPagesAreGone)
{
    // One library declaring two page classes, so one shared library backs two page objects.
    makePluginFolder(root, "pages",
                     descriptor("id=\"test.pages\" lib=\"testpage\"",
                                "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"One\"/>"
                                "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"Two\"/>"),
                     TSV_PLUGIN_TESTPAGE, "testpage.dll");
    makeApplication();
    ASSERT_EQ(g_application->plugins.size(), 1u);
    EXPECT_EQ(g_sharedLibraries.size(), 1u);

    g_application->tarsivel()->populatePages();
    EXPECT_EQ(tsvprobe::count("attach:page:One"), 1);
    EXPECT_EQ(tsvprobe::count("attach:page:Two"), 1);

    // The teardown under test; afterwards the library list must be empty and the log must show the
    // order.
    delete g_application;
    g_application = nullptr;

    EXPECT_TRUE(g_sharedLibraries.empty());
    // Each count-0 page is deleted once, with its pane, while its code is still there.
    EXPECT_EQ(tsvprobe::count("delete:page:One"), 1);
    EXPECT_EQ(tsvprobe::count("delete:page:Two"), 1);
    // indexOf gives the first matching event's position, or -1; asserting a real position first
    // keeps the comparisons below from passing against -1.
    const int unloaded = tsvprobe::indexOf("unload:page");
    ASSERT_NE(unloaded, -1);
    EXPECT_LT(tsvprobe::indexOf("dialog destroyed"), unloaded);
    EXPECT_LT(tsvprobe::indexOf("delete:page:One"), unloaded);
    EXPECT_LT(tsvprobe::indexOf("delete:page:Two"), unloaded);
}

TEST_F(PluginApplicationTest, SamplePluginOffersItsPageAfterPageZero)
{
    makeSamplePluginFolder(root);
    makeApplication();
    ASSERT_EQ(g_application->plugins.size(), 1u);
    EXPECT_EQ(narrow(g_application->plugins[0]->getId()), "vq.sample.logging");

    // findChild searches the dialog's whole object tree by name, so the editor is found only if
    // the sample's page sits under the dialog.
    g_application->tarsivel()->populatePages();
    // Page 0 and the sample's page, whose period editor lives in the dialog.
    EXPECT_NE(g_application->dialog->findChild<QLineEdit*>(QStringLiteral("logPeriod")), nullptr);
}

TEST_F(PluginApplicationTest, HostileFoldersAreLeftOutAndTheDialogOpensWithTheValidPlugin)
{
    const auto pageElement = [](const std::string& cls) {
        return "<vdlg-iface iid=\"vq.variable.dialog.Page\" class=\"" + cls + "\"/>";
    };
    const auto pagePlugin = [&](const std::string& id, const std::string& cls) {
        return descriptor("id=\"" + id + "\" lib=\"testpage\"", pageElement(cls));
    };
    // reserve sizes the buffer once, as the deep case builds 100,000 copies of each tag.
    const auto repeat = [](const std::string& text, int times) {
        std::string result;
        result.reserve(text.size() * static_cast<std::size_t>(times));
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    };
    // The backslash case puts its plug-in here with its own schema copy, so that plug-in would
    // pass validation if it were reached.
    const std::string outside = resources.path() + "/dialog/variable";
    const struct {
        const char* name;
        std::function<void()> make;
    } hostile[] = {
        {"XML version 1.5",
         [&] {
             makePluginFolder(root, "v15",
                              "<?xml version=\"1.5\"?>\n<vdlg-plugin id=\"v15\" lib=\"testpage\">"
                                  + pageElement("V15") + "</vdlg-plugin>",
                              TSV_PLUGIN_TESTPAGE, "testpage.dll");
         }},
        {"folder name not UTF-8",
         [&] { makePluginFolder(root, "caf\xE9", pagePlugin("latin1", "Latin1"), TSV_PLUGIN_TESTPAGE, "testpage.dll"); }},
        {"folder name with backslashes leading out of the root",
         [&] {
             makeDirs(root + "/..\\..\\outside");
             copyFile(schemaFile(), outside + "/plugin.xsd");
             makePluginFolder(outside, "outside", pagePlugin("outside", "Outside"), TSV_PLUGIN_TESTPAGE,
                              "testpage.dll");
         }},
        {"FIFO as descriptor",
         [&] {
             makePluginFolder(root, "fifo", "", TSV_PLUGIN_TESTPAGE, "testpage.dll", "");
             // mkfifo returns 0 only if nothing exists at that path; opening a FIFO for reading
             // blocks until a writer appears.
             ASSERT_EQ(::mkfifo((root + "/fifo/plugin.xml").c_str(), 0600), 0);
         }},
        {"2 MiB descriptor",
         [&] {
             // 2 << 20 is 2,097,152 'x' characters inside one comment.
             makePluginFolder(root, "big",
                              descriptor("id=\"big\" lib=\"testpage\"",
                                         pageElement("Big") + "<!--" + std::string(2 << 20, 'x') + "-->"),
                              TSV_PLUGIN_TESTPAGE, "testpage.dll");
         }},
        {"100,000 nested levels",
         [&] {
             makePluginFolder(root, "deep",
                              descriptor("id=\"deep\" lib=\"testpage\"",
                                         pageElement("Deep") + repeat("<a>", 100000) + repeat("</a>", 100000)),
                              TSV_PLUGIN_TESTPAGE, "testpage.dll");
         }},
        {"GetInterface throws",
         [&] {
             // The multi library makes Counted before reaching Throw, so one object exists when
             // GetInterface throws.
             makePluginFolder(root, "throws",
                              descriptor("id=\"throws\" lib=\"multi\"", pageElement("Counted") + pageElement("Throw")),
                              multiLibrary());
         }},
    };
    makePluginFolder(root, "valid", pagePlugin("valid", "One"), TSV_PLUGIN_TESTPAGE, "testpage.dll");
    // Once with the valid plug-in alone, so that what the process keeps from
    // its first dialog is there before task memory is counted.
    makeApplication();
    g_application->tarsivel()->populatePages();
    delete g_application;
    g_application = nullptr;
    // The warm-up run's events are cleared, so the counts below cover only the run with the
    // hostile folders.
    tsvprobe::clear();
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.name);
        h.make();
    }
    // Counted after the folders are on disk and before the application reads them; the equal count
    // at the end shows that reading them returned all it took from the task allocator.
    const std::size_t blocks = win::taskMemLiveBlocks();

    // steady_clock is monotonic, so system clock changes cannot distort the measurement.
    const auto start = std::chrono::steady_clock::now();
    makeApplication();
    // A hang guard only: the FIFO or the deep nesting would take far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    ASSERT_EQ(g_application->plugins.size(), 1u);
    EXPECT_EQ(narrow(g_application->plugins[0]->getId()), "valid");
    g_application->tarsivel()->populatePages();
    EXPECT_EQ(tsvprobe::count("attach:page:One"), 1);
    for (const char* page : {"V15", "Latin1", "Outside", "Big", "Deep"})
        EXPECT_EQ(tsvprobe::count(std::string("call:page:") + page), 0) << page;
    // The broken library's first object went with its plug-in.
    EXPECT_EQ(tsvprobe::count("make:multi:Counted"), 1);
    EXPECT_EQ(tsvprobe::count("delete:multi:Counted"), 1);

    delete g_application;
    g_application = nullptr;
    // No shared library remains loaded after the second teardown.
    EXPECT_TRUE(g_sharedLibraries.empty());
    EXPECT_EQ(win::taskMemLiveBlocks(), blocks);
}
