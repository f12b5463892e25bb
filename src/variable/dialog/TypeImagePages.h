#pragma once
// The image stack beside the data-type list: one page per data-type row, in
// the order the rows were made, and an empty page that always stays last.
// A page is a cheap stand-in until its row is first shown; only then does it
// become an image view, so a list of thousands of types costs thousands of
// views only when the user looks at all of them.
#include <QPixmap>

class QGraphicsPixmapItem;
class QStackedWidget;

namespace vq {
namespace variable {
namespace dialog {

class TypeImagePages {
public:
    // The stack must already hold its empty last page.
    explicit TypeImagePages(QStackedWidget* stack);

    // A page for the image, inserted just before the last page; its index.
    // Indices of pages never change once made.
    int add(const QPixmap& image);
    // Shows the page; true when it holds an image.
    bool show(int index);
    // Replaces the page's image in place, whether or not it was ever shown.
    void setImage(int index, const QPixmap& image);
    // The picture item of a page that has been shown; null for any other page.
    QGraphicsPixmapItem* imageItem(int index) const;

private:
    QStackedWidget* stack;
};

} // namespace dialog
} // namespace variable
} // namespace vq
