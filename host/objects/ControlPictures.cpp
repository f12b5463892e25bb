/*
 * Draws a 132-by-40 picture of a front-panel control for each data-type kind and hands it out as
 * packed 24-bit RGB rows. drawControlPicture looks the kind up in a process-wide cache under a
 * mutex. A picture not yet cached is drawn through drawKind with the lock released, then stored.
 * drawKind paints into a QImage with the helper chosen by kind; the helpers share drawFrame and
 * the colour constants. The rows are copied out once the painter has finished.
 */
#include "objects/ControlPictures.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <map>
#include <mutex>

#include "objects/Runtime.h"

namespace tsvhost {
namespace {

// Every picture has this size, and drawControlPicture reports it as the width and height; the
// packed bytes come to 132 × 40 × 3 = 15840.
constexpr int kWidth = 132;
constexpr int kHeight = 40;

// The colours by which a user tells the kinds apart at a glance.
const QColor kDouble(0xE0, 0x7B, 0x10);     // orange
const QColor kInteger(0x1F, 0x55, 0xC0);    // blue
const QColor kFixedPoint(0x6A, 0x3D, 0x9A); // purple
const QColor kBoolean(0x2E, 0x8B, 0x2E);    // green
const QColor kString(0xC0, 0x36, 0x8C);     // pink
const QColor kCluster(0x8B, 0x5A, 0x2B);    // brown

void drawFrame(QPainter& painter, const QRectF& box, const QColor& colour)
{
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, QColor(0xF0, 0xF0, 0xF0));
    painter.setPen(QPen(colour, 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 4, 4);
}

// A numeric control: increment and decrement arrows beside a display.
void drawNumeric(QPainter& painter, const QColor& colour, const QString& value, const QString& badge)
{
    const QRectF arrows(3, 5, 16, 30);
    painter.setPen(QPen(colour.darker(130), 1));
    painter.setBrush(colour.lighter(170));
    painter.drawRoundedRect(arrows, 2, 2);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // Both arrows are centred on the arrow box: the up arrow has its tip at y 9 and its base at y
    // 17, and the down arrow has its tip at y 31 and its base at y 23, which leaves a gap between
    // them.
    const qreal mid = arrows.center().x();
    painter.drawPolygon(QPolygonF({QPointF(mid, 9), QPointF(mid - 5, 17), QPointF(mid + 5, 17)}));
    painter.drawPolygon(QPolygonF({QPointF(mid, 31), QPointF(mid - 5, 23), QPointF(mid + 5, 23)}));

    // The display starts to the right of the arrows and ends at x 128 (23 + 105), which leaves the
    // same small margin at the right edge as the arrows leave at the left.
    const QRectF display(23, 5, kWidth - 27, 30);
    drawFrame(painter, display, colour);
    QFont font = painter.font();
    font.setPixelSize(17);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour.darker(120));
    // The value is right-aligned with an 8-pixel inset, and the badge below sits at the left in a
    // smaller font, so both share one box without any separate layout.
    painter.drawText(display.adjusted(6, 0, -8, 0), Qt::AlignVCenter | Qt::AlignRight, value);
    if (!badge.isEmpty()) {
        font.setPixelSize(10);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(display.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, badge);
    }
}

// A Boolean control: a toggle switch that is on, and its lit LED.
void drawBoolean(QPainter& painter)
{
    const QRectF track(6, 9, 52, 22);
    painter.setPen(QPen(kBoolean.darker(140), 1.5));
    painter.setBrush(kBoolean);
    // A corner radius of 11 is half the track's height of 22, so both ends are fully round.
    painter.drawRoundedRect(track, 11, 11);
    painter.setBrush(Qt::white);
    // The knob sits at the right end of the track, the on position, which leaves the left part
    // free for the ON text.
    painter.drawEllipse(QRectF(38, 11, 18, 18));
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(10, 9, 28, 22), Qt::AlignCenter, QStringLiteral("ON"));

    const QRectF led(80, 6, 28, 28);
    QRadialGradient glow(led.center() - QPointF(4, 4), 16);
    glow.setColorAt(0, QColor(0xC8, 0xFF, 0xC8));
    glow.setColorAt(1, QColor(0x10, 0xB0, 0x10));
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 2));
    painter.setBrush(glow);
    painter.drawEllipse(led);
}

