#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/serial_number.h"
#include "features/reports/presentation/serial_tracking/serial_report_frame.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace norvale {

// The warranties of the shop's sold serial-tracked units by their end date, earliest first, with
// how many have ended, end within 30 days or are still running.
class WarrantyExpiryReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير الضمانات");
    static inline const QString kErrorText = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNoneInFilter = QStringLiteral("ما في ضمانات في هذي الفئة");
    static constexpr qint64 kSoonMillis = 30LL * 86'400'000;

    // One class per end date E, so every warranty is in exactly one filter and one count: ended
    // when E is at or before now, ending soon up to and including now + 30 days, running after.
    enum class WarrantyClass { expired, expiringSoon, valid };
    static WarrantyClass classOf(const Timestamp &end, const Timestamp &now);
    // The pill of a warranty: its text and colour by its class, with whole days truncated toward
    // zero ("منتهية منذ 0 يوم" for one that ended hours ago).
    static std::pair<QString, QColor> pillOf(const Timestamp &end, const Timestamp &now);

    using Load = SerialReportFrame::Load;

    explicit WarrantyExpiryReportScreen(ProviderContainer &container, QWidget *parent = nullptr);
    WarrantyExpiryReportScreen(Load load, std::shared_ptr<const Clock> clock, QWidget *parent = nullptr);
    ~WarrantyExpiryReportScreen() override;

    using Content = SerialReportFrame::Content;
    Content content() const { return m_frame.content(); }
    // "all", "expired", "expiring_soon", "valid".
    QString filterKey() const { return m_filter; }
    void setFilter(const QString &key);
    const QList<QPushButton *> &chips() const { return m_chips; }
    // The three counts as shown: ended, ending soon, running.
    QStringList shownCounts() const;
    // The cards as shown: {title, pill, serial, sale date, end date, client line or ""}.
    QList<QStringList> shownCards() const { return m_shownCards; }
    QList<QColor> shownPillColours() const { return m_pillColours; }
    QString emptyMessage() const;
    void reload();

private:
    QCoro::Task<void> load();
    void redraw();
    QWidget *card(const SerialNumber &serial, const Timestamp &now, QWidget *parent);

    std::shared_ptr<const Clock> m_clock;
    SerialReportFrame m_frame;
    QList<SerialNumber> m_warranties;
    QString m_filter = QStringLiteral("all");

    QList<QLabel *> m_counts;
    QList<QPushButton *> m_chips;
    QStringList m_chipKeys;
    QList<QStringList> m_shownCards;
    QList<QColor> m_pillColours;
};

} // namespace norvale
