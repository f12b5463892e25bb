// A change of a General page control that fails part-way holds OK with its
// message until a later change of the same control goes through; and no slot
// of the page lets an exception out to Qt.
#include "GeneralTypesSupport.h"
#include "TestPages.h"

#include "variable/dialog/AttribConfPagePane.h"
#include "variable/dialog/AttribUI.h"
#include "variable/dialog/DataTypeEntry.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/module.h"
#include "ztrt_test.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>
#include <stdexcept>

namespace generaltypes_test {
namespace {

using vq::variable::dialog::AttribConfPagePane;
using vq::variable::dialog::ConfPageUI;
using vq::variable::dialog::MappingUI;
using vq::variable::dialog::rowEntry;

const QString kFailed = QStringLiteral("The change could not be completed: ");

// The page's messages that hold OK: each a failed change.
QStringList failures(const QStringList& standing)
{
    QStringList found;
    for (const QString& text : standing)
        if (text.startsWith(kFailed))
            found << text;
    return found;
}

// Makes the first text of `texts` that the combo box does not show its current row.
void chooseOther(QComboBox* combo, const QStringList& texts)
{
    for (const QString& text : texts) {
        if (text == combo->currentText())
            continue;
        const int row = combo->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        combo->setCurrentIndex(row);
        return;
    }
    FAIL() << "no other row";
}

class Holds : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        win::setHostExecutableModule("libztrt.so");
        helper.dialogFolder = temp.path() + "/res/dialog";
        program("result=accept\nsigned=0\nwordLength=32\nintegerWordLength=16\n");
        writeFile(temp.path() + "/mine.ctl", "type=u16\nlabel=Mine\n");
    }
    void TearDown() override
    {
        win::clearConversionFailure();
        win::setHostExecutableModule(std::string());
        EXPECT_EQ(Runtime::cinterfaceOpen(), 0) << "host references left open";
        PageFixture::TearDown();
    }
    void program(const QByteArray& text) { writeFile(helper.dialogFolder + "/variable/ConfigureFXP.zv", text); }
    // A page of its own, loaded from the main configuration.
    void freshPage()
    {
        page.reset();
        container.reset();
        sources.clear();
        dialog.messages.standing.clear();
        prompts->messages.clear();
        attachPage();
        loadPage();
    }
    // The next write of a data type into a working copy is refused, after
    // `skip` writes that go through.
    void refuseDataType(int skip = 0)
    {
        tsvhost::Injection refusal;
        refusal.operation = QStringLiteral("setDataType");
        refusal.code = static_cast<int>(0x8BBB0310u);
        refusal.target = tsvhost::Target::Copy;
        refusal.skip = skip;
        model->state().inject(refusal);
    }
    void chooseCustomControl()
    {
        prompts->files = {temp.path() + "/mine.ctl"};
        access().dataTypeCombo()->setCurrentIndex(access().dataTypeCombo()->count() - 1);
    }
    QStringList held() const { return failures(dialog.messages.standingErrors()); }
    QString shownDataType() const
    {
        auto* entry = rowEntry(access().dataTypeModel(), access().dataTypeCombo()->currentIndex());
        return entry ? tsvhost::variantName(entry->type) : QString();
    }
};

