#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <optional>

namespace norvale {

class DocumentSnapshot;

// A maker's name under which a shop files its products: shops/{shopId}/brands/{id} in the cloud,
// "<shopId>_<id>" in the box "brands".
struct Brand {
    static inline const QString kUnknownName = QStringLiteral("Unknown Brand");

    QString id;  // empty while the brand has not been stored
    QString name = kUnknownName;
    std::optional<QString> description;
    std::optional<QString> logoUrl;
    QString shopId;
    Timestamp createdAt;
    Timestamp updatedAt;
    bool isActive = true;

    // What copyWith replaces; an absent member keeps the current value. `clearLogoUrl` removes the
    // logo address and wins over `logoUrl`. The shop is never replaced.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> description;
        std::optional<QString> logoUrl;
        std::optional<Timestamp> createdAt;
        std::optional<Timestamp> updatedAt;
        std::optional<bool> isActive;
        bool clearLogoUrl = false;
    };
    Brand copyWith(const Changes &changes) const;

    // A new brand for the controller: no id yet, active, the two times taken as UTC instants.
    static Brand forController(const QString &name, const std::optional<QString> &description,
                               const std::optional<QString> &logoUrl, const QString &shopId,
                               const QDateTime &createdAt, const QDateTime &updatedAt);

    // The cloud document (no "id"; empty description and logo left out).
    QVariantMap toFirestore() const;
    // The local record: every key, the times as Iraq wall-clock ISO text without a zone.
    QVariantMap toMap() const;

    // Reads either form. A value that is not a map throws FormatError "Invalid data type: <type>";
    // a text field holding something else, or an "isActive" that is not a boolean, throws
    // FormatError. Absent or unreadable times read as the clock's now.
    static Brand fromMap(const QVariant &map, const QString &id, const Clock &clock = Clock::system());
    // Throws CloudError "unknown" for a document without data.
    static Brand fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    QString toString() const;

    // Brands are the same brand when id, name and shop agree; the other fields do not count.
    friend bool operator==(const Brand &a, const Brand &b)
    {
        return a.id == b.id && a.name == b.name && a.shopId == b.shopId;
    }
};

std::size_t qHash(const Brand &brand, std::size_t seed = 0) noexcept;

} // namespace norvale
