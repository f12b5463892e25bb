#include "variable/dialog/IdlePages.h"

#include <QChildEvent>
#include <QStackedWidget>

namespace vq {
namespace variable {
namespace dialog {

namespace {

// Follows each page's own showing and hiding rather than the stack's signals,
// which a caller may block: a page is live again whenever it is shown.
class IdlePageKeeper : public QObject {
public:
    explicit IdlePageKeeper(QStackedWidget* watched)
        : QObject(watched)
        , stack(watched)
    {
        for (int i = 0; i < stack->count(); ++i)
            watch(stack->widget(i));
        stack->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            // A page joins the stack as its child, hidden until the stack shows it.
            if (watched == stack) {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType())
                    watch(static_cast<QWidget*>(child));
            }
            break;
        case QEvent::Show:
            if (watched != stack)
                static_cast<QWidget*>(watched)->setUpdatesEnabled(true);
            break;
        case QEvent::Hide:
            if (watched != stack)
                static_cast<QWidget*>(watched)->setUpdatesEnabled(false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch(QWidget* page)
    {
        page->installEventFilter(this);
        if (!page->isVisible())
            page->setUpdatesEnabled(false);
    }

    QStackedWidget* stack;
};

} // namespace

void keepHiddenPagesIdle(QStackedWidget* stack)
{
    if (stack)
        new IdlePageKeeper(stack);
}

} // namespace dialog
} // namespace variable
} // namespace vq
