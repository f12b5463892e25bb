#pragma once
// What the stand-in host objects use of the stand-in runtime: its host-side
// API, the exported host functions they call themselves, and data types
// described in JSON.
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

#include "hostlink/HostTypes.h"
#include "ztrt_host.h"

namespace tsvhost {

// A data type as its parts: what the model file's JSON form and the control
// files both say. Fixed-point parameters count only for "fixedPoint", elements
// (JSON data types) only for "cluster".
struct VariantDescription {
    QString type;
    // The kind, where the reader has already found it from the type's name.
    int32_t kind = 0;
    bool hasName = false;
    QString name;
    // The name in the process code page where the reader already has it so;
    // used instead of name when set, and only during the call.
    QByteArrayView narrowName;
    bool isSigned = true;
    int wordLength = 16;
    int integerWordLength = 8;
    QJsonArray elements;
    // Applied in order: a later value for the same name wins.
    std::vector<std::pair<QString, uint32_t>> attributes;
};

// The kind an ASCII type name stands for (case ignored); 0 for none.
int32_t kindFromAsciiName(QByteArrayView name);

// Null with *error set when the description is not understood.
ZtVariant* variantFromDescription(const VariantDescription& description, QString* error);

// A data type from its JSON form: "double", or {"type": "fixedPoint",
// "signed": true, "wordLength": 16, "integerWordLength": 8}, or
// {"type": "cluster", "elements": [...]}, each with optional "name" and
// "attributes" {"VQ_VARIABLE_QEL_BITFIELD": 1}. Null with *error set when the
// description is not understood.
ZtVariant* variantFromJson(const QJsonValue& value, QString* error);
// The JSON form of a data type (null for none).
QJsonValue variantToJson(const ZtVariant* type);
// The host's name of the type, e.g. "DBL" or "FXP <+/-,16,8>".
QString variantName(ZtVariant* type);
bool isFixedPoint(const ZtVariant* type);
// Integers, double and fixed point.
bool isNumeric(const ZtVariant* type);

// Host memory the library frees with DSDisposePtr.
char* newHostText(const QString& text);
// Fills an existing host path with a folder; 0 for success.
int fillPath(HostPath path, const QString& folder);
// The text of a host path, empty when it cannot be read.
QString pathText(HostPath path);

} // namespace tsvhost
