/*
 * Keeps one record per image row in a vector and builds each stacked-widget page lazily. add and
 * addAwaitingPicture only append a record that holds a pending pixmap, and show turns that pixmap
 * into a QGraphicsView page the first time the index is shown. After that, setImage writes into
 * the page's pixmap item instead of the pending pixmap, and imageItem finds that item by walking
 * the view's scene. The returned number is the record's vector index, and records are never
 * removed, so a number stays valid.
 */
#include "variable/dialog/TypeImagePages.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QStackedWidget>

#include <memory>

namespace vq {
namespace variable {
namespace dialog {

namespace {

std::unique_ptr<QGraphicsView> makeImageView(const QPixmap& image)
{
    auto view = std::make_unique<QGraphicsView>();
    // The view owns its scene, so the scene goes with the page's widgets.
    auto* scene = new QGraphicsScene(view.get());
    scene->addPixmap(image);
    view->setScene(scene);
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
    images.push_back({image, nullptr, false});
    return int(images.size() - 1);
}

int TypeImagePages::addAwaitingPicture()
{
    images.push_back({QPixmap(), nullptr, true});
    return int(images.size() - 1);
}

bool TypeImagePages::awaitsPicture(int index) const
{
    return index >= 0 && std::size_t(index) < images.size() && images[std::size_t(index)].awaitsPicture;
}

bool TypeImagePages::show(int index)
{
    if (index < 0 || std::size_t(index) >= images.size())
        return false;
    Image& image = images[std::size_t(index)];
    if (!image.page) {
        std::unique_ptr<QGraphicsView> view = makeImageView(image.pending);
        // Inserted at count() - 1 so the stack's empty page stays last; insertWidget reparents the
        // view into the stack, which then owns it, so the unique_ptr can let go.
        stack->insertWidget(stack->count() - 1, view.get());
        image.page = view.release();
        // The pending copy is no longer needed: from here on setImage goes through the page's
        // pixmap item.
        image.pending = QPixmap();
    }
    stack->setCurrentWidget(image.page);
    const QGraphicsPixmapItem* item = imageItem(index);
    // A row still awaiting its picture gets its page but returns false until setImage gives it a
    // non-null pixmap.
    return item && !item->pixmap().isNull();
}

void TypeImagePages::setImage(int index, const QPixmap& picture)
{
    if (index < 0 || std::size_t(index) >= images.size())
        return;
    Image& image = images[std::size_t(index)];
    image.awaitsPicture = false;
    if (!image.page)
        image.pending = picture;
    else if (QGraphicsPixmapItem* item = imageItem(index))
        item->setPixmap(picture);
}

QWidget* TypeImagePages::page(int index) const
{
    if (index < 0 || std::size_t(index) >= images.size())
        return nullptr;
    return images[std::size_t(index)].page;
}

QGraphicsPixmapItem* TypeImagePages::imageItem(int index) const
{
    auto* view = qobject_cast<QGraphicsView*>(page(index));
    if (!view || !view->scene())
        return nullptr;
    // makeImageView adds a single pixmap item, so the first pixmap item found is that one.
    for (QGraphicsItem* item : view->scene()->items(Qt::AscendingOrder))
        if (auto* pixmapItem = qgraphicsitem_cast<QGraphicsPixmapItem*>(item))
            return pixmapItem;
    return nullptr;
}

} // namespace dialog
} // namespace variable
} // namespace vq
