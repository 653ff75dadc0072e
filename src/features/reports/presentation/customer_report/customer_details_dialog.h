#pragma once

#include "features/reports/domain/customer_report_model.h"
#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>

class QPushButton;

namespace norvale {

// One client of the customer report: a header with its initial, name and phone, then the cards
// "ملخص المبيعات", "تحليل الربحية" and, with a monthly series, "الاتجاهات الشهرية".
class CustomerDetailsDialog : public KitDialog {
    Q_OBJECT
public:
    explicit CustomerDetailsDialog(const CustomerReportModel &row, QWidget *parent = nullptr);

    // The card headings in their order.
    QStringList headings() const;
    // The rows of a card: label and value (the monthly card: month, amount and count joined by "|").
    QList<std::pair<QString, QString>> rowsOf(const QString &heading) const;
    QString initial() const { return m_initial; }
    QString phoneShown() const { return m_phone; }
    QPushButton *footerClose() const { return m_closeButton; }

    // The decimal pattern: thousands grouped, at most three decimals.
    static QString decimal(double value);

private:
    struct Card {
        QString heading;
        QList<std::pair<QString, QString>> rows;
    };
    QList<Card> m_cards;
    QString m_initial;
    QString m_phone;
    QPushButton *m_closeButton = nullptr;
};

} // namespace norvale
