#include "variable/dialog/TypeImagePages.h"

#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QStackedWidget>

namespace vq {
namespace variable {
namespace dialog {

namespace {

// Holds a page's image until the page is first shown. It is disabled on its
// own account, so enabling or disabling the page around it never visits it.
class PendingImagePage : public QWidget {
public:
    explicit PendingImagePage(const QPixmap& picture)
        : image(picture)
    {
        setEnabled(false);
    }
    QPixmap image;
};

QGraphicsView* makeImageView(const QPixmap& image)
{
    auto* scene = new QGraphicsScene;
    scene->addPixmap(image);
    auto* view = new QGraphicsView(scene);
    // The view owns its scene, so the scene goes with the page's widgets.
    scene->setParent(view);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return view;
}

} // namespace

TypeImagePages::TypeImagePages(QStackedWidget* imageStack)
    : stack(imageStack)
{
}

int TypeImagePages::add(const QPixmap& image)
{
    auto* page = new PendingImagePage(image);
    const int index = stack->insertWidget(stack->count() - 1, page);
    // Every new widget posts its polish request, and the stack its layout
    // work; handing them out now keeps Qt's posted-event queue short, which
    // it scans on every post.
    QCoreApplication::sendPostedEvents(page, 0);
    QCoreApplication::sendPostedEvents(stack, 0);
    return index;
}

bool TypeImagePages::show(int index)
{
    if (auto* pending = dynamic_cast<PendingImagePage*>(stack->widget(index))) {
        QGraphicsView* view = makeImageView(pending->image);
        // The swap keeps every index; the stack's current page is another one.
        const bool wasBlocked = stack->blockSignals(true);
        stack->removeWidget(pending);
        stack->insertWidget(index, view);
        stack->blockSignals(wasBlocked);
        delete pending;
    }
    stack->setCurrentIndex(index);
    const QGraphicsPixmapItem* item = imageItem(index);
    return item && !item->pixmap().isNull();
}

void TypeImagePages::setImage(int index, const QPixmap& image)
{
    if (auto* pending = dynamic_cast<PendingImagePage*>(stack->widget(index)))
        pending->image = image;
    else if (QGraphicsPixmapItem* item = imageItem(index))
        item->setPixmap(image);
}

QGraphicsPixmapItem* TypeImagePages::imageItem(int index) const
{
    auto* view = qobject_cast<QGraphicsView*>(stack->widget(index));
    if (!view || !view->scene())
        return nullptr;
    for (QGraphicsItem* item : view->scene()->items(Qt::AscendingOrder))
        if (auto* pixmapItem = qgraphicsitem_cast<QGraphicsPixmapItem*>(item))
            return pixmapItem;
    return nullptr;
}

} // namespace dialog
} // namespace variable
} // namespace vq
