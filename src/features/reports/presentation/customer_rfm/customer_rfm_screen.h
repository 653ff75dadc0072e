#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/clients/domain/client.h"
#include "features/reports/domain/report_date_range.h"
#include "features/sales/domain/sale.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class ProviderContainer;
class ReportQuickRangeChips;

// The six customer segments, in their order.
enum class RfmSegment { champion, loyal, recentBuyer, atRisk, lost, occasional };

const QList<RfmSegment> &rfmSegments();
QString rfmSegmentLabel(RfmSegment segment);
QString rfmSegmentEmoji(RfmSegment segment);
QColor rfmSegmentColour(RfmSegment segment);
// The first rule that holds: champion (r ≤ 14, c ≥ 5, s > 0), loyal (r ≤ 30, c ≥ 3), recent
// buyer (r ≤ 14), at risk (r > 60, c ≥ 3), lost (r > 60), else occasional.
RfmSegment rfmSegmentOf(int recencyDays, int purchases, double spend);

// One client while the sales are walked.
struct RfmAccumulator {
    Timestamp lastPurchase;
    int purchaseCount = 0;
    double spend = 0;
};

// One listed client.
struct RfmRow {
    QString clientName;
    int recency = 0;
    int purchaseCount = 0;
    double spend = 0;
    double debt = 0;
    RfmSegment segment = RfmSegment::occasional;
};

// The rows of the clients who bought: sales without client, or of an id no client has, are
// dropped; a sale adds its total less its refund (never below 0) and counts a purchase; recency
// is whole days from the last purchase to `now`. Largest spend first.
QList<RfmRow> buildRfmRows(const QList<Client> &clients, const QList<Sale> &sales, Timestamp now);

// The client segments of the current shop. At opening no chip is marked and the 90 days before
// opening load; a chip loads its own period (its start to its end) and names it in the header and
// the empty message. Recency counts to the moment of loading. The last load started wins.
class CustomerRfmScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تصنيف الزبائن RFM");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    struct Services {
        CurrentShopSource *shop = nullptr;
        std::function<QCoro::Task<QList<Client>>(QString shopId)> clients;
        std::function<QCoro::Task<QList<Sale>>(QString shopId, Timestamp start, Timestamp end)> sales;
        std::shared_ptr<const Clock> clock;
    };

    explicit CustomerRfmScreen(Services services, QWidget *parent = nullptr);
    explicit CustomerRfmScreen(ProviderContainer &container, QWidget *parent = nullptr);
    static Services servicesOf(ProviderContainer &container);

    enum class Content { empty, loading, error, list };
    Content content() const { return m_content; }
    bool isLoading() const { return m_loading; }
    const QList<RfmRow> &rows() const { return m_rows; }
    // The chosen chip; none at opening.
    std::optional<ReportQuickRange> preset() const { return m_preset; }
    QString headerText() const;
    QString emptyMessage() const;

    void load();
    void choosePreset(const ReportDateRange &range);

    ReportQuickRangeChips *chips() const { return m_chips; }
    // The segment chips shown: label and count, in segment order.
    QList<std::pair<RfmSegment, int>> segmentChips() const;
    int cardCount() const;
    QPushButton *retryButton() const { return m_retry; }

private:
    QCoro::Task<void> run(int load, QString shopId, Timestamp start, Timestamp end);
    void redraw();

    Services m_services;
    Content m_content = Content::empty;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<RfmRow> m_rows;
    Timestamp m_start;
    std::optional<Timestamp> m_end;
    std::optional<ReportQuickRange> m_preset;
    int m_loads = 0;

    ReportQuickRangeChips *m_chips = nullptr;
    QStackedLayout *m_body = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyMessage = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_listScroll = nullptr;
    QLabel *m_header = nullptr;
    QWidget *m_segmentRow = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QList<std::pair<RfmSegment, int>> m_segmentChips;
};

} // namespace norvale