TEST_F(Holds, FailedChangeHoldsOkUntilALaterChangeOfTheSameControlGoesThrough)
{
    const QStringList dataTypes{QStringLiteral("String"), QStringLiteral("Boolean")};
    const QStringList varTypes{QStringLiteral("Spare Process"), QStringLiteral("Single Process")};
    auto chooseDataType = [&] { chooseOther(access().dataTypeCombo(), dataTypes); };
    auto chooseVarType = [&] {
        chooseOther(access().varTypeCombo(), varTypes);
        // The working copy took the row's variable type.
        const vq::qel::WString& taken = access().workingCopy()->getVariableType()->getDisplayName();
        EXPECT_EQ(QString::fromUtf16(taken.data(), taken.length()), access().varTypeCombo()->currentText());
    };
    auto editName = [&](const QString& name) {
        access().nameEdit()->setText(name);
        emit access().nameEdit()->textEdited(name);
    };
    struct Case {
        const char* control;
        std::function<void()> prepare; // before the failures
        std::function<void()> fail;    // a change of the control that fails part-way
        std::function<void()> other;   // a change of another control that goes through
        std::function<void()> succeed; // a later change of the control that goes through
    };
    const Case cases[] = {
        {"data type", nullptr,
         [&] { refuseDataType(); chooseDataType(); },
         chooseVarType, chooseDataType},
        {"custom control", nullptr,
         [&] { refuseDataType(); chooseCustomControl(); },
         chooseVarType, [&] { chooseCustomControl(); }},
        // The type the host program accepted goes into the working copy; its
        // row's choice is then refused.
        {"fixed point", [&] { access().dataTypeCombo()->setCurrentIndex(access().fixedPointRow()); },
         [&] { refuseDataType(1); access().fixedPointButton()->click(); },
         chooseVarType, [&] { access().fixedPointButton()->click(); }},
        // The new variable type is taken; the data type's choice under it is refused.
        {"variable type", nullptr,
         [&] { refuseDataType(); chooseVarType(); },
         chooseDataType, chooseVarType},
        {"name", nullptr,
         [&] {
             win::failConversionCall(1, win::ERROR_INVALID_PARAMETER);
             editName(QStringLiteral("Fl\u00f6w"));
             win::clearConversionFailure();
         },
         chooseDataType, [&] { editName(QStringLiteral("Flow")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        freshPage();
        if (c.prepare)
            c.prepare();
        ASSERT_TRUE(held().isEmpty());

        c.fail();
        EXPECT_EQ(held().size(), 1) << held().join('|').toStdString();
        EXPECT_EQ(model->state().pendingInjections(), 0);
        // A second failure of the control replaces its message.
        c.fail();
        EXPECT_EQ(held().size(), 1) << held().join('|').toStdString();

        c.other();
        EXPECT_EQ(held().size(), 1) << "another control's change lifts nothing";

        c.succeed();
        EXPECT_TRUE(held().isEmpty()) << held().join('|').toStdString();
        EXPECT_TRUE(prompts->messages.empty());

        // OK commits what the page shows.
        Configuration* source = sources.back().get();
        page->save(source, true);
        EXPECT_EQ(tsvhost::variantName(source->getDataType()), shownDataType());
        ASSERT_TRUE(source->getVariableType());
        const vq::qel::WString& shownType = source->getVariableType()->getDisplayName();
        EXPECT_EQ(QString::fromUtf16(shownType.data(), shownType.length()), access().varTypeCombo()->currentText());
        EXPECT_EQ(QString::fromUtf8(source->getName().c_str()), access().nameEdit()->text());
    }
}

TEST_F(Holds, FailuresOfDifferentControlsHoldIndependentlyAndALoadClearsThemAll)
{
    freshPage();
    refuseDataType();
    chooseOther(access().dataTypeCombo(), {QStringLiteral("String")});
    refuseDataType();
    chooseOther(access().varTypeCombo(), {QStringLiteral("Spare Process")});
    EXPECT_EQ(held().size(), 2);

    // The variable type goes through: the data type's failure still holds.
    chooseOther(access().varTypeCombo(), {QStringLiteral("Single Process")});
    EXPECT_EQ(held().size(), 1);

    loadPage();
    EXPECT_TRUE(held().isEmpty());
}

// The program fails, and its error text cannot be converted: the slot,
// reached through the button, tells that on the page and lets nothing out.
TEST_F(Holds, FixedPointFailureWhoseTextCannotBeConvertedIsToldOnThePage)
{
    freshPage();
    access().dataTypeCombo()->setCurrentIndex(access().fixedPointRow());
    program("result=error\nerror=42\n");
    helper.errorTexts[42] = QStringLiteral("\u00dcberlauf");
    helper.afterErrorText = [] { win::failConversionCall(1, win::ERROR_INVALID_PARAMETER); };
    const QString typeBefore = tsvhost::variantName(access().workingCopy()->getDataType());

    EXPECT_NO_THROW(access().fixedPointButton()->click());
    helper.afterErrorText = nullptr;
    win::clearConversionFailure();
    EXPECT_EQ(held().size(), 1);
    EXPECT_TRUE(prompts->messages.empty());
    EXPECT_EQ(tsvhost::variantName(access().workingCopy()->getDataType()), typeBefore);

    // The error text is shown once it converts; the program's next accepted
    // run goes through and lifts the hold.
    access().fixedPointButton()->click();
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].text, QStringLiteral("Zantrel error code 42: \u00dcberlauf"));
    EXPECT_EQ(held().size(), 1);
    program("result=accept\nsigned=0\nwordLength=32\nintegerWordLength=16\n");
    access().fixedPointButton()->click();
    EXPECT_TRUE(held().isEmpty());
    EXPECT_EQ(tsvhost::variantName(access().workingCopy()->getDataType()), "FXP <+,32,16>");
}

// An attribute page that refuses on demand.
class RefusingPage : public AttribPage {
public:
    using AttribPage::AttribPage;
    void load(Configuration* configuration) override
    {
        if (refuseLoads > 0 && refuseLoads-- > 0)
            throw std::runtime_error("the page refused to load");
        AttribPage::load(configuration);
    }
    void save(Configuration* configuration, bool enabled) override
    {
        if (refuseSaves > 0 && refuseSaves-- > 0)
            throw std::runtime_error("the page refused to save");
        AttribPage::save(configuration, enabled);
    }
    int refuseLoads = 0;
    int refuseSaves = 0;
};

// A widget of an attribute page that throws when it is switched.
class ThrowingWidget : public QWidget {
public:
    using QWidget::QWidget;
    bool armed = false;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && armed) {
            armed = false;
            throw std::runtime_error("the widget refused");
        }
        QWidget::changeEvent(event);
    }
};

