/*
 * Checks the General page's name check through the dialog's message recorder: each edit removes
 * the previous name message and posts at most one new one, and only user edits run the check.
 * Codes the host has no text for still block OK, shown with a text that names the code. The last
 * test calls isValidNameText directly on UTF-16 ranges and on narrow strings.
 */
#include "GeneralPageTestSupport.h"

#include <QTest>

namespace gp_test {
namespace {

// The tests only compare these codes; their meaning is fixed by the host.
constexpr int kEmpty = static_cast<int>(0x8BBB0023u);
constexpr int kTooLong = static_cast<int>(0x8BBB0038u);
constexpr int kInvalid = static_cast<int>(0x8BBB0037u);

struct NameCase {
    const char* name;
    QString text;
    int expected; // 0: no message
};

TEST_F(GeneralPageTest, NameCheckPostsAtMostOneMessagePerEdit)
{
    // Length is checked before characters: 256 characters ending in a slash gives kTooLong, and
    // 255 passes. An apostrophe is rejected only at the start, a space at either end.
    const NameCase cases[] = {
        {"empty", QString(), kEmpty},
        {"plain", QStringLiteral("Pump_1"), 0},
        {"255 characters", QString(255, QLatin1Char('x')), 0},
        {"256 characters", QString(256, QLatin1Char('x')), kTooLong},
        {"256 characters with a slash", QString(255, QLatin1Char('x')) + QLatin1Char('/'), kTooLong},
        {"leading apostrophe", QStringLiteral("'abc"), kInvalid},
        {"leading space", QStringLiteral(" abc"), kInvalid},
        {"trailing space", QStringLiteral("abc "), kInvalid},
        {"inner apostrophe and space", QStringLiteral("a'b c"), 0},
        {"trailing apostrophe", QStringLiteral("abc'"), 0},
        {"single space", QStringLiteral(" "), kInvalid},
        {"backslash", QStringLiteral("a\\b"), kInvalid},
        {"slash", QStringLiteral("a/b"), kInvalid},
        {"tab", QStringLiteral("a\tb"), kInvalid},
        {"carriage return", QStringLiteral("a\rb"), kInvalid},
        {"line feed", QStringLiteral("a\nb"), kInvalid},
        {"form feed", QStringLiteral("a\fb"), kInvalid},
        {"backspace", QStringLiteral("a\bb"), kInvalid},
        {"non-ASCII letters", QStringLiteral("Druck\u00fcberwachung"), 0},
    };
    attachPage();
    GeneralPageTestAccess a = access();
    RecordingFeedback& feedback = dialog.messages;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the edit, because nameChanged removes that message first.
        const int previous = a.nameMessageId();
        feedback.journal.clear();
        a.nameChanged(c.text);
        QStringList expected;
        if (previous >= 0)
            expected << QStringLiteral("remove %1").arg(previous);
        // The recorder logs a post as the code in hex and the id it assigned, and nextId minus one
        // is the id just given out.
        if (c.expected != 0)
            expected << QStringLiteral("code %1 -> %2")
                            .arg(static_cast<unsigned>(c.expected), 0, 16)
                            .arg(feedback.nextId - 1);
        EXPECT_EQ(feedback.journal, expected);
        EXPECT_EQ(a.nameMessageId() >= 0, c.expected != 0);
    }
    EXPECT_EQ(feedback.foreignPages, 0);
}

TEST_F(GeneralPageTest, UserEditsRunTheCheckAndTheNextEditClearsIt)
{
    attachPage();
    QLineEdit* edit = access().nameEdit();
    edit->setText(QStringLiteral("x"));
    edit->setFocus();
    // Backspace on x leaves empty text, so kEmpty is posted and takes id 0, the recorder's first
    // id.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(dialog.messages.journal, QStringList({"code 8bbb0023 -> 0"}));
    // Typing a valid character removes id 0 and posts nothing new.
    QTest::keyClicks(edit, QStringLiteral("a"));
    EXPECT_EQ(dialog.messages.journal, QStringList({"code 8bbb0023 -> 0", "remove 0"}));
    EXPECT_EQ(access().nameMessageId(), -1);
    // Text set by the program is not checked.
    edit->setText(QStringLiteral("/"));
    EXPECT_EQ(dialog.messages.journal.size(), 2);
}

TEST_F(GeneralPageTest, NameErrorWithoutHostTextIsMarkedWithATextNamingTheCode)
{
    attachPage();
    // The recorder has no host text for these codes, so the page writes its own text, which names
    // the code in hex.
    dialog.messages.textless = {kEmpty, kInvalid};
    for (const QString& name : {QString(), QStringLiteral("a/b")}) {
        access().nameChanged(name);
        EXPECT_GE(access().nameMessageId(), 0) << "OK must stay disabled";
    }
    EXPECT_EQ(dialog.messages.errorTexts,
              QStringList({"Zantrel error code 0x8BBB0023", "Zantrel error code 0x8BBB0037"}));
    access().nameChanged(QStringLiteral("ok"));
    EXPECT_EQ(access().nameMessageId(), -1);
}

TEST(NameText, RangeRules)
{
    struct Case {
        const char16_t* text;
        bool valid;
    } cases[] = {
        {u"a", true}, {u"'", false}, {u" ", false}, {u"a ", false}, {u"a'", true},
        {u"a b", true}, {u"a\\", false}, {u"\x0008", false}, {u"x\x000C", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // Holding the text in a u16string gives an end pointer that stops before the terminator.
        const std::u16string s(c.text);
        EXPECT_EQ(vq::variable::isValidNameText(s.data(), s.data() + s.size()), c.valid);
    }
    // The empty string is invalid in this overload as well.
    EXPECT_FALSE(vq::variable::isValidNameText(vq::qel::String("")));
    EXPECT_TRUE(vq::variable::isValidNameText(vq::qel::String("Tank level")));
    EXPECT_FALSE(vq::variable::isValidNameText(vq::qel::String("Tank/level")));
}

} // namespace
} // namespace gp_test
