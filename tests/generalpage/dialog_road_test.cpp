// The General page as page 0 of the real dialog, driven through ShowTarsivel.
#include "objects/Census.h"
#include "objects/HostModel.h"
#include "objects/Runtime.h"
#include "variable/dialog/DataTypeEntry.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <string>

namespace gp_test {
namespace {

using vq::variable::dialog::TarsivelImpl;
namespace prompt = vq::variable::dialog::prompt;

// One context, two features and two mappings: mapping 1 (group Shared, type "shared") requires
// Network and offers a Logging attribute with accessor "logging.on" defaulting to false, which
// loggingBox reaches as a check box; mapping 2 (group Local, type "local") has no features.
// Configuration "plain", named Pressure, uses mapping 1.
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
    {"id": 1, "attributeGroup": "Shared", "variableType": "shared", "features": ["Network"],
     "attributes": [{"feature": "Logging", "default": false, "accessor": "logging.on"}]},
    {"id": 2, "attributeGroup": "Local", "variableType": "local", "features": []}
  ],
  "configurations": [
    {"id": "plain", "name": "Pressure", "attributeGroup": "Shared", "variableType": "shared",
     "context": "Project", "dataType": "double", "features": ["Network"]}
  ]
})";

// Builds a host model, its helper and its dialog host from kModel, and runs the real dialog with
// prompts answered by handlers instead of the user.
class DialogRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        model = tsvhost::HostModel::fromJson(QByteArray(kModel), &error);
        ASSERT_TRUE(model) << error.toStdString();
        helper = model->makeHelper();
        host = model->makeDialogHost();
        // The default handler records each message text in `boxes` and gives the request's default
        // answer, returns each dialog's answer unchanged, and answers every file request with an
        // empty name.
        prompt::Handler handler;
        handler.message = [this](const prompt::MessageRequest& request) {
            boxes << request.text;
            return prompt::defaultAnswer(request);
        };
        handler.dialog = [](QDialog&, int answer) { return answer; };
        handler.openFileName = [](const prompt::FileRequest&) { return QString(); };
        prompt::setHandler(handler);
        // A plugin loader that adds no plugins, so the dialog holds only its own pages.
        vq::variable::dialog::DialogApplication::setPluginLoader(
            [](vq::variable::ZTHelper*, std::vector<RefPointer<vq::variable::dialog::Plugin>>&) {});
        // No page-0 factory: the dialog makes the General page itself.
        TarsivelImpl::setGeneralPageFactory(nullptr);
    }

    void TearDown() override
    {
        // Any dialog still alive is ended before the handlers, helper, host, source and model are
        // given back; the Census check then requires that no configuration outlives the test.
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
        // The timer is bound to `context`, which dies when show returns, so a callback that never
        // ran cannot fire later with dangling references.
        QObject context;
        // A zero-delay single shot runs only once ShowTarsivel's modal loop processes events, so
        // `during` acts on a shown dialog.
        QTimer::singleShot(0, &context, [&]() {
            TarsivelImpl* d = vq::variable::dialog::g_application->tarsivel();
            ASSERT_TRUE(d);
            auto* page = dynamic_cast<GeneralPage*>(d->generalPagePointer());
            ASSERT_TRUE(page);
            during(d, page);
            // Cancelled if `during` left it open, so that ShowTarsivel returns.
            if (d->isVisible())
                d->reject();
        });
        // The result is whether the run ended accepted.
        return ShowTarsivel(host, source.get(), model->registry(), helper, false);
    }

    // Every host operation of the run after `operation` on the dialog's
    // working copy: what a refusal of `operation` must not be hidden by.
    bool plainSource()
    {
        // Takes over the reference makeConfiguration returns; false when the model could not make
        // "plain".
        source = RefPointer<Configuration>::adopt(model->makeConfiguration(QStringLiteral("plain")));
        return static_cast<bool>(source);
    }
    tsvhost::ConfigurationImpl* sourceImpl() const { return static_cast<tsvhost::ConfigurationImpl*>(source.get()); }
    QStringList sourceLog(const QString& operation) const
    {
        // Keeps only entries that begin with the source's id and a space, i.e. operations on the
        // source rather than on the dialog's working copy.
        QStringList found;
        for (const QString& entry : model->state().entries(operation))
            if (entry.startsWith(sourceImpl()->id() + QLatin1Char(' ')))
                found << entry;
        return found;
    }
    QCheckBox* loggingBox(GeneralPage* page) const
    {
        // The first check box in the check-box stack, which with kModel's mapping 1 is the Logging
        // attribute.
        return GeneralPageTestAccess(page).checkBoxStack()->findChild<QCheckBox*>();
    }

    std::unique_ptr<tsvhost::HostModel> model;
    QStringList boxes;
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
        // Counts variableTypeChanged signals; exactly one is expected from the single row change.
        QObject::connect(page, &GeneralPage::variableTypeChanged, [&](const Configuration*) { ++typeSignals; });
        a.nameEdit()->setText(QStringLiteral("Flow"));
        a.varTypeCombo()->setCurrentIndex(a.varTypeCombo()->findText(QStringLiteral("Single Process")));
        // Choosing a row in the combo moves the page's current row with it.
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
    // The helper gets a text for that code, so the page's post has a text to show.
    helper->setErrorText(static_cast<int>(0x8BBB0023u), QStringLiteral("The name is empty."));
    show([&](TarsivelImpl* d, GeneralPage* page) {
        GeneralPageTestAccess a(page);
        a.nameEdit()->setText(QString());
        // setText does not emit textEdited, so the test emits it to reach the page as a user's
        // edit would.
        emit a.nameEdit()->textEdited(QString());
        // While the name is empty OK stays disabled; a non-empty name enables it again.
        EXPECT_FALSE(d->okPushButton()->isEnabled());
        a.nameEdit()->setText(QStringLiteral("P2"));
        emit a.nameEdit()->textEdited(QStringLiteral("P2"));
        EXPECT_TRUE(d->okPushButton()->isEnabled());
    });
}

