#include "objects/ControlFiles.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <map>
#include <mutex>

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

// Images named by control files, by the type they describe.
std::mutex g_imagesLock;
std::map<QByteArray, Image>& images()
{
    static auto* table = new std::map<QByteArray, Image>;
    return *table;
}

QByteArray typeKey(ZtVariant* type)
{
    return QJsonDocument(variantToJson(type).toObject()).toJson(QJsonDocument::Compact);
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
    QFile file(QString::fromStdString(win::toNativePath(fromNarrow(path).toUtf8().toStdString())));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ZTRT_ERR_NOT_FOUND;

    QJsonObject typeDescription;
    QJsonObject attributes;
    QString labelText;
    Image image;
    bool hasImage = false;
    while (!file.atEnd()) {
        const QString line = fromNarrow(file.readLine().trimmed().constData());
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return ZTRT_ERR_ARGUMENT;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("type") || key == QLatin1String("name")) {
            typeDescription.insert(key, value);
        } else if (key == QLatin1String("signed")) {
            typeDescription.insert(key, value.toInt() != 0);
        } else if (key == QLatin1String("wordLength") || key == QLatin1String("integerWordLength")) {
            typeDescription.insert(key, value.toInt());
        } else if (key.startsWith(QLatin1String("attribute."))) {
            attributes.insert(key.mid(10), value.toInt());
        } else if (key == QLatin1String("label")) {
            labelText = value;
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
    if (!typeDescription.contains(QStringLiteral("type")))
        return ZTRT_ERR_ARGUMENT;
    if (!attributes.isEmpty())
        typeDescription.insert(QStringLiteral("attributes"), attributes);
    QString error;
    ZtVariant* loaded = variantFromJson(typeDescription, &error);
    if (!loaded)
        return ZTRT_ERR_ARGUMENT;
    if (hasImage) {
        std::lock_guard<std::mutex> guard(g_imagesLock);
        images()[typeKey(loaded)] = image;
    }
    *type = loaded;
    if (label && !labelText.isEmpty()) {
        const vq::qel::String narrow = toNarrow(labelText);
        *label = reinterpret_cast<HostTextHandle>(ZtrtNewTextHandle(narrow.data(), narrow.length()));
    }
    return 0;
}

int controlTypeImage(ZtVariant* type, int* depth, std::uint8_t** pixels, int* width, int* height)
{
    if (!type || !depth || !pixels || !width || !height)
        return ZTRT_ERR_ARGUMENT;
    Image image;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(g_imagesLock);
        auto it = images().find(typeKey(type));
        if (it != images().end()) {
            image = it->second;
            found = true;
        }
    }
    if (!found) {
        image.depth = 24;
        image.bytes = drawControlPicture(type, &image.width, &image.height);
    }
    const qsizetype needed = qsizetype(image.width) * image.height * (image.depth / 8);
    if (image.bytes.size() < needed)
        image.bytes.append(QByteArray(needed - image.bytes.size(), '\0'));
    auto* bytes = static_cast<std::uint8_t*>(DSNewPtr(size_t(image.bytes.size())));
    if (!bytes)
        return ZTRT_ERR_MEMORY;
    std::memcpy(bytes, image.bytes.constData(), size_t(image.bytes.size()));
    *depth = image.depth;
    *pixels = bytes;
    *width = image.width;
    *height = image.height;
    return 0;
}

} // namespace tsvhost
