/*
 * Converts data types between their JSON or description form and the runtime's variant objects,
 * and wraps a few host calls for text and paths. A single table of kind names serves both
 * directions: names to kinds (from QString or ASCII bytes, case ignored) and kinds back to names.
 * variantFromJson fills a VariantDescription with defaults and hands it to variantFromDescription,
 * which calls variantFromJson again for each cluster element, so clusters can nest. A guard
 * destroys a partly built variant on every error return, and the caller owns the variant that is
 * returned.
 */
#include "objects/Runtime.h"

#include <QVarLengthArray>

#include <QJsonArray>
#include <QJsonObject>

#include <cstring>
#include <vector>

#include "objects/Text.h"

namespace tsvhost {
namespace {

struct KindName {
    const char* name;
    int32_t kind;
};

// Every lookup scans this table in order, and the first match wins.
const KindName kKinds[] = {
    {"boolean", ZTRT_KIND_BOOLEAN}, {"i8", ZTRT_KIND_I8},       {"i16", ZTRT_KIND_I16},
    {"i32", ZTRT_KIND_I32},         {"i64", ZTRT_KIND_I64},     {"u8", ZTRT_KIND_U8},
    {"u16", ZTRT_KIND_U16},         {"u32", ZTRT_KIND_U32},     {"u64", ZTRT_KIND_U64},
    {"double", ZTRT_KIND_DOUBLE},   {"string", ZTRT_KIND_STRING}, {"fixedPoint", ZTRT_KIND_FIXED_POINT},
    {"cluster", ZTRT_KIND_CLUSTER},
};

int32_t kindFromName(const QString& name)
{
    for (const KindName& k : kKinds) {
        const QLatin1String kindName(k.name);
        // The length test turns most names away before the case-insensitive compare runs.
        if (name.size() == kindName.size() && name.compare(kindName, Qt::CaseInsensitive) == 0)
            return k.kind;
    }
    // 0 means no kind; variantFromDescription reports it as an unknown data type.
    return 0;
}

} // namespace

int32_t kindFromAsciiName(QByteArrayView name)
{
    for (const KindName& k : kKinds) {
        const QByteArrayView kindName(k.name);
        if (kindName.size() == name.size() && kindName.compare(name, Qt::CaseInsensitive) == 0)
            return k.kind;
    }
    return 0;
}

namespace {

QString nameOfKind(int32_t kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return QLatin1String(k.name);
    // "unknown" is not in the table, so JSON written for an unlisted kind does not read back: it
    // yields kind 0 and an error.
    return QStringLiteral("unknown");
}

// Frees a variant unless released.
struct VariantGuard {
    ZtVariant* type;
    ~VariantGuard()
    {
        if (type)
            ZtVariantDestroy(type);
    }
    ZtVariant* release()
    {
        ZtVariant* t = type;
        type = nullptr;
        return t;
    }
};

} // namespace

ZtVariant* variantFromDescription(const VariantDescription& desc, QString* error)
{
    // A nonzero kind that the reader has already found is used as is, and desc.type is not looked
    // up.
    const int32_t kind = desc.kind ? desc.kind : kindFromName(desc.type);
    if (kind == 0) {
        *error = QStringLiteral("unknown data type \"%1\"").arg(desc.type);
        return nullptr;
    }
    // From here on, each early return destroys this variant through the guard.
    VariantGuard type{ZtVariantNew(kind)};
    if (!type.type) {
        *error = QStringLiteral("the runtime could not make a data type");
        return nullptr;
    }
    // A view need not end in '\0', so it is copied into a terminated buffer; names up to 127 bytes
    // stay on the stack.
    if (desc.hasName && desc.narrowName.data()) {
        QVarLengthArray<char, 128> name(desc.narrowName.begin(), desc.narrowName.end());
        name.append('\0');
        ZtVariantSetName(type.type, name.constData());
    } else if (desc.hasName) {
        const vq::qel::String name = toNarrow(desc.name);
        ZtVariantSetName(type.type, name.data());
    }
    if (kind == ZTRT_KIND_FIXED_POINT) {
        if (ZtVariantSetFixedPoint(type.type, desc.isSigned ? 1 : 0, desc.wordLength, desc.integerWordLength)
            != 0) {
            *error = QStringLiteral("invalid fixed-point parameters");
            return nullptr;
        }
    }
    if (kind == ZTRT_KIND_CLUSTER) {
        // A failing element leaves its own error in *error, and the outer guard frees the cluster.
        for (const QJsonValue& element : desc.elements) {
            VariantGuard part{variantFromJson(element, error)};
            if (!part.type)
                return nullptr;
            ZtVariantClusterAppend(type.type, part.type);
        }
    }
    for (const auto& [key, value] : desc.attributes) {
        const QByteArray name = key.toLatin1();
        // The attribute name's length goes into one byte of a length-prefixed string, which allows
        // 1 to 255 characters.
        if (name.isEmpty() || name.size() > 255) {
            *error = QStringLiteral("invalid attribute name \"%1\"").arg(key);
            return nullptr;
        }
        // For example, "BIT" becomes the bytes {3, 'B', 'I', 'T'}, with no terminator.
        std::vector<uint8_t> pstr(static_cast<size_t>(name.size()) + 1);
        pstr[0] = static_cast<uint8_t>(name.size());
        std::memcpy(pstr.data() + 1, name.constData(), static_cast<size_t>(name.size()));
        // The guard's pointer is passed by address, so whatever variant the call leaves there is
        // the one later freed or returned.
        ZtVariantPStrSetUI32Attr(&type.type, pstr.data(), value);
    }
    return type.release();
}

ZtVariant* variantFromJson(const QJsonValue& value, QString* error)
{
    QJsonObject json;
    // A bare string is read as {"type": string}.
    if (value.isString())
        json.insert(QStringLiteral("type"), value.toString());
    else if (value.isObject())
        json = value.toObject();
    else {
        *error = QStringLiteral("a data type is a name or an object");
        return nullptr;
    }
    VariantDescription desc;
    desc.type = json.value(QStringLiteral("type")).toString();
    // Presence of the key decides, so "name": "" still sets an empty name, unlike leaving the key
    // out.
    desc.hasName = json.contains(QStringLiteral("name"));
    desc.name = json.value(QStringLiteral("name")).toString();
    desc.isSigned = json.value(QStringLiteral("signed")).toBool(true);
    desc.wordLength = json.value(QStringLiteral("wordLength")).toInt(16);
    // When only "wordLength" is given, for example 20, the integer word length defaults to half of
    // it: 10.
    desc.integerWordLength = json.value(QStringLiteral("integerWordLength")).toInt(desc.wordLength / 2);
    desc.elements = json.value(QStringLiteral("elements")).toArray();
    const QJsonObject attributes = json.value(QStringLiteral("attributes")).toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        desc.attributes.emplace_back(it.key(), static_cast<uint32_t>(it.value().toInt()));
    return variantFromDescription(desc, error);
}

QJsonValue variantToJson(const ZtVariant* type)
{
    if (!type)
        return QJsonValue();
    QJsonObject out;
    const int32_t kind = ZtVariantGetKind(type);
    out.insert(QStringLiteral("type"), nameOfKind(kind));
    const char* name = ZtVariantGetName(type);
    if (name && *name)
        out.insert(QStringLiteral("name"), fromNarrow(name));
    if (kind == ZTRT_KIND_FIXED_POINT) {
        int32_t isSigned = 0, wordLength = 0, integerWordLength = 0;
        if (ZtVariantGetFixedPoint(type, &isSigned, &wordLength, &integerWordLength) == 0) {
            out.insert(QStringLiteral("signed"), isSigned != 0);
            out.insert(QStringLiteral("wordLength"), wordLength);
            out.insert(QStringLiteral("integerWordLength"), integerWordLength);
        }
    }
    if (kind == ZTRT_KIND_CLUSTER)
        out.insert(QStringLiteral("elements"), ZtVariantClusterCount(type));
    return out;
}

QString variantName(ZtVariant* type)
{
    if (!type)
        return QString();
    const char* name = ZtVariantGetName(type);
    if (name && *name)
        return fromNarrow(name);
    // The order is: the stored name, then the fixed-point text, then the runtime's plain name for
    // the kind.
    const int32_t kind = ZtVariantGetKind(type);
    if (kind == ZTRT_KIND_FIXED_POINT) {
        int32_t isSigned = 0, wordLength = 0, integerWordLength = 0;
        ZtVariantGetFixedPoint(type, &isSigned, &wordLength, &integerWordLength);
        // Signed 0, word length 12 and integer word length 4 give "FXP <+,12,4>".
        return QStringLiteral("FXP <%1,%2,%3>")
            .arg(isSigned ? QStringLiteral("+/-") : QStringLiteral("+"))
            .arg(wordLength)
            .arg(integerWordLength);
    }
    const char* plain = ZtrtPlainTypeName(kind);
    return plain ? QString::fromLatin1(plain) : QStringLiteral("UNKNOWN");
}

bool isFixedPoint(const ZtVariant* type)
{
    return type && ZtVariantGetKind(type) == ZTRT_KIND_FIXED_POINT;
}

bool isNumeric(const ZtVariant* type)
{
    if (!type)
        return false;
    const int32_t kind = ZtVariantGetKind(type);
    // This counts every kind whose value lies from I8 through DOUBLE, plus fixed point.
    return (kind >= ZTRT_KIND_I8 && kind <= ZTRT_KIND_DOUBLE) || kind == ZTRT_KIND_FIXED_POINT;
}

char* newHostText(const QString& text)
{
    return ZtrtNewTextPtr(toNarrow(text).data());
}

int fillPath(HostPath path, const QString& folder)
{
    if (!path)
        return ZTRT_ERR_ARGUMENT;
    HostPathData* target = path;
    return FFileSystemCStrToPath(toNarrow(folder).data(), &target);
}

QString pathText(HostPath path)
{
    HostTextHandle handle = nullptr;
    // A handle may exist even when the call fails, so it is disposed of before returning.
    if (FPathToFileSystemDSString(path, &handle) != 0) {
        if (handle)
            DSDisposeHandle(handle);
        return QString();
    }
    QString text;
    if (handle && *handle) {
        const int32_t count = (*handle)->count;
        // The handle holds a 32-bit count followed by that many bytes, with no terminator. A count
        // of 0 or less gives empty text.
        const char* bytes = reinterpret_cast<const char*>(*handle) + sizeof(int32_t);
        if (count > 0)
            text = fromNarrow(vq::qel::String(bytes, bytes + count));
    }
    if (handle)
        DSDisposeHandle(handle);
    return text;
}

} // namespace tsvhost
