// OK and Cancel with one allocation of the library refused at a time: every
// listener hears the ending and the commit follows it, or the run stays open,
// nobody has heard an ending and the user is told.
#include "DialogTestSupport.h"
#include "FailingNew.h"

#include "objects/HostModel.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventListener.h"
#include "variable/dialog/EventManager.h"
#include "vq/qel/String.h"

#include <gtest/gtest.h>

#include <string>

namespace dialog_test {
namespace {

using vq::variable::dialog::Event;
using vq::variable::dialog::EventListener;

struct Heard : EventListener {
    void onEvent(Event* event) override
    {
        *log += tag;
        *log += char('0' + event->type());
    }
    std::string* log = nullptr;
    char tag = '?';
};

TEST_F(DialogTest, EndingWithAnAllocationRefusedIsHeardByEveryListenerOrByNone)
{
    TestPage* page = addPage(QStringLiteral("Extra"));
    page->onSave = [](Configuration* c, bool) { c->setName(vq::qel::String("Renamed")); };
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        const std::string ending = ok ? "a1b1" : "a2b2";
        // One run, refusing the nth allocation of the press (0: none); how
        // many the press asked for.
        const auto run = [&](std::size_t nth) -> std::size_t {
            SCOPED_TRACE("refused: " + std::to_string(nth));
            std::string log;
            Heard listeners[2];
            std::size_t counted = 0;
            bool open = false;
            prompts->messages.clear();
            model->state().clearLog();
            tsvhost::ConfigurationImpl* edited = sourceImpl();
            const bool accepted = show(edited, [&](TarsivelImpl* d) {
                for (int i = 0; i < 2; ++i) {
                    listeners[i].log = &log;
                    listeners[i].tag = char('a' + i);
                    d->eventManager()->addListener(&listeners[i]);
                }
                choose(d, 1);
                failing_new::arm(nth);
                if (ok)
                    d->accept();
                else
                    d->reject();
                counted = failing_new::disarm();
                open = d->isVisible();
                if (open) {
                    EXPECT_EQ(log, "") << "an ending heard, yet the run goes on";
                    EXPECT_FALSE(prompts->messages.empty()) << "the user is not told";
                } else {
                    EXPECT_EQ(log, ending);
                }
            });
            for (Heard& listener : listeners)
                dialog()->eventManager()->removeListener(&listener);
            // A run left open ends with the fixture's Cancel, heard by both.
            const bool committed = ok && !open;
            EXPECT_EQ(log, committed ? std::string("a1b1") : std::string("a2b2"));
            EXPECT_EQ(accepted, committed);
            EXPECT_EQ(model->state().count(QStringLiteral("commit")), committed ? 1 : 0);
            EXPECT_EQ(edited->getName() == vq::qel::String("Renamed"), committed);
            return counted;
        };
        const std::size_t total = run(0);
        for (std::size_t nth = 1; nth <= total && !HasFailure(); ++nth)
            run(nth);
    }
}

} // namespace
} // namespace dialog_test
