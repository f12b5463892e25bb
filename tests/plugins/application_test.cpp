// Plug-in pages in the dialog, and the order of the application's teardown:
// plug-ins, then the dialog with its page panes, then the libraries.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <memory>
#include <string>

#include "PluginTestSupport.h"
#include "Probe.h"
#include "objects/HostModel.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/dialog/PluginLibraries.h"
#include "variable/dialog/TarsivelImpl.h"
#include "vq/qel/RefPointer.h"

using namespace vq::variable::dialog;
using namespace plugintest;

namespace {

class PluginApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureHostRuntime();
        tsvprobe::clear();
        QString error;
        model = tsvhost::HostModel::fromFile(TSV_SOURCE_DIR "/host/sample/sample.json", &error);
        ASSERT_TRUE(model) << error.toStdString();
        root = makePluginsRoot(resources.path());
    }
    void TearDown() override
    {
        if (g_application) {
            delete g_application;
            g_application = nullptr;
        }
    }

    // The application object as the first ShowTarsivel makes it.
    void makeApplication()
    {
        vq::qel::RefPointer<tsvhost::HostHelper> helper(model->makeHelper(QString::fromStdString(resources.path())),
                                                        vq::qel::adoptReference);
        tsvhost::DialogHost* host = model->makeDialogHost(QString::fromStdString(resources.path()));
        g_application = new DialogApplication(host, model->registry(), helper.get());
        host->Release();
        ASSERT_NE(g_application->dialog, nullptr);
        QObject::connect(g_application->dialog, &QObject::destroyed, [] { tsvprobe::record("dialog destroyed"); });
    }

    TempDir resources;
    std::string root;
    std::unique_ptr<tsvhost::HostModel> model;
};

} // namespace

TEST_F(PluginApplicationTest, LibrariesAreUnloadedOnlyAfterTheDialogAndItsPagesAreGone)
{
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

    delete g_application;
    g_application = nullptr;

    EXPECT_TRUE(g_sharedLibraries.empty());
    // Each count-0 page is deleted once, with its pane, while its code is still there.
    EXPECT_EQ(tsvprobe::count("delete:page:One"), 1);
    EXPECT_EQ(tsvprobe::count("delete:page:Two"), 1);
    const int unloaded = tsvprobe::indexOf("unload:page");
    ASSERT_NE(unloaded, -1);
    EXPECT_LT(tsvprobe::indexOf("dialog destroyed"), unloaded);
    EXPECT_LT(tsvprobe::indexOf("delete:page:One"), unloaded);
    EXPECT_LT(tsvprobe::indexOf("delete:page:Two"), unloaded);
}

TEST_F(PluginApplicationTest, SamplePluginOffersItsPageAfterPageZero)
{
    makePluginFolder(root, "sample", "", TSV_PLUGIN_SAMPLE, "sample.dll", "");
    copyFile(TSV_SOURCE_DIR "/plugins/sample/plugin.xml", root + "/sample/plugin.xml");
    makeApplication();
    ASSERT_EQ(g_application->plugins.size(), 1u);
    EXPECT_EQ(narrow(g_application->plugins[0]->getId()), "vq.sample.logging");

    g_application->tarsivel()->populatePages();
    // Page 0 and the sample's page, whose period editor lives in the dialog.
    EXPECT_NE(g_application->dialog->findChild<QLineEdit*>(QStringLiteral("logPeriod")), nullptr);
}
