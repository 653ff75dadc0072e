#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/inventory_count_state.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class DocumentSnapshot;
class InventoryCountRepository;
class SyncService;

// Runs the shop's stock counts for the count screen: lists them, starts one from a snapshot of
// the cloud's products and variants (this machine's while the cloud can't be reached), takes the
// counted quantities with a running summary, filters the lines, saves, cancels, and completes a
// count by applying its differences to stock.
//
// A count is hours of work, so nothing of it lives only in memory: every entry reaches the local
// box within a second (through the clock), and the whole count is queued for the cloud when it is
// saved and when the controller goes (the screen was left). A completed or cancelled count changes
// no more, and a completion that failed half-way goes on where it stopped when it is run again.
// Refusals and failures are kept in the state's `error`, in the user's words.
class InventoryCountController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kClosedCount = QStringLiteral("هذا الجرد مكتمل أو ملغي");
    static inline const QString kWholeQuantity = QStringLiteral("الكمية لازم تكون عدد صحيح");
    static inline const QString kLineApplied = QStringLiteral("هذا السطر تطبّق على المخزون وما يتغير");
    // The longest an entry waits before it is written to the local box.
    static constexpr std::chrono::milliseconds kLocalWriteDelay{1000};

    struct Services {
        std::shared_ptr<InventoryCountRepository> repository;
        Clock *clock = nullptr;  // the application's when none
    };

    explicit InventoryCountController(Services services, QObject *parent = nullptr);
    // Keeps and queues the entries not sent yet: leaving the screen loses none of them.
    ~InventoryCountController() override;

    const InventoryCountState &state() const { return m_state; }
    // The state a controller starts with: not loading, no count, no list, no search.
    static InventoryCountState build() { return {}; }

    QCoro::Task<void> loadSessions(QString shopId);
    QCoro::Task<void> loadSession(QString shopId, QString sessionId);
    // The new count's id, or none when it could not be started.
    QCoro::Task<std::optional<QString>> startNewSession(QString name, QString shopId);
    // Queues the soft delete of each stray product, in order; a failure is logged and the rest go on.
    QCoro::Task<void> _purgeGhostProducts(QString shopId, QList<DocumentSnapshot> ghostDocuments);
    // Counts the line of the product (and variant) at `countedStock` internal units: a whole
    // number of at least 0, else refused with kWholeQuantity and no line changes.
    void updateItemCount(const QString &productId, const std::optional<QString> &variantId, double countedStock);
    void setSearchQuery(const std::optional<QString> &query);
    // The active count's lines whose product name, barcode, sku or variant name holds the search
    // text, letter case ignored; all of them without a search.
    QList<InventoryCountItem> filteredItems() const;
    // The same lines as positions in the active count's items: a screen over a large count reads
    // the lines where they are instead of copying them.
    QList<qsizetype> filteredLines() const;
    QCoro::Task<void> saveProgress(QString shopId);
    // True when the count's differences were applied and the count completed.
    QCoro::Task<bool> completeAndApplyAdjustments(QString shopId);
    QCoro::Task<void> cancelSession(QString shopId, QString sessionId);

    SyncService &_syncService() const;
    // Writes the entries typed since the last local write now.
    void flushLocalCopy();

Q_SIGNALS:
    void stateChanged();

private:
    void setLoading(bool loading);
    void fail(const QString &message);
    void failWith(const std::exception &error, const char *what);
    void activate(std::optional<InventoryCountSession> session);
    void leaveActive();
    static QString lineKey(const QString &productId, const std::optional<QString> &variantId);
    QList<InventoryCountItem> linesOf(const DocumentSnapshot &product, const QList<DocumentSnapshot> &variants) const;

    Services m_services;
    Clock &m_clock;
    InventoryCountState m_state;
    bool m_completing = false;
    // What the summary reads of a line, packed: a summary over a count of hundreds of thousands
    // of lines is recomputed on every entry, and the lines themselves are too wide to walk then.
    struct LineFigures {
        double variance = 0;
        double varianceValue = 0;
        bool counted = false;
    };
    // The active count's lines by product and variant, their figures and each line's search text
    // (lower case).
    QHash<QString, QList<qsizetype>> m_lineIndex;
    QList<LineFigures> m_figures;
    QStringList m_searchText;
    TimerHandle m_localWrite;
};

// A fresh controller over the container's stock count repository and clock. The count screen
// reads it when it opens and invalidates it when it is left, so the next visit starts afresh
// (while the entries of the last one wait in the local box).
extern const Provider<InventoryCountController> inventoryCountControllerProvider;

} // namespace norvale