// A string control: a text box holding a line of text.
void drawString(QPainter& painter)
{
    const QRectF box(3, 5, kWidth - 7, 30);
    drawFrame(painter, box, kString);
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(kString.darker(150));
    painter.drawText(box.adjusted(8, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Hello, world"));
}

// A cluster: a frame around two smaller controls.
void drawCluster(QPainter& painter)
{
    painter.setPen(QPen(kCluster, 3));
    painter.setBrush(QColor(0xF5, 0xEB, 0xDC));
    painter.drawRect(QRectF(3, 3, kWidth - 7, kHeight - 7));
    painter.setPen(QPen(kCluster.darker(120), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(12, 11, 48, 17));
    painter.drawRect(QRectF(70, 11, 48, 17));
}

// The picture depends on the kind alone.
QByteArray drawKind(ZtVariant* type)
{
    // RGB888 is already the 24-bit layout handed out, so the rows can be copied as they are, with
    // no conversion.
    QImage picture(kWidth, kHeight, QImage::Format_RGB888);
    picture.fill(Qt::white);
    {
        // The painter lives in its own scope, so it is destroyed and all painting is finished
        // before the scan lines are read below.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        switch (ZtVariantGetKind(type)) {
        case ZTRT_KIND_BOOLEAN:
            drawBoolean(painter);
            break;
        case ZTRT_KIND_DOUBLE:
            drawNumeric(painter, kDouble, QStringLiteral("3.14"), QStringLiteral("DBL"));
            break;
        case ZTRT_KIND_FIXED_POINT:
            drawNumeric(painter, kFixedPoint, QStringLiteral("0.50"), QStringLiteral("FXP"));
            break;
        case ZTRT_KIND_STRING:
            drawString(painter);
            break;
        case ZTRT_KIND_CLUSTER:
            drawCluster(painter);
            break;
        default: { // the integers, I8 to U64
            const int kind = ZtVariantGetKind(type);
            // The badge is looked up by the kind's offset from ZTRT_KIND_I8, so names must follow
            // the order of the integer kinds. A kind outside I8..U64 still gets the blue numeric
            // picture, but with no badge.
            static const char* const names[] = {"I8", "I16", "I32", "I64", "U8", "U16", "U32", "U64"};
            const bool integer = kind >= ZTRT_KIND_I8 && kind <= ZTRT_KIND_U64;
            drawNumeric(painter, kInteger, QStringLiteral("42"),
                        integer ? QLatin1String(names[kind - ZTRT_KIND_I8]) : QString());
            break;
        }
        }
    }
    QByteArray bytes;
    bytes.reserve(kWidth * kHeight * 3);
    // QImage rows can be padded to a multiple of 4 bytes, so each row is copied at exactly kWidth
    // × 3 = 396 bytes to keep the result tightly packed.
    for (int y = 0; y < kHeight; ++y)
        bytes.append(reinterpret_cast<const char*>(picture.constScanLine(y)), kWidth * 3);
    return bytes;
}

} // namespace

// Each kind is drawn once.
QByteArray drawControlPicture(ZtVariant* type, int* width, int* height)
{
    static std::mutex lock;
    // The cache is shared by every caller and thread and keyed by kind alone, so all types of one
    // kind get the same bytes.
    static std::map<int, QByteArray> drawn;
    const int kind = ZtVariantGetKind(type);
    QByteArray bytes;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto known = drawn.find(kind);
        if (known != drawn.end())
            bytes = known->second;
    }
    // An empty array means the kind has not been drawn yet. The drawing happens with the lock
    // released, so it does not hold up other callers.
    if (bytes.isEmpty()) {
        bytes = drawKind(type);
        std::lock_guard<std::mutex> guard(lock);
        // emplace keeps any entry that another caller stored in the meantime.
        drawn.emplace(kind, bytes);
    }
    *width = kWidth;
    *height = kHeight;
    // Copies of a QByteArray share their data, so returning the cached entry does not copy the
    // pixels.
    return bytes;
}

} // namespace tsvhost
