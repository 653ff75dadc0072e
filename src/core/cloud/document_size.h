#pragma once

#include "core/cloud/cloud_path.h"

#include <QVariant>
#include <QVariantMap>

namespace norvale {

// The cloud database's measure of a stored document, by the platform's published rule: the
// document's name (each segment's UTF-8 bytes plus one, and 16), each field name's UTF-8 bytes
// plus one, each value (text: bytes plus one; number, timestamp: 8; boolean, null: 1; bytes:
// their length; a map or a list: the sum of its keys and values), and 32. A document may measure
// at most kMaxDocumentBytes.
class DocumentSize {
public:
    static constexpr qint64 kMaxDocumentBytes = 1'048'576;

    static qint64 of(const CloudPath &path, const QVariantMap &data);
    static qint64 ofValue(const QVariant &value);
    static qint64 ofText(const QString &text) { return text.toUtf8().size() + 1; }
};

} // namespace norvale
