#pragma once

#include "features/pos/application/pos_selections.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace norvale {

class Clock;
class ProviderContainer;

// The selling screen's further product filters, under the search bar while its filter button is
// on: the retail dinar price range, discounted products only, and the days products were added
// between. It keeps nothing of its own: each control writes its shared selection, replacing the
// whole value, and the grid follows. The price fields start empty each time the panel is made.
class PosAdvancedFiltersPanel final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("خيارات الفلترة المتقدمة");
    static inline const QString kClear = QStringLiteral("مسح الفلاتر");
    static inline const QString kStartHint = QStringLiteral("تاريخ البداية");
    static inline const QString kEndHint = QStringLiteral("تاريخ النهاية");

    // Asks for one day between `first` and `last`, starting at `initial`; none when cancelled.
    using DayPicker =
        std::function<std::optional<QDate>(QWidget *context, QDate initial, QDate first, QDate last)>;

    struct Services {
        ProviderContainer *container = nullptr;
        // The calendar dialog when none is given.
        DayPicker pickDay;
    };

    explicit PosAdvancedFiltersPanel(Services services, QWidget *parent = nullptr);
    ~PosAdvancedFiltersPanel() override;

    // 7 March 2024 gives "2024-03-07"; the year keeps as many digits as it has.
    static QString _formatTimestamp(QDate date);
    // A price field's text as a bound: Western, Arabic-Indic or Persian digits, an optional sign,
    // a decimal point and an exponent; anything else, or a number that is not finite, is none.
    static std::optional<double> readPrice(const QString &text);

    QLineEdit *minimumField() const { return m_minimum; }
    QLineEdit *maximumField() const { return m_maximum; }
    QCheckBox *discountSwitch() const { return m_discounted; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *endButton() const { return m_end; }
    QPushButton *clearButton() const { return m_clear; }

    // What the date buttons do.
    void pickStartDate();
    void pickEndDate();
    void clearFilters();

private:
    void writePrice(const QString &key, const QString &text, double none);
    void pickDate(const QString &key, QDate initial);
    void refresh();

    Services m_services;
    Clock *m_clock;
    std::shared_ptr<PosSelection<PriceRangeFilter>> m_price;
    std::shared_ptr<PosSelection<bool>> m_discountedOnly;
    std::shared_ptr<PosSelection<DateRangeFilter>> m_dates;

    QLineEdit *m_minimum;
    QLineEdit *m_maximum;
    QCheckBox *m_discounted;
    QPushButton *m_start;
    QPushButton *m_end;
    QPushButton *m_clear;
};

} // namespace norvale
