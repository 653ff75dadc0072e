#pragma once

#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/employees/application/employee_sales_report.h"
#include "features/employees/domain/employee.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace norvale {

class Clock;
class DateRangePickerDialog;

// What one employee did in a range: the number and value of their sales, the average sale, the
// returns they processed, the cash movements recorded under their id, and their sales one by one.
// Only the shop's owner and its managers see the figures. The range starts as the last 30 days;
// every range shown reads the three lists anew, and they live only while the screen does.
class EmployeeSalesReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRefused =
        QStringLiteral("غير مصرح لك بعرض تقارير الموظفين. هذا التقرير متاح للمدير وصاحب العمل فقط.");
    static inline const QString kNoSales = QStringLiteral("ما في مبيعات في هذي الفترة");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoShop = QStringLiteral("ما في محل");
    static constexpr std::int64_t kInitialRangeSeconds = 30 * 24 * 3600;

    // The figures' cards, by the name each card carries.
    enum class Stat { salesCount, revenue, averageSale, returnsCount, refundedTotal, cashMovementCount, cashNet };

    EmployeeSalesReportScreen(ProviderContainer &container, AppAccess access, Employee employee,
                              QWidget *parent = nullptr);
    ~EmployeeSalesReportScreen() override;

    const Employee &employee() const { return m_employee; }
    QDateTime rangeStart() const { return m_start; }
    QDateTime rangeEnd() const { return m_end; }
    // The report of the range shown, once access and the shop allow one; else null.
    EmployeeSalesReport *report() const { return m_report; }
    // The centred text the body shows instead of a report, or empty.
    QString bodyMessage() const;
    bool isShowingReport() const;
    bool isLoading() const;
    QString rangeText() const;
    QString statValue(Stat stat) const;
    QColor statColor(Stat stat) const;
    QString salesHeading() const;
    // Each sale's card: its title, its time and its total.
    QList<QStringList> saleRows() const;
    QToolButton *rangeButton() const { return m_rangeButton; }

    // The range picker over the current range (window-modal). Picked days run from Iraq midnight
    // of the first to Iraq midnight after the last; a cancelled picker changes nothing.
    DateRangePickerDialog *_selectDateRange();
    // A range of whole days, as the picker gives it.
    void setPickedRange(QDate first, QDate last);

    // A sale's time as the cards show it, on Iraq's clock: "yyyy/MM/dd - hh:mm" and "ص" or "م".
    static QString formatSaleTime(const Timestamp &at);

Q_SIGNALS:
    void backRequested();

private:
    void refresh();
    void setBody(QWidget *content, const QString &message);
    void showMessage(const QString &text, const QString &name);
    void showSpinner();
    void showReport();
    QWidget *statCard(Stat stat, const QString &icon, const QString &title, const QString &value, const QColor &color,
                      QWidget *parent);

    ProviderContainer &m_container;
    AppAccess m_access;
    Employee m_employee;
    std::shared_ptr<Clock> m_clock;
    QDateTime m_start;
    QDateTime m_end;
    QPointer<EmployeeSalesReport> m_report;
    QStackedWidget *m_body = nullptr;
    QToolButton *m_rangeButton = nullptr;
    QString m_message;
    QMap<Stat, QLabel *> m_stats;
    QLabel *m_rangeLabel = nullptr;
    QLabel *m_salesHeading = nullptr;
    QList<QStringList> m_saleRows;
};

} // namespace norvale