class AttributeHolds : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        attachPage(false);
        configuration = RefPointer<Configuration>::adopt(model->makeConfiguration("scaledFxp"));
        ASSERT_TRUE(configuration);
        access().workingCopy() = configuration;
        setList<vq::variable::VariableMappingSupportedAttribute*>(mapping.attributes, {&alphaAttribute, &betaAttribute});
        access().mappings().assign(1, &mapping);
        access().mappingUIs().assign(1, nullptr);
        access().mappingCount() = 1;
        access().currentMapping() = 0;
        access().showMappingUI(-1);
    }
    void TearDown() override
    {
        page.reset();
        container.reset();
        configuration.reset();
        PageFixture::TearDown();
    }
    AttribConfPagePane* paneOf(int ui) const
    {
        return static_cast<ConfPageUI*>(access().mappingUIs()[0]->uis[ui])->pane();
    }
    // What an attribute page does when it changed its attribute's settings.
    void reportChange(int ui) const
    {
        static_cast<vq::variable::dialog::AttribPageContainer*>(paneOf(ui)->container())->notifyAttributeChanged();
    }
    QStringList held() const { return failures(dialog.messages.standingErrors()); }

    Journal journal;
    RefPointer<Configuration> configuration;
    TestFeature alpha{"Alpha"}, beta{"Beta"};
    RefPointer<RefusingPage> alphaPage{new RefusingPage("AlphaPage", &journal)};
    RefPointer<RefusingPage> betaPage{new RefusingPage("BetaPage", &journal)};
    TestAccessor alphaAccessor, betaAccessor;
    TestAttribute alphaAttribute{&alpha, false, true, alphaPage.get(), &alphaAccessor};
    TestAttribute betaAttribute{&beta, false, true, betaPage.get(), &betaAccessor};
    TestMapping mapping;
};

TEST_F(AttributeHolds, FailedAttributeChangeHoldsUntilThatAttributeChangesAgain)
{
    // Switching on fails part-way: its page refuses to load.
    alphaPage->refuseLoads = 1;
    paneOf(0)->groupBox->setChecked(true);
    EXPECT_EQ(held().size(), 1);
    // A second failure of the same attribute replaces its message.
    alphaPage->refuseSaves = 1;
    reportChange(0);
    EXPECT_EQ(held().size(), 1);

    // Another attribute goes through: the failure still holds.
    paneOf(1)->groupBox->setChecked(true);
    EXPECT_EQ(held().size(), 1);
    // And a failure of that one holds on its own.
    betaPage->refuseSaves = 1;
    reportChange(1);
    EXPECT_EQ(held().size(), 2);

    reportChange(0);
    EXPECT_EQ(held().size(), 1);
    paneOf(1)->groupBox->setChecked(false);
    EXPECT_TRUE(held().isEmpty());
    EXPECT_TRUE(prompts->messages.empty());

    // What is shown is what the working copy holds.
    EXPECT_TRUE(alphaAccessor.values.at(configuration.get()));
    EXPECT_FALSE(betaAccessor.values.at(configuration.get()));
}

// The pane's container follows its box; a page widget that throws when it
// is switched is told in a box, never passed to Qt.
TEST_F(AttributeHolds, PageWidgetThatThrowsWhenSwitchedIsTold)
{
    auto* widget = new ThrowingWidget(paneOf(0)->container());
    widget->armed = true;
    EXPECT_NO_THROW(paneOf(0)->groupBox->setChecked(true));
    EXPECT_FALSE(widget->armed) << "the widget was switched";
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_TRUE(prompts->messages[0].text.startsWith(kFailed));
}

} // namespace
} // namespace generaltypes_test
