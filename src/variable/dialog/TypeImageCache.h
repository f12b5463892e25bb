#pragma once
// Turns the host's type pictures into the page's images. A type folder holds
// thousands of controls but few distinct pictures, so equal pictures are
// converted once and share one pixmap and one pixel buffer.
#include "vq/qel/Types.h"

#include <QByteArray>
#include <QPixmap>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace vq {
namespace variable {
namespace dialog {

// 0xAARRGGBB pixels, row by row; shared by every entry with the same picture.
using SharedPixels = std::shared_ptr<const vq::qel::int32[]>;

struct TypeImage {
    QPixmap pixmap;      // null when there are no pixels
    SharedPixels pixels; // null when the picture's size is implausible or memory ran out
};

class TypeImageCache {
public:
    // A host picture of `depth` bits per pixel; `bytes` may be null. Of each
    // pixel's whole bytes the last four are kept; a depth below eight gives
    // white pixels.
    TypeImage image(int depth, const std::uint8_t* bytes, int width, int height);

private:
    struct Made {
        int depth;
        int width;
        int height;
        QByteArray bytes; // the part of the host's bytes that the pixels came from
        TypeImage image;
    };
    std::unordered_multimap<std::size_t, Made> made;
};

} // namespace dialog
} // namespace variable
} // namespace vq