// A host operation's refusal is read right after it: the writes the save
// makes after it succeed, and must not hide it.
TEST_F(DialogRoadTest, RefusedWriteOfTheSaveHoldsOkUntilItGoesThrough)
{
    struct Case {
        const char* operation;
        const char* argument;
    };
    // Each case refuses one write that the save makes on the working copy; the argument picks
    // which call of that operation, e.g. the setAttribute for "logging.on".
    const Case cases[] = {
        {"commit", ""},
        {"setName", "Flow"},
        {"setDataType", ""},
        {"setAttribute", "logging.on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // A fresh source and an empty box list for each case, so no case sees another's writes or
        // messages.
        ASSERT_TRUE(plainSource());
        boxes.clear();
        tsvhost::Injection refusal;
        refusal.operation = QString::fromLatin1(c.operation);
        refusal.argument = QString::fromLatin1(c.argument);
        refusal.code = static_cast<int>(0x8BBB0300u);
        // The refusal hits the dialog's working copy, not the source.
        refusal.target = tsvhost::Target::Copy;
        const bool accepted = show([&](TarsivelImpl* d, GeneralPage* page) {
            GeneralPageTestAccess a(page);
            a.nameEdit()->setText(QStringLiteral("Flow"));
            QCheckBox* logging = loggingBox(page);
            ASSERT_TRUE(logging);
            // Checked so that the save writes the Logging attribute, which the setAttribute case
            // refuses.
            logging->setChecked(true);
            // Injected after the edits, so only the writes made by the save meet it.
            model->state().inject(refusal);
            d->accept();
            EXPECT_TRUE(d->isVisible()) << "a refused write is no success";
            // The first OK shows exactly one box and commits nothing to the source.
            EXPECT_EQ(boxes.size(), 1);
            EXPECT_TRUE(sourceLog(QStringLiteral("commit")).isEmpty());
            // The next OK writes everything again, the refused part included.
            d->accept();
            EXPECT_FALSE(d->isVisible());
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(QString::fromLatin1(sourceImpl()->getName().c_str()), QStringLiteral("Flow"));
        bool on = false;
        // The attribute reached the source, set to true, even when its own write was the refused
        // one.
        EXPECT_TRUE(sourceImpl()->attribute(QStringLiteral("logging.on"), &on));
        EXPECT_TRUE(on);
        EXPECT_EQ(model->state().pendingInjections(), 0);
        // Drops this case's source before the next case makes a new one.
        source.reset();
    }
}

// An attribute the host keeps refusing is never committed without: every OK
// shows the refusal again, and the run ends only when the user gives up.
TEST_F(DialogRoadTest, AttributeTheHostKeepsRefusingHoldsEveryOk)
{
    ASSERT_TRUE(plainSource());
    tsvhost::Injection refusal;
    refusal.operation = QStringLiteral("setAttribute");
    refusal.argument = QStringLiteral("logging.on");
    refusal.code = static_cast<int>(0x8BBB0301u);
    refusal.target = tsvhost::Target::Copy;
    // Not used up by the first refusal: every setAttribute for "logging.on" on the copy fails.
    refusal.once = false;
    const bool accepted = show([&](TarsivelImpl* d, GeneralPage* page) {
        GeneralPageTestAccess a(page);
        a.nameEdit()->setText(QStringLiteral("Flow"));
        loggingBox(page)->setChecked(true);
        model->state().inject(refusal);
        for (int ok = 1; ok <= 3; ++ok) {
            d->accept();
            EXPECT_TRUE(d->isVisible()) << "OK " << ok;
            // Each OK adds one more box: 1, 2 then 3.
            EXPECT_EQ(boxes.size(), ok);
        }
        // Cleared so that nothing else in the run meets the refusal; show then cancels the open
        // dialog.
        model->state().clearInjections();
    });
    EXPECT_FALSE(accepted);
    // Nothing reached the source: no commit, and the name is still Pressure.
    EXPECT_TRUE(sourceLog(QStringLiteral("commit")).isEmpty());
    EXPECT_EQ(QString::fromLatin1(sourceImpl()->getName().c_str()), QStringLiteral("Pressure"));
}

// The General page cannot run without a working copy of its own: the run is
// refused and the source left as it was.
TEST_F(DialogRoadTest, PageWorkingCopyTheHostRefusesRefusesTheRun)
{
    ASSERT_TRUE(plainSource());
    tsvhost::Injection refusal;
    refusal.operation = QStringLiteral("createWorkingCopy");
    refusal.code = static_cast<int>(0x8BBB0302u);
    refusal.skip = 1; // the dialog's own copy is made; the page's is refused
    model->state().inject(refusal);
    bool ran = false;
    // Must never run, because the dialog is not shown without the page's working copy.
    const bool accepted = show([&](TarsivelImpl* d, GeneralPage*) {
        ran = true;
        d->accept();
    });
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(ran) << "no run without the page";
    // The refusal was met, so the skipped first createWorkingCopy and the refused second one both
    // happened.
    EXPECT_EQ(model->state().pendingInjections(), 0);
    EXPECT_TRUE(sourceLog(QStringLiteral("commit")).isEmpty());
    EXPECT_TRUE(sourceLog(QStringLiteral("setName")).isEmpty());

    // The next run goes through as usual.
    EXPECT_TRUE(show([&](TarsivelImpl* d, GeneralPage*) { d->accept(); }));
}

// Appends each event's type as one digit, so the string lists the events heard in order; an event
// of type 2 alone gives "2".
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
    // "u16.ctl" holds a valid control and "bad.ctl" one that the helper refuses.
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
        int messages = 0;
        prompt::Handler handler;
        // The first request either ends the run and answers with the valid file, or answers with
        // the bad one; a second request returns an empty name.
        handler.openFileName = [&](const prompt::FileRequest&) {
            // Asked again, the dialog is cancelled: a fault fails, never hangs.
            if (++fileDialogs > 1)
                return QString();
            if (c.inFileDialog)
                DestroyTarsivel();
            return c.inFileDialog ? good : bad;
        };
        // The box that follows the refused control ends the run from inside itself and answers
        // Yes.
        handler.message = [&](const prompt::MessageRequest&) {
            ++messages;
            DestroyTarsivel();
            return QMessageBox::Yes;
        };
        prompt::setHandler(handler);
        // Loads before this case, since the helper is shared by both cases.
        const int loads = helper->calls(QStringLiteral("loadControlType"));
        EventLog log;
        const bool accepted = show([&](TarsivelImpl* d, GeneralPage* page) {
            GeneralPageTestAccess a(page);
            d->eventManager()->addListener(&log);
            const int shown = a.dataTypeCombo()->currentIndex();
            // Choosing the last data type row asks for a control file, so this one call reaches
            // the file dialog and, in the refusal case, the message box.
            a.dataTypeCombo()->setCurrentIndex(a.dataTypeCombo()->count() - 1);
            EXPECT_FALSE(d->isVisible());
            // The run ended during the choice, so the combo keeps the row shown before it.
            EXPECT_EQ(a.dataTypeCombo()->currentIndex(), shown) << "the late choice is dropped";
            d->eventManager()->removeListener(&log);
        });
        EXPECT_FALSE(accepted);
        // Only Cancel is heard: no event for the chosen control after the ending.
        EXPECT_EQ(log.heard, "2") << "Cancel, and nothing after it";
        EXPECT_EQ(fileDialogs, 1) << "no file dialog asked again after the ending";
        EXPECT_EQ(messages, c.inFileDialog ? 0 : 1);
        // The valid file returned after the teardown is never loaded; only the bad file, chosen
        // before it, is.
        EXPECT_EQ(helper->calls(QStringLiteral("loadControlType")) - loads, c.inFileDialog ? 0 : 1);
        // The run's ending leaves no application object behind.
        EXPECT_EQ(vq::variable::dialog::g_application, nullptr);
        EXPECT_EQ(model->state().count(QStringLiteral("commit")), 0);
    }
}

// A refused choice of a data type holds OK only until a later choice goes
// through; OK then commits the row shown.
TEST_F(DialogRoadTest, RefusedDataTypeChoiceHoldsOkOnlyUntilALaterChoiceGoesThrough)
{
    ASSERT_TRUE(plainSource());
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString control = temp.filePath(QStringLiteral("u16.ctl"));
    {
        QFile file(control);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("type=u16\nlabel=Sixteen\n");
    }
    prompt::Handler handler;
    handler.message = [this](const prompt::MessageRequest& request) {
        boxes << request.text;
        return prompt::defaultAnswer(request);
    };
    // Every file request answers with the valid control written above.
    handler.openFileName = [&](const prompt::FileRequest&) { return control; };
    prompt::setHandler(handler);
    QString shown;
    const bool accepted = show([&](TarsivelImpl* d, GeneralPage* page) {
        GeneralPageTestAccess a(page);
        QComboBox* combo = a.dataTypeCombo();
        const int first = combo->currentIndex();
        // Refuses the next setDataType on the working copy only once.
        model->state().injectOnce(QStringLiteral("setDataType"), static_cast<int>(0x8BBB0303u), QString(),
                                  tsvhost::Target::Copy);
        // The last row asks for the control file, and its write meets the refusal.
        combo->setCurrentIndex(combo->count() - 1);
        EXPECT_FALSE(d->okPushButton()->isEnabled()) << "the refusal holds OK";
        // Going back to the first row is a write that goes through, which lifts the hold.
        combo->setCurrentIndex(first);
        EXPECT_TRUE(d->okPushButton()->isEnabled()) << "a choice that went through lifts the hold";
        // The same choice again goes through, the refusal being used up.
        combo->setCurrentIndex(combo->count() - 1);
        EXPECT_TRUE(d->okPushButton()->isEnabled());
        auto* rows = static_cast<QStandardItemModel*>(combo->model());
        // Name of the data type the combo shows, to be compared with what OK commits.
        shown = tsvhost::variantName(vq::variable::dialog::rowEntry(rows, combo->currentIndex())->type);
        d->accept();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(accepted);
    // The refused choice shows no message box.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(tsvhost::variantName(sourceImpl()->getDataType()), shown);
}

// Choices still queued as one run ends are not made in the next, which the
// host opens at once (the properties of several variables in turn).
TEST_F(DialogRoadTest, ChoicesQueuedAsARunEndsAreNotMadeInTheNext)
{
    ASSERT_TRUE(plainSource());
    QComboBox* varTypes = nullptr;
    QLineEdit* name = nullptr;
    // A run that only keeps the page's combo and name edit, and is then cancelled by show.
    show([&](TarsivelImpl*, GeneralPage* page) {
        varTypes = GeneralPageTestAccess(page).varTypeCombo();
        name = GeneralPageTestAccess(page).nameEdit();
    });
    // Left queued by the run's ending, no loop having run since.
    QMetaObject::invokeMethod(
        varTypes, [varTypes] { varTypes->setCurrentIndex(varTypes->findText(QStringLiteral("Single Process"))); },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(name, [name] { name->setText(QStringLiteral("Flow")); }, Qt::QueuedConnection);
    QString shownType;
    const bool accepted = show([&](TarsivelImpl* d, GeneralPage* page) {
        // Gives the calls queued before this run their chance to execute.
        QCoreApplication::processEvents();
        shownType = GeneralPageTestAccess(page).varTypeCombo()->currentText();
        d->accept();
    });
    EXPECT_TRUE(accepted);
    // The type, the name and the source's type key all stay as the source had them, so the queued
    // choices made no change.
    EXPECT_EQ(shownType, QStringLiteral("Network-Published"));
    EXPECT_EQ(QString::fromLatin1(sourceImpl()->getName().c_str()), QStringLiteral("Pressure"));
    ASSERT_TRUE(sourceImpl()->getVariableType());
    EXPECT_EQ(QString::fromUtf16(sourceImpl()->getVariableType()->getKey().data()), QStringLiteral("shared"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// After the run's ending (a teardown asked for during it) the page's controls
// ask nothing of the user and leave the working copy alone.
TEST_F(DialogRoadTest, AfterTheRunsEndingPageControlsAskNothingAndChangeNothing)
{
    ASSERT_TRUE(plainSource());
    int fileDialogs = 0;
    prompt::Handler handler;
    handler.message = [this](const prompt::MessageRequest& request) {
        boxes << request.text;
        return prompt::defaultAnswer(request);
    };
    // Counts file requests and answers each with an empty name.
    handler.openFileName = [&](const prompt::FileRequest&) {
        ++fileDialogs;
        return QString();
    };
    prompt::setHandler(handler);
    const bool accepted = show([&](TarsivelImpl* d, GeneralPage* page) {
        GeneralPageTestAccess a(page);
        // Ends the run from inside it; the page's controls stay reachable through `a`.
        DestroyTarsivel();
        EXPECT_FALSE(d->isVisible());
        // Snapshot of the working copy, both combo rows and the host counts, so any change made by
        // the clicks below shows.
        Configuration* copy = a.workingCopy();
        const int varTypeRow = a.varTypeCombo()->currentIndex();
        const int dataTypeRow = a.dataTypeCombo()->currentIndex();
        const int copies = model->state().count(QStringLiteral("createWorkingCopy"));
        const int writes = model->state().count(QStringLiteral("setDataType"));

        // A row change, a data type choice that would ask for a file, and the fixed-point button,
        // each tried after the ending.
        a.varTypeCombo()->setCurrentIndex(a.varTypeCombo()->findText(QStringLiteral("Single Process")));
        a.dataTypeCombo()->setCurrentIndex(a.dataTypeCombo()->count() - 1);
        a.fixedPointButton()->click();

        EXPECT_EQ(a.workingCopy(), copy);
        EXPECT_EQ(a.varTypeCombo()->currentIndex(), varTypeRow);
        EXPECT_EQ(a.dataTypeCombo()->currentIndex(), dataTypeRow);
        EXPECT_EQ(model->state().count(QStringLiteral("createWorkingCopy")), copies);
        EXPECT_EQ(model->state().count(QStringLiteral("setDataType")), writes);
    });
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    // No file was asked for and no box shown, though the last data type row was chosen.
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_TRUE(sourceLog(QStringLiteral("commit")).isEmpty());
}

} // namespace
} // namespace gp_test
