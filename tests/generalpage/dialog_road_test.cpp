// The General page as page 0 of the real dialog, driven through ShowTarsivel.
#include "objects/Census.h"
#include "objects/HostModel.h"
#include "variable/dialog/DialogApplication.h"
#include "variable/dialog/Entry.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventListener.h"
#include "variable/dialog/EventManager.h"
#include "variable/dialog/GeneralPage.h"
#include "variable/dialog/MessagePane.h"
#include "variable/dialog/PluginPagePane.h"
#include "variable/dialog/Prompt.h"
#include "variable/dialog/TarsivelImpl.h"

#include "GeneralPageTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

namespace gp_test {
namespace {

using vq::variable::dialog::TarsivelImpl;
namespace prompt = vq::variable::dialog::prompt;

const char kModel[] = R"({
  "contexts": ["Project"],
  "features": [{"name": "Network", "key": "vq.network"}, {"name": "Logging", "key": "vq.logging"}],
  "attributeGroups": [
    {"name": "Shared", "contexts": ["Project"], "required": ["Network"], "allowed": ["Logging"]},
    {"name": "Local", "contexts": ["Project"], "required": [], "allowed": ["Logging"]}
  ],
  "variableTypes": [
    {"key": "shared", "displayName": "Network-Published", "contexts": ["Project"]},
    {"key": "local", "displayName": "Single Process", "contexts": ["Project"]}
  ],
  "mappings": [
    {"id": 1, "attributeGroup": "Shared", "variableType": "shared", "features": ["Network"]},
    {"id": 2, "attributeGroup": "Local", "variableType": "local", "features": []}
  ],
  "configurations": [
    {"id": "plain", "name": "Pressure", "attributeGroup": "Shared", "variableType": "shared",
     "context": "Project", "dataType": "double", "features": ["Network"]}
  ]
})";

class DialogRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        model = tsvhost::HostModel::fromJson(QByteArray(kModel), &error);
        ASSERT_TRUE(model) << error.toStdString();
        helper = model->makeHelper();
        host = model->makeDialogHost();
        prompt::Handler handler;
        handler.message = [](const prompt::MessageRequest& request) { return prompt::defaultAnswer(request); };
        handler.dialog = [](QDialog&, int answer) { return answer; };
        handler.openFileName = [](const prompt::FileRequest&) { return QString(); };
        prompt::setHandler(handler);
        vq::variable::dialog::DialogApplication::setPluginLoader(
            [](vq::variable::ZTHelper*, std::vector<RefPointer<vq::variable::dialog::Plugin>>&) {});
        // No page-0 factory: the dialog makes the General page itself.
        TarsivelImpl::setGeneralPageFactory(nullptr);
    }

    void TearDown() override
    {
        DestroyTarsivel();
        TarsivelImpl::setGeneralPageFactory(nullptr);
        vq::variable::dialog::DialogApplication::setPluginLoader({});
        prompt::setHandler(prompt::Handler());
        helper->release();
        host->Release();
        source.reset();
        model.reset();
        EXPECT_EQ(tsvhost::Census::live("Configuration"), 0) << tsvhost::Census::report().toStdString();
    }

    // Runs the dialog; `during` acts in the modal loop, then the dialog is cancelled if still open.
    bool show(const std::function<void(TarsivelImpl*, GeneralPage*)>& during)
    {
        QObject context;
        QTimer::singleShot(0, &context, [&]() {
            TarsivelImpl* d = vq::variable::dialog::g_application->tarsivel();
            ASSERT_TRUE(d);
            auto* page = dynamic_cast<GeneralPage*>(d->generalPagePointer());
            ASSERT_TRUE(page);
            during(d, page);
            if (d->isVisible())
                d->reject();
        });
        return ShowTarsivel(host, source.get(), model->registry(), helper, false);
    }

    std::unique_ptr<tsvhost::HostModel> model;
    tsvhost::HostHelper* helper = nullptr;
    tsvhost::DialogHost* host = nullptr;
    RefPointer<Configuration> source;
};

