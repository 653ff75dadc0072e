#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// A shop's named product group in a tree: shops/{shopId}/categories/{id} in the cloud,
// "<shopId>_<id>" in the box "categories". The system only reads them.
struct Category {
    QString id;
    QString name;
    QString shopId;
    Timestamp createdAt;
    std::optional<QString> parentId;
    int level = 0;
    QStringList path;

    // The cloud document: no "id"; "parentId" only when there is a parent.
    QVariantMap toFirestore() const;
    // The local record: "createdAt" as whole milliseconds since the epoch, "parentId" null when
    // there is no parent.
    QVariantMap toMap() const;

    // The local form: the id comes from the caller. Throws FormatError when "name" or "shopId"
    // is not text, "createdAt" is neither a timestamp nor whole milliseconds, or "parentId",
    // "level" or "path" (or one of its elements) is of another kind.
    static Category fromMap(const QString &id, const QVariantMap &map);
    // The cloud form: the id is the map's "id".
    static Category fromMap(const QVariantMap &map);
    // The live list's reader: a document without data is a blank category of that id (empty
    // name and shop, created now); otherwise its data with the document id.
    static Category fromDocument(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    friend bool operator==(const Category &, const Category &) = default;
};

} // namespace norvale
