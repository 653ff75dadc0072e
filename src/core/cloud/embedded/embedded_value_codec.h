#pragma once

#include "core/cloud/field_path.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace norvale::embedded_codec {

// A document as stored: JSON whose values keep their types. Texts, booleans and null are plain;
// the rest are tagged objects: {"i":"<int64 as text>"}, {"d":<number>|"NaN"|"Infinity"|
// "-Infinity"}, {"t":[<seconds>,<nanos>]}, {"b":"<base64>"}, {"m":{...}}; a list is a plain array.
QByteArray encodeDocument(const QVariantMap &data);
// Throws CloudError "data-loss"-like "internal" for text that is not a stored document.
QVariantMap decodeDocument(const QByteArray &json);

// One row of the field index: the field, its value's type rank, and the value in a form whose
// SQLite order is the platform's order within that rank.
struct IndexKey {
    QString field;
    bool arrayElement = false;  // a row for array-contains
    int rank = 0;
    QVariant value;  // qint64, double, QString, QByteArray, or invalid (SQL NULL)

    friend bool operator==(const IndexKey &, const IndexKey &) = default;
};

// The index rows of a document: every field at every depth of maps, and each element of a list.
QList<IndexKey> indexKeys(const QVariantMap &data);
// The key a query operand is looked up by; false when the value has no ordered key (a list, a
// map, NaN), so the query cannot be answered from the index.
bool indexValue(const QVariant &value, int &rank, QVariant &key);

} // namespace norvale::embedded_codec
