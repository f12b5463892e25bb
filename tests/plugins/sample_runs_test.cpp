// The sample plug-in's page as a host meets it: one variable edited in
// successive runs of the dialog, through the entry points.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "PluginTestSupport.h"
#include "objects/HostModel.h"
#include "variable/dialog/Entry.h"
#include "vq/qel/RefPointer.h"

using namespace plugintest;

namespace {

// Only the library's own dialog class counts, so other modal widgets, such as message boxes, give
// null.
QWidget* runningDialog()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->inherits("vq::variable::dialog::TarsivelImpl") ? modal : nullptr;
}

// A click on the page's row of the page list.
void showPage(QWidget* dialog, const QString& name)
{
    // ASSERT and FAIL here only return from this helper; the caller goes on, with the failure
    // recorded.
    auto* list = dialog->findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() == name) {
            // A real click on the row's centre, then a check that the list's current row became
            // that row.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            ASSERT_EQ(list->currentIndex(), index) << name.toStdString();
            return;
        }
    }
    FAIL() << "no page " << name.toStdString();
}

// Returns the first button with the role across all the dialog's button boxes, or null if none has
// it.
QAbstractButton* button(QWidget* dialog, QDialogButtonBox::ButtonRole role)
{
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* candidate : box->buttons())
            if (box->buttonRole(candidate) == role)
                return candidate;
    return nullptr;
}

void pressOk(QWidget* dialog)
{
    QAbstractButton* ok = button(dialog, QDialogButtonBox::AcceptRole);
    ASSERT_NE(ok, nullptr);
    ok->click();
}

// Each test drives whole dialog runs through ShowTarsivel on the source configuration. The helper
// and the dialog host both point at the resources folder that holds the plug-in.
class SampleRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureHostRuntime();
        QString error;
        model = tsvhost::HostModel::fromFile(TSV_SOURCE_DIR "/host/sample/sample.json", &error);
        ASSERT_TRUE(model) << error.toStdString();
        const std::string root = makePluginsRoot(resources.path());
        makeSamplePluginFolder(root);
        const QString folder = QString::fromStdString(resources.path());
        helper.attach(model->makeHelper(folder));
        host = model->makeDialogHost(folder);
        source.attach(model->makeConfiguration(QStringLiteral("main")));
    }
    void TearDown() override
    {
        // The library's dialog state is destroyed before the dialog host is released.
        DestroyTarsivel();
        if (host)
            host->Release();
    }

    // One run on the variable; `user` acts on the shown dialog and ends it.
    bool run(const std::function<void(QWidget*)>& user)
    {
        bool acted = false;
        QTimer poll;
        // ShowTarsivel blocks in the dialog's own loop, so the user acts from a 10 ms timer. acted
        // makes the user run once, even if the timer fires again while the user's clicks are being
        // handled.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = runningDialog();
            if (!dialog || acted)
                return;
            acted = true;
            user(dialog);
        });
        poll.start(10);
        // The result is true when the run ends with OK and false on Cancel, as the tests below
        // expect.
        const bool result = ShowTarsivel(host, source.get(), model->registry(), helper.get(), false);
        EXPECT_TRUE(acted);
        return result;
    }

    // The defaults of the source configuration, which hold what a finished run committed.
    QJsonObject stored() const { return source->toJson()[QStringLiteral("defaults")].toObject(); }

    TempDir resources;
    std::unique_ptr<tsvhost::HostModel> model;
    vq::qel::RefPointer<tsvhost::HostHelper> helper;
    tsvhost::DialogHost* host = nullptr;
    vq::qel::RefPointer<tsvhost::ConfigurationImpl> source;
};

} // namespace

TEST_F(SampleRunsTest, ALaterRunWithoutAnEditKeepsWhatAnEarlierRunCommitted)
{
    // Each case says whether the library's dialog state is destroyed between the two runs, and
    // whether the Logging page is left before OK.
    const struct {
        const char* name;
        bool destroyBetween;
        bool leaveBeforeOk;
    } cases[] = {
        {"OK on the page", false, false},
        {"page left, then OK", false, true},
        {"library torn down between the runs, OK on the page", true, false},
        {"library torn down between the runs, page left, then OK", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each case, so one case's commit cannot carry into the next.
        source.attach(model->makeConfiguration(QStringLiteral("main")));
        ASSERT_TRUE(run([](QWidget* dialog) {
            showPage(dialog, QStringLiteral("Logging"));
            auto* period = dialog->findChild<QLineEdit*>(QStringLiteral("logPeriod"));
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("logFile"));
            ASSERT_TRUE(period && file);
            QTest::keyClicks(period, QStringLiteral("2500"));
            QTest::keyClicks(file, QStringLiteral("alpha.log"));
            pressOk(dialog);
        }));
        const QJsonObject committed = stored();
        ASSERT_EQ(committed[QStringLiteral("vq.logging.period")][QStringLiteral("value")].toVariant().toLongLong(),
                  2500);
        ASSERT_EQ(committed[QStringLiteral("vq.logging.file")][QStringLiteral("value")].toString(),
                  QStringLiteral("alpha.log"));
        if (c.destroyBetween)
            DestroyTarsivel();

        // Cleared so the count below covers only the second run, which must write no default at
        // all.
        model->state().clearLog();
        EXPECT_TRUE(run([&c](QWidget* dialog) {
            showPage(dialog, QStringLiteral("Logging"));
            auto* period = dialog->findChild<QLineEdit*>(QStringLiteral("logPeriod"));
            ASSERT_NE(period, nullptr);
            // The page cannot read the stored value back, and does not pretend to.
            EXPECT_TRUE(period->text().isEmpty());
            if (c.leaveBeforeOk)
                showPage(dialog, QStringLiteral("Variable"));
            pressOk(dialog);
        }));
        EXPECT_EQ(stored(), committed);
        EXPECT_EQ(model->state().count(QStringLiteral("setDefaultValue")), 0);
    }
}

// With an invalid period, OK is disabled. Switching the page off removes its messages and enables
// OK, and switching it back on with the same text disables OK again. Cancel then makes the run
// return false.
TEST_F(SampleRunsTest, AnInvalidPeriodHoldsOkAgainWhenThePageIsSwitchedBackOn)
{
    EXPECT_FALSE(run([](QWidget* dialog) {
        showPage(dialog, QStringLiteral("Logging"));
        auto* period = dialog->findChild<QLineEdit*>(QStringLiteral("logPeriod"));
        QCheckBox* enable = nullptr;
        // If several boxes carry the label, the last one found is used.
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("Enable Logging"))
                enable = box;
        QAbstractButton* ok = button(dialog, QDialogButtonBox::AcceptRole);
        ASSERT_TRUE(period && enable && ok);
        QTest::keyClicks(period, QStringLiteral("12x"));
        EXPECT_FALSE(ok->isEnabled());
        enable->click(); // off: the page's messages go, OK is free
        EXPECT_TRUE(ok->isEnabled());
        enable->click(); // on again with the same text
        EXPECT_FALSE(ok->isEnabled());
        button(dialog, QDialogButtonBox::RejectRole)->click();
    }));
}
