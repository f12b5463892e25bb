// Widget helpers that keep the dialog cheap at scale: idle hidden pages and a
// combo box that measures its rows once.
#include <gtest/gtest.h>

#include "variable/dialog/CachedSizeComboBox.h"
#include "variable/dialog/IdlePages.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace {

using vq::variable::dialog::CachedSizeComboBox;
using vq::variable::dialog::keepHiddenPagesIdle;

std::vector<bool> liveness(QStackedWidget& stack)
{
    std::vector<bool> live;
    for (int i = 0; i < stack.count(); ++i)
        live.push_back(stack.widget(i)->updatesEnabled());
    return live;
}

TEST(IdlePages, OnlyTheShownPageTakesUpdatesHoweverThePageWasChosen)
{
    QStackedWidget stack;
    keepHiddenPagesIdle(&stack);
    for (int i = 0; i < 3; ++i)
        stack.addWidget(new QWidget);
    stack.show();
    EXPECT_EQ(liveness(stack), (std::vector<bool>{true, false, false}));

    stack.setCurrentIndex(2);
    EXPECT_EQ(liveness(stack), (std::vector<bool>{false, false, true}));

    // A caller that blocks the stack's signals still gets a live page.
    stack.blockSignals(true);
    stack.setCurrentIndex(1);
    stack.blockSignals(false);
    EXPECT_EQ(liveness(stack), (std::vector<bool>{false, true, false}));

    // Switched while hidden, the page is live again when the stack shows.
    stack.hide();
    stack.setCurrentIndex(0);
    stack.show();
    EXPECT_TRUE(stack.widget(0)->updatesEnabled());
    EXPECT_FALSE(stack.widget(1)->updatesEnabled());

    // A page added later starts idle, and its children follow it.
    auto* late = new QWidget;
    auto* child = new QWidget(late);
    stack.insertWidget(0, late);
    EXPECT_FALSE(late->updatesEnabled());
    EXPECT_FALSE(child->updatesEnabled());
    stack.setCurrentWidget(late);
    EXPECT_TRUE(late->updatesEnabled());
    EXPECT_TRUE(child->updatesEnabled());
}

// The same steps on a plain combo box and on the cached one give the same
// sizes before and after the first show.
TEST(CachedSizeComboBox, SizesMatchAPlainComboBoxThroughRowChangesAndShows)
{
    using Step = std::function<void(QComboBox&)>;
    const Step fewRows = [](QComboBox& c) { c.addItems({"short", "a bit longer"}); };
    const Step longRow = [](QComboBox& c) { c.addItem("a much, much longer row than any other"); };
    const Step renamed = [](QComboBox& c) { c.setItemText(0, "short, renamed to something far wider"); };
    const Step bigFont = [](QComboBox& c) {
        QFont font = c.font();
        font.setPointSize(font.pointSize() + 6);
        c.setFont(font);
    };
    const Step ask = [](QComboBox& c) { (void)c.sizeHint(); };
    const Step askMinimum = [](QComboBox& c) { (void)c.minimumSizeHint(); };
    const Step restyle = [](QComboBox& c) { c.setStyle(c.style()); };
    const Step minimumLength = [](QComboBox& c) { c.setMinimumContentsLength(c.minimumContentsLength() ? 0 : 3); };
    const Step show = [](QComboBox& c) { c.window()->show(); };
    const Step hide = [](QComboBox& c) { c.window()->hide(); };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::size_t unchecked = 0;
    } cases[] = {
        {"asked, then shown", {fewRows, ask, show}},
        {"a row added between asking and showing", {fewRows, ask, longRow, show}},
        {"a row renamed between asking and showing", {fewRows, ask, renamed, show}},
        {"the font changed between asking and showing", {fewRows, ask, bigFont, show}},
        {"a row added after the first show", {fewRows, ask, show, longRow, ask}},
        {"shown again after a row was added", {fewRows, ask, show, hide, longRow, show}},
        {"shown without asking first", {fewRows, show, longRow}},
        {"the minimum asked before the size hint", {askMinimum, fewRows, ask, longRow, show}, 3},
        {"a row added after the minimum was taken", {fewRows, ask, askMinimum, show, longRow, askMinimum}},
        {"a style change after a row was added", {fewRows, ask, show, longRow, restyle}},
        {"a minimum contents length set and cleared", {fewRows, ask, show, longRow, minimumLength, minimumLength}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget plainWindow;
        QWidget cachedWindow;
        auto* plain = new QComboBox;
        auto* cached = new CachedSizeComboBox;
        (new QVBoxLayout(&plainWindow))->addWidget(plain);
        (new QVBoxLayout(&cachedWindow))->addWidget(cached);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            c.steps[i](*plain);
            c.steps[i](*cached);
            // Sizes are compared after the steps that may be followed by a
            // plain question; a case may keep its first steps unchecked.
            if (i < c.unchecked)
                continue;
            EXPECT_EQ(cached->sizeHint(), plain->sizeHint());
            EXPECT_EQ(cached->minimumSizeHint(), plain->minimumSizeHint());
        }
    }
}

} // namespace
