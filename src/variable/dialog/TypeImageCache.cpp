#include "variable/dialog/TypeImageCache.h"

#include <QHashFunctions>
#include <QImage>

#include <algorithm>
#include <new>

namespace vq {
namespace variable {
namespace dialog {

using vq::qel::int32;

namespace {

// Larger pictures are taken for a corrupt size: no type needs one.
constexpr std::int64_t kMaxImagePixels = std::int64_t(1) << 24;

// How many of the host's bytes make the pixels.
std::int64_t bytesUsed(int depth, const std::uint8_t* bytes, std::int64_t pixelCount)
{
    const std::int64_t bytesPerPixel = depth >= 8 ? depth / 8 : 0;
    if (!bytes || bytesPerPixel == 0 || pixelCount == 0)
        return 0;
    if (depth % 8 == 0)
        return pixelCount * bytesPerPixel;
    return ((pixelCount - 1) * depth) / 8 + bytesPerPixel;
}

SharedPixels convert(int depth, const std::uint8_t* bytes, int32 pixelCount)
{
    int32* out = new (std::nothrow) int32[std::size_t(pixelCount)];
    if (!out)
        return nullptr;
    SharedPixels held(out, std::default_delete<const int32[]>());
    const std::int64_t bytesPerPixel = depth >= 8 ? depth / 8 : 0;
    if (bytes && bytesPerPixel > 0 && depth % 8 == 0) {
        // Whole bytes per pixel: of each pixel's bytes only the last four can
        // remain in it, below ones where it has fewer.
        const std::int64_t kept = std::min<std::int64_t>(bytesPerPixel, 4);
        const std::uint32_t filled = kept == 4 ? 0u : 0xFFFFFFFFu << (8 * kept);
        const std::uint8_t* next = bytes + (bytesPerPixel - kept);
        for (int32 i = 0; i < pixelCount; ++i, next += bytesPerPixel) {
            std::uint32_t pixel = filled;
            for (std::int64_t b = 0; b < kept; ++b)
                pixel |= std::uint32_t(next[b]) << (8 * (kept - 1 - b));
            out[i] = int32(pixel);
        }
    } else {
        for (int32 i = 0; i < pixelCount; ++i) {
            std::uint32_t pixel = 0xFFFFFFFFu;
            const std::int64_t first = (std::int64_t(i) * depth) / 8;
            for (std::int64_t b = 0; b < bytesPerPixel && bytes; ++b)
                pixel = (pixel << 8) | bytes[first + b];
            out[i] = int32(pixel);
        }
    }
    return held;
}

// Pictures are compared whole when their keys match; the key looks at a
// spread of the bytes only, which tells the few pictures of a folder apart.
std::size_t sampledHash(const QByteArray& bytes, std::size_t seed)
{
    constexpr qsizetype kSamples = 16;
    constexpr qsizetype kSampleBytes = 64;
    const qsizetype size = bytes.size();
    if (size <= kSamples * kSampleBytes)
        return qHashBits(bytes.constData(), std::size_t(size), seed);
    std::size_t hash = seed ^ std::size_t(size);
    for (qsizetype i = 0; i < kSamples; ++i) {
        const qsizetype offset = (size - kSampleBytes) * i / (kSamples - 1);
        hash = qHashBits(bytes.constData() + offset, std::size_t(kSampleBytes), hash);
    }
    return hash;
}

} // namespace

TypeImage TypeImageCache::image(int depth, const std::uint8_t* bytes, int width, int height)
{
    // Counted in 64 bits: a 32-bit product can wrap to a small count while
    // the image keeps its full size.
    const std::int64_t wide = std::int64_t(width) * std::int64_t(height);
    if (width < 0 || height < 0 || wide > kMaxImagePixels)
        return {};
    const int32 pixelCount = int32(wide);
    // Without bytes, or below a byte per pixel, every depth gives white: one key for them.
    const int keyDepth = bytes && depth >= 8 ? depth : 0;
    const std::int64_t used = bytesUsed(depth, bytes, pixelCount);
    const QByteArray source = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(used));
    const std::size_t key = sampledHash(source, (std::size_t(width) * 31u + std::size_t(height)) * 131u
                                                    + std::size_t(keyDepth) * 2u + (bytes ? 1u : 0u));
    const auto [first, last] = made.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const Made& seen = it->second;
        if (seen.depth == keyDepth && seen.width == width && seen.height == height && seen.bytes == source)
            return seen.image;
    }

    TypeImage result;
    result.pixels = convert(depth, bytes, pixelCount);
    if (!result.pixels)
        return result;
    if (pixelCount > 0) {
        const QImage view(reinterpret_cast<const uchar*>(result.pixels.get()), width, height,
                          QImage::Format_RGB32);
        // A deep copy: the pixmap never depends on the pixel buffer.
        result.pixmap = QPixmap::fromImage(view.copy());
    }
    made.emplace(key, Made{keyDepth, width, height, QByteArray(source.constData(), source.size()), result});
    return result;
}

} // namespace dialog
} // namespace variable
} // namespace vq
