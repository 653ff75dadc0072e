#pragma once

#include "core/base/timestamp.h"
#include "features/inventory/domain/inventory_count_item.h"
#include "features/inventory/domain/inventory_count_summary.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class Clock;
class DocumentSnapshot;

// One stock count: shops/{shopId}/inventory_counts/{id} in the cloud, and the local box
// "inventory_counts" under <shopId>_<id>, so that counted entries survive leaving the screen and
// a restart before they are sent.
//
// A count's lines stay in its document while it fits the cloud's document limit; a larger count
// keeps them in pages shops/{shopId}/inventory_counts/{id}/item_pages/{n} of kLinesPerPage lines
// each, and its document names how many ("itemPageCount") with an empty "items".
struct InventoryCountSession {
    static inline const QString kInProgress = QStringLiteral("in_progress");
    static inline const QString kCompleted = QStringLiteral("completed");
    static inline const QString kCancelled = QStringLiteral("cancelled");
    // Only the reading default of a document without "status"; nothing writes it.
    static inline const QString kDraft = QStringLiteral("draft");
    static constexpr int kLinesPerPage = 1000;
    static inline const QString kPagesCollection = QStringLiteral("item_pages");

    QString id;
    QString shopId;
    QString name;
    Timestamp startedAt;
    std::optional<Timestamp> completedAt;
    QString status = kInProgress;
    std::optional<QString> notes;      // kept when read
    std::optional<QString> createdBy;  // kept when read
    QList<InventoryCountItem> items;
    std::optional<InventoryCountSummary> summary;
    // How many of the lines, in line order, a completion has applied to stock already: a
    // completion too large for one cloud commit goes in steps, and a retry goes on from here.
    int appliedLineCount = 0;
    // The pages the cloud holds the lines in; 0 when they are in the document itself.
    int itemPageCount = 0;
    // Local only: entries counted here that no queued write carries yet.
    bool hasUnsentEntries = false;
    // Local only: the queue record of the latest write of the whole count; while it waits, this
    // copy is ahead of the cloud's.
    std::optional<QString> pendingWriteId;

    // Completed or cancelled: nothing may change it any more.
    bool isClosed() const { return status == kCompleted || status == kCancelled; }

    // The nine keys, every one present, then "appliedLineCount" once a completion step ran and
    // "itemPageCount" when the lines are paged (then "items" is empty).
    QVariantMap toFirestore() const;
    // The document when its lines go to `pageCount` pages.
    QVariantMap toPagedFirestore(int pageCount) const;
    // Page `page` (from 0) of the lines: {"items": [...]}.
    QVariantMap pageMap(int page) const;
    static int pageCountFor(qsizetype lineCount);

    // The id is the document's; a missing "startedAt" reads as the clock's now, "status" as
    // "draft". A paged document takes its lines from `pages` (each a page's data, in page order).
    // Throws FormatError for a value of the wrong kind and for a paged document whose pages are
    // not all given.
    static InventoryCountSession fromFirestore(const DocumentSnapshot &document, const Clock &clock,
                                               const QList<QVariantMap> &pages = {});
    static InventoryCountSession fromMap(const QString &id, const QVariantMap &data, const Clock &clock,
                                         const QList<QVariantMap> &pages = {});

    // The local row: toFirestore with the lines always inline, "id", "hasUnsentEntries" and
    // "pendingWriteId".
    QVariantMap toLocalMap() const;
    static InventoryCountSession fromLocalMap(const QVariantMap &map, const std::optional<QString> &id,
                                              const Clock &clock);

    // A copy with each given field replaced.
    InventoryCountSession copyWith(std::optional<std::optional<Timestamp>> newCompletedAt,
                                   std::optional<QList<InventoryCountItem>> newItems,
                                   std::optional<QString> newStatus,
                                   std::optional<std::optional<InventoryCountSummary>> newSummary) const;

    friend bool operator==(const InventoryCountSession &, const InventoryCountSession &) = default;
};

} // namespace norvale
