#include "objects/ControlFiles.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "objects/ControlPictures.h"
#include "objects/Runtime.h"
#include "objects/Text.h"
#include "win/pathmap.h"

namespace tsvhost {

namespace {

struct Image {
    int depth = 0;
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

// Without the white space at either end, as QByteArray reads white space.
std::string_view trimmedBytes(std::string_view bytes)
{
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t first = 0;
    std::size_t last = bytes.size();
    while (first < last && space(bytes[first]))
        ++first;
    while (last > first && space(bytes[last - 1]))
        --last;
    return bytes.substr(first, last - first);
}

// A line with bytes beyond ASCII, as text in the process code page.
QString lineText(QByteArrayView bytes) { return fromNarrow(bytes.toByteArray().constData()); }

// Control files are a few hundred bytes; anything this large is not one.
constexpr std::size_t kMaxControlFileBytes = std::size_t(16) << 20;

// The picture's bytes made up to its size, as the host hands out whole
// pictures; false for a size no control file could hold.
bool completeImage(Image* image)
{
    if (image->width <= 0 || image->height <= 0 || image->depth < 8)
        return true;
    const qsizetype limit = qsizetype(kMaxControlFileBytes);
    const qsizetype row = qsizetype(image->width) * (image->depth / 8);
    if (row > limit / image->height)
        return false;
    const qsizetype needed = row * image->height;
    if (image->bytes.size() < needed)
        image->bytes.append(QByteArray(needed - image->bytes.size(), '\0'));
    return true;
}

int openForReading(const std::string& native)
{
    // Never waits on a FIFO or device that happens to carry the name.
    return ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// The whole file, in as few calls as the host's own loader makes: the case of
// the name is looked up only when the name as given is not found. A file that
// fits the caller's buffer is read into it; a larger one goes on into *large.
int readControlFile(const std::string& utf8, char* buffer, std::size_t capacity, QByteArray* large,
                    QByteArrayView* content)
{
    int fd = openForReading(win::toNativePathNoCase(utf8));
    if (fd < 0 && errno == ENOENT)
        fd = openForReading(win::toNativePath(utf8));
    if (fd < 0)
        return ZTRT_ERR_NOT_FOUND;
    std::size_t filled = 0;
    bool inBuffer = true;
    int result = 0;
    for (;;) {
        char* target = inBuffer ? buffer + filled : buffer;
        const std::size_t room = inBuffer ? capacity - filled : capacity;
        const ssize_t got = ::read(fd, target, room);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // A folder, or nothing that can be read now, is no control file.
            result = ZTRT_ERR_NOT_FOUND;
            break;
        }
        if (filled + std::size_t(got) > kMaxControlFileBytes) {
            result = ZTRT_ERR_ARGUMENT;
            break;
        }
        if (got == 0)
            break;
        if (inBuffer) {
            filled += std::size_t(got);
            if (filled < capacity)
                break; // a regular file reads short only at its end
            large->append(buffer, qsizetype(filled));
            inBuffer = false;
            continue;
        }
        large->append(buffer, qsizetype(got));
        filled += std::size_t(got);
    }
    ::close(fd);
    *content = inBuffer ? QByteArrayView(buffer, qsizetype(filled)) : QByteArrayView(*large);
    return result;
}

} // namespace

int loadControlFile(const char* path, ZtVariant** type, HostTextHandle* label)
{
    if (type)
        *type = nullptr;
    if (label)
        *label = nullptr;
    if (!path || !type)
        return ZTRT_ERR_ARGUMENT;
    char buffer[4096];
    QByteArray large;
    QByteArrayView content;
    // An ASCII path is its own UTF-8.
    const std::string_view narrowPath(path);
    const int read = readControlFile(isAscii(narrowPath) ? std::string(path) : fromNarrow(path).toUtf8().toStdString(),
                                     buffer, sizeof buffer, &large, &content);
    if (read != 0)
        return read;

    VariantDescription description;
    bool hasType = false;
    bool hasIntegerWordLength = false;
    std::map<QString, uint32_t> attributes;
    // The label in the process code page, as it is handed out: the line's own
    // bytes when it is ASCII.
    QByteArrayView labelBytes;
    std::string labelConverted;
    Image image;
    bool hasImage = false;
    // The keys whose values are whole numbers, where they go and what they tell.
    struct NumberField {
        std::string_view key;
        int* value;
        bool* seen;
    };
    const NumberField numberFields[] = {
        {"wordLength", &description.wordLength, nullptr},
        {"integerWordLength", &description.integerWordLength, &hasIntegerWordLength},
        {"imageDepth", &image.depth, &hasImage},
        {"imageWidth", &image.width, nullptr},
        {"imageHeight", &image.height, nullptr},
    };
    const char* cursor = content.data();
    const char* const finish = cursor + content.size();
    while (cursor < finish) {
        const char* lineEnd = static_cast<const char*>(std::memchr(cursor, '\n', std::size_t(finish - cursor)));
        if (!lineEnd)
            lineEnd = finish;
        // Trimming also takes the '\r' of a "\r\n" line end; a NUL ends the line.
        std::string_view bytes = trimmedBytes(std::string_view(cursor, std::size_t(lineEnd - cursor)));
        cursor = lineEnd + 1;
        const std::size_t nul = bytes.find('\0');
        if (nul != std::string_view::npos)
            bytes = bytes.substr(0, nul);
        // Lines are nearly always ASCII: they are split as bytes, and only a
        // line with other bytes is converted from the code page first.
        QString line;
        QVarLengthArray<char16_t, 64> keyUnits;
        QStringView key;
        QString value;
        if (isAscii(bytes)) {
            if (bytes.empty() || bytes.front() == '#')
                continue;
            const std::size_t eq = bytes.find('=');
            if (eq == 0 || eq == std::string_view::npos)
                return ZTRT_ERR_ARGUMENT;
            const std::string_view keyBytes = trimmedBytes(bytes.substr(0, eq));
            const std::string_view valueText = trimmedBytes(bytes.substr(eq + 1));
            const QByteArrayView valueBytes(valueText.data(), qsizetype(valueText.size()));
            // Numbers and picture bytes are read as bytes; only texts become text.
            if (keyBytes == "signed") {
                description.isSigned = valueBytes.toInt() != 0;
                continue;
            }
            bool numberRead = false;
            for (const NumberField& field : numberFields) {
                if (keyBytes == field.key) {
                    *field.value = valueBytes.toInt();
                    if (field.seen)
                        *field.seen = true;
                    numberRead = true;
                    break;
                }
            }
            if (numberRead)
                continue;
            if (keyBytes == "imageBytes") {
                image.bytes = QByteArray::fromHex(QByteArray::fromRawData(valueBytes.data(), valueBytes.size()));
                continue;
            }
            if (keyBytes == "label") {
                labelBytes = valueBytes;
                continue;
            }
            // The type and the name are used as read, without becoming text first.
            if (keyBytes == "type") {
                description.kind = kindFromAsciiName(valueBytes);
                description.type = description.kind ? QString() : QString::fromLatin1(valueBytes);
                hasType = true;
                continue;
            }
            if (keyBytes == "name") {
                description.narrowName = valueBytes;
                description.name.clear();
                description.hasName = true;
                continue;
            }
            for (char c : keyBytes)
                keyUnits.append(char16_t(static_cast<unsigned char>(c)));
            key = QStringView(keyUnits.constData(), keyUnits.size());
            value = QString::fromLatin1(valueBytes);
        } else {
            line = lineText(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return ZTRT_ERR_ARGUMENT;
            key = QStringView(line).left(eq).trimmed();
            value = QStringView(line).mid(eq + 1).trimmed().toString();
        }
        if (key == QLatin1String("type")) {
            description.type = value;
            description.kind = 0;
            hasType = true;
        } else if (key == QLatin1String("name")) {
            description.name = value;
            description.narrowName = QByteArrayView();
            description.hasName = true;
        } else if (key == QLatin1String("signed")) {
            description.isSigned = value.toInt() != 0;
        } else if (key == QLatin1String("wordLength")) {
            description.wordLength = value.toInt();
        } else if (key == QLatin1String("integerWordLength")) {
            description.integerWordLength = value.toInt();
            hasIntegerWordLength = true;
        } else if (key.startsWith(QLatin1String("attribute."))) {
            attributes[key.mid(10).toString()] = static_cast<uint32_t>(value.toInt());
        } else if (key == QLatin1String("label")) {
            const vq::qel::String narrow = toNarrow(value);
            labelConverted.assign(narrow.data(), narrow.length());
            labelBytes = QByteArrayView(labelConverted.data(), qsizetype(labelConverted.size()));
        } else if (key == QLatin1String("imageDepth")) {
            image.depth = value.toInt();
            hasImage = true;
        } else if (key == QLatin1String("imageWidth")) {
            image.width = value.toInt();
        } else if (key == QLatin1String("imageHeight")) {
            image.height = value.toInt();
        } else if (key == QLatin1String("imageBytes")) {
            image.bytes = QByteArray::fromHex(value.toLatin1());
        }
    }
    if (!hasType)
        return ZTRT_ERR_ARGUMENT;
    if (!hasIntegerWordLength)
        description.integerWordLength = description.wordLength / 2;
    description.attributes.assign(attributes.begin(), attributes.end());
    QString error;
    ZtVariant* loaded = variantFromDescription(description, &error);
    if (!loaded)
        return ZTRT_ERR_ARGUMENT;
    // The picture goes with this type and its copies, never with another type that looks alike.
    if (hasImage
        && (!completeImage(&image)
            || ZtVariantSetImage(loaded, image.depth, image.width, image.height, image.bytes.constData(),
                                 std::size_t(image.bytes.size()))
                != 0)) {
        ZtVariantDestroy(loaded);
        return ZTRT_ERR_ARGUMENT;
    }
    *type = loaded;
    if (label && !labelBytes.isEmpty())
        *label = reinterpret_cast<HostTextHandle>(ZtrtNewTextHandle(labelBytes.data(), std::size_t(labelBytes.size())));
    return 0;
}

int controlTypeImage(ZtVariant* type, int* depth, std::uint8_t** pixels, int* width, int* height)
{
    if (!type || !depth || !pixels || !width || !height)
        return ZTRT_ERR_ARGUMENT;
    int32_t ownDepth = 0;
    int32_t ownWidth = 0;
    int32_t ownHeight = 0;
    const void* own = nullptr;
    std::size_t ownSize = 0;
    const int found = ZtVariantGetImage(type, &ownDepth, &ownWidth, &ownHeight, &own, &ownSize);
    if (found != 0 && found != ZTRT_ERR_NOT_FOUND)
        return found;
    QByteArray drawn;
    if (found == ZTRT_ERR_NOT_FOUND) {
        ownDepth = 24;
        drawn = drawControlPicture(type, &ownWidth, &ownHeight);
        own = drawn.constData();
        ownSize = std::size_t(drawn.size());
    }
    auto* bytes = static_cast<std::uint8_t*>(ZtrtNewPtrCopy(own, ownSize));
    if (!bytes)
        return ZTRT_ERR_MEMORY;
    *depth = ownDepth;
    *pixels = bytes;
    *width = ownWidth;
    *height = ownHeight;
    return 0;
}

} // namespace tsvhost
