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
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace norvale {

// Every serial number (IMEI and the like) the shop has recorded, newest change first, with its
// status, dates and warranty, narrowed by a status chip and a search in the numbers and product
// ids; a number can be copied.
class SerialTrackingScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("🔢 تتبع الأرقام التسلسلية");
    static inline const QString kErrorText = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNoSerials = QStringLiteral("ما في أرقام تسلسلية مسجلة بعد");
    static inline const QString kNoSerialsHint = QStringLiteral("الأرقام تنضاف وقت استلام البضاعة");
    static inline const QString kNoMatch = QStringLiteral("ما لقينا نتائج");
    static inline const QString kCopied = QStringLiteral("✅ اننسخ الرقم");
    static constexpr int kChipAnimationMs = 180;

    // The shop's serials; throws when they can't be read (no shop included).
    using Load = SerialReportFrame::Load;

    explicit SerialTrackingScreen(ProviderContainer &container, QWidget *parent = nullptr);
    SerialTrackingScreen(Load load, std::shared_ptr<const Clock> clock, QWidget *parent = nullptr);
    ~SerialTrackingScreen() override;

    // The warranty line of a serial as its card shows it, and its colour; empty without an end.
    static std::pair<QString, QColor> warrantyLine(const SerialNumber &serial, const Clock &clock);

    using Content = SerialReportFrame::Content;
    Content content() const { return m_frame.content(); }
    // The chips in their order: "الكل", "مخزون", "مباع", "معيب", "مرتجع".
    const QList<QPushButton *> &chips() const { return m_chips; }
    std::optional<SerialStatus> statusFilter() const { return m_filter; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    // The chip's count as shown.
    QString chipCount(int chip) const;
    bool chipSelected(int chip) const;
    // The shown serial numbers, top to bottom, and each card's lines below its title.
    QStringList shownSerials() const;
    QList<QStringList> shownLines() const { return m_lines; }
    // The empty list's message, or empty while cards are shown.
    QString emptyMessage() const;
    QList<QToolButton *> copyButtons() const { return m_copyButtons; }
    void reload();

private:
    QCoro::Task<void> load();
    void applyFilters();
    void tapChip(int chip);
    void paintChips(bool animate);
    QWidget *card(const SerialNumber &serial, QWidget *parent);

    std::shared_ptr<const Clock> m_clock;
    SerialReportFrame m_frame;
    QList<SerialNumber> m_all;
    QList<SerialNumber> m_shown;
    std::optional<SerialStatus> m_filter;

    QList<QPushButton *> m_chips;
    QList<std::optional<SerialStatus>> m_chipFilters;
    QList<qreal> m_chipFill;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QLabel *m_emptyText;
    QLabel *m_emptyHint;
    QList<QStringList> m_lines;
    QList<QToolButton *> m_copyButtons;
};

} // namespace norvale