TEST_F(DialogRoadTest, RenameAndTypeChangeReachTheSourceOnOk)
{
    source = RefPointer<Configuration>::adopt(model->makeConfiguration(QStringLiteral("plain")));
    auto* impl = static_cast<tsvhost::ConfigurationImpl*>(source.get());
    int typeSignals = 0;
    const bool accepted = show([&](TarsivelImpl* d, GeneralPage* page) {
        GeneralPageTestAccess a(page);
        EXPECT_EQ(a.nameEdit()->text(), QStringLiteral("Pressure"));
        EXPECT_EQ(a.varTypeCombo()->currentText(), QStringLiteral("Network-Published"));
        QObject::connect(page, &GeneralPage::variableTypeChanged, [&](const Configuration*) { ++typeSignals; });
        a.nameEdit()->setText(QStringLiteral("Flow"));
        a.varTypeCombo()->setCurrentIndex(a.varTypeCombo()->findText(QStringLiteral("Single Process")));
        EXPECT_EQ(a.currentVarTypeRow(), a.varTypeCombo()->currentIndex());
        d->accept();
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(typeSignals, 1);
    EXPECT_EQ(QString::fromLatin1(impl->getName().c_str()), QStringLiteral("Flow"));
    ASSERT_TRUE(impl->getVariableType());
    EXPECT_EQ(QString::fromUtf16(impl->getVariableType()->getKey().data()), QStringLiteral("local"));
}

TEST_F(DialogRoadTest, EmptyNameKeepsOkDisabledUntilFixed)
{
    source = RefPointer<Configuration>::adopt(model->makeConfiguration(QStringLiteral("plain")));
    helper->setErrorText(static_cast<int>(0x8BBB0023u), QStringLiteral("The name is empty."));
    show([&](TarsivelImpl* d, GeneralPage* page) {
        GeneralPageTestAccess a(page);
        a.nameEdit()->setText(QString());
        emit a.nameEdit()->textEdited(QString());
        EXPECT_FALSE(d->okPushButton()->isEnabled());
        a.nameEdit()->setText(QStringLiteral("P2"));
        emit a.nameEdit()->textEdited(QStringLiteral("P2"));
        EXPECT_TRUE(d->okPushButton()->isEnabled());
    });
}

struct EventLog : vq::variable::dialog::EventListener {
    void onEvent(vq::variable::dialog::Event* event) override { heard += char('0' + event->type()); }
    std::string heard;
};

TEST_F(DialogRoadTest, TeardownInsideACustomControlLoopEndsTheRunWithCancelAlone)
{
    struct Case {
        const char* name;
        bool inFileDialog; // else inside the box that follows a refused control
    };
    const Case cases[] = {
        {"inside the file dialog, which then returns a valid control", true},
        {"inside the refusal box, answered Yes", false},
    };
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString good = temp.filePath(QStringLiteral("u16.ctl"));
    const QString bad = temp.filePath(QStringLiteral("bad.ctl"));
    for (const auto& [path, text] : {std::pair{good, "type=u16\nlabel=Sixteen\n"}, std::pair{bad, "no control\n"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source = RefPointer<Configuration>::adopt(model->makeConfiguration(QStringLiteral("plain")));
        int fileDialogs = 0;
        int boxes = 0;
        prompt::Handler handler;
        handler.openFileName = [&](const prompt::FileRequest&) {
            // Asked again, the dialog is cancelled: a fault fails, never hangs.
            if (++fileDialogs > 1)
                return QString();
            if (c.inFileDialog)
                DestroyTarsivel();
            return c.inFileDialog ? good : bad;
        };
        handler.message = [&](const prompt::MessageRequest&) {
            ++boxes;
            DestroyTarsivel();
            return QMessageBox::Yes;
        };
        prompt::setHandler(handler);
        const int loads = helper->calls(QStringLiteral("loadControlType"));
        EventLog log;
        const bool accepted = show([&](TarsivelImpl* d, GeneralPage* page) {
            GeneralPageTestAccess a(page);
            d->eventManager()->addListener(&log);
            const int shown = a.dataTypeCombo()->currentIndex();
            a.dataTypeCombo()->setCurrentIndex(a.dataTypeCombo()->count() - 1);
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(a.dataTypeCombo()->currentIndex(), shown) << "the late choice is dropped";
            d->eventManager()->removeListener(&log);
        });
        EXPECT_FALSE(accepted);
        EXPECT_EQ(log.heard, "2") << "Cancel, and nothing after it";
        EXPECT_EQ(fileDialogs, 1) << "no file dialog asked again after the ending";
        EXPECT_EQ(boxes, c.inFileDialog ? 0 : 1);
        EXPECT_EQ(helper->calls(QStringLiteral("loadControlType")) - loads, c.inFileDialog ? 0 : 1);
        EXPECT_EQ(vq::variable::dialog::g_application, nullptr);
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
    }
}

} // namespace
} // namespace gp_test
