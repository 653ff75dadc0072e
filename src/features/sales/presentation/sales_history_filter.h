#pragma once

#include "features/employees/domain/employee.h"
#include "features/sales/domain/sale.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>
#include <vector>

namespace norvale {

// What the sales history narrows its list by: the search text as typed, the payment method of a
// chip ("cash", "card", "qr"; none for "الكل") and a range of Iraq days, both ends included.
struct SalesHistoryCriteria {
    QString query;
    std::optional<QString> method;
    std::optional<std::pair<QDate, QDate>> range;
};

// The sales history's rules, without widgets: the order, the search, the chips, the days, and the
// texts each row and each exported line shows. It holds one delivered list, newest first, with the
// search keys of every sale made once, so a keystroke over a shop's whole history only compares.
class SalesHistoryFilter {
public:
    static inline const QString kWalkIn = QStringLiteral("عميل مباشر");
    static inline const QString kUnknownCashier = QStringLiteral("غير معروف");
    static inline const QString kCashierLoading = QStringLiteral("...");
    static inline const QString kClientLoading = QStringLiteral("جاري التحميل...");
    static inline const QString kSheetName = QStringLiteral("المبيعات");
    static inline const QString kFilePrefix = QStringLiteral("sales_export_");

    // The list as delivered; _filterSales answers it by createdAt, newest first (a stable order
    // for equal times). The sales stay where they were delivered: only their positions are ordered.
    void setSales(QList<Sale> sales);
    const QList<Sale> &sales() const { return m_sales; }
    // The shop's client names by id, as this machine holds them; searched case aside.
    void setClientNames(const QHash<QString, QString> &namesById);

    // The positions in sales() of the sales that pass, in order.
    std::vector<int> _filterSales(const SalesHistoryCriteria &criteria) const;
    // The same over any list: ordered, then narrowed.
    static QList<Sale> filtered(QList<Sale> sales, const SalesHistoryCriteria &criteria,
                                const QHash<QString, QString> &clientNames);

    // Whether one of the sale's entries names the method under "type".
    static bool paidBy(const Sale &sale, const QString &method);
    // The first Iraq midnight of the range and the Iraq midnight after its last day.
    static std::pair<Timestamp, Timestamp> rangeBounds(QDate first, QDate last);

    // "15000 د.ع": the whole dinars, halves away from zero, without separators.
    static QString amountText(double amount);
    // The table's and the cards' "yyyy-MM-dd HH:mm", on Iraq's clock.
    static QString dateText(const Timestamp &at);
    // "نقدي", "بطاقة", "QR كود" or "غير محدد" after the first entry's "method", else its "type",
    // else cash.
    static QString _getPaymentMethodText(const Sale &sale);
    // The cashier: the sale's own name when it holds more than spaces, else the employee's, "..."
    // while that loads and "غير معروف" without one.
    static QString cashierName(const Sale &sale, const std::optional<Employee> &employee, bool loading);
    // The client: "عميل مباشر" for a walk-in sale or a client this machine does not hold,
    // "جاري التحميل..." while the client list loads.
    static QString clientName(const std::optional<QString> &clientId, const QHash<QString, QString> &namesById,
                              bool loading);

    static QStringList exportHeaders();
    static QList<QVariantList> exportRows(const QList<Sale> &sales);
    // "sales_export_" and the Iraq time as yyyyMMdd_HHmm.
    static QString exportFileName(const Timestamp &now);

private:
    // One sale in the list's order: where its search texts lie in m_text, and what the chips and
    // the days compare. A keystroke walks these rows and that one text from front to back instead
    // of reaching for each sale's own strings, which lie scattered over the heap.
    struct Row {
        Timestamp createdAt;
        int sale = 0;           // position in m_sales
        int text = 0;           // where the row's texts start in m_text
        int invoiceLength = 0;  // the upper-cased id, lower-cased
        int idLength = 0;       // the id lower-cased; none when it reads as the invoice does
        int amountLength = 0;   // the total's shortest decimal text
        int client = -1;        // position in m_clientIds; none for a walk-in sale
        // The chips' methods the sale's entries name under "type".
        bool cash = false;
        bool card = false;
        bool qr = false;
    };
    // The row of sales()[index], its texts appended to `text`.
    Row rowOf(int index, QString &text) const;
    bool passes(const Row &row, const SalesHistoryCriteria &criteria, QStringView lowerQuery,
                const std::vector<char> &clientFound, const Timestamp &from, const Timestamp &to) const;

    QList<Sale> m_sales;
    std::vector<Row> m_rows;  // newest first
    QString m_text;
    QStringList m_clientIds;  // the client ids the sales name, each once
    QHash<QString, QString> m_clientNames;  // lower-cased
};

} // namespace norvale
