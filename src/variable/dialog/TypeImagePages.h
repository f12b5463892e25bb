#pragma once
// The images beside the data-type list: one per data-type row, numbered in
// the order the rows were made. An image gets its page in the stack, an image
// view, only when its row is first shown, so a list of thousands of types
// costs thousands of widgets only when the user looks at all of them. The
// stack's empty page always stays last. Rows with equal pictures hand in one
// pixmap (TypeImageCache), so they keep one picture here too.
#include <QPixmap>

#include <cstddef>
#include <vector>

class QGraphicsPixmapItem;
class QStackedWidget;
class QWidget;

namespace vq {
namespace variable {
namespace dialog {

class TypeImagePages {
public:
    // The stack must already hold its empty last page.
    explicit TypeImagePages(QStackedWidget* stack);

    // Keeps the image for a new row; its number, which never changes.
    int add(const QPixmap& image);
    // A number for a row whose picture is asked for when the row is first
    // shown: a type folder's pictures are seldom all looked at.
    int addAwaitingPicture();
    // True until the image is given by setImage.
    bool awaitsPicture(int index) const;
    // Shows the image's page; true when it holds an image.
    bool show(int index);
    // Replaces the image in place, whether or not it was ever shown.
    void setImage(int index, const QPixmap& image);
    // The page of an image that has been shown; null for any other.
    QWidget* page(int index) const;
    // The picture item of an image that has been shown; null for any other.
    QGraphicsPixmapItem* imageItem(int index) const;

private:
    struct Image {
        QPixmap pending; // until the page is made
        QWidget* page = nullptr;
        bool awaitsPicture = false;
    };

    QStackedWidget* stack;
    std::vector<Image> images;
};

} // namespace dialog
} // namespace variable
} // namespace vq
