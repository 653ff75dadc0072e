#pragma once

#include <QCoroTask>
#include <QColor>
#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QString>

class QLabel;
class QPushButton;

namespace norvale {

// The confirmation of a short payment by a chosen client: the new purchases, the old debt when
// there is one and the sum of both, what is paid now and what stays owed. It answers true only
// through "يالله نكمّل"; a click outside does not close it.
class CheckoutConfirmationDialog final : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static inline const QString kTitle = QStringLiteral("تأكيد الدفعة");
    static inline const QString kDebtSubtitle = QStringLiteral("الزبون عنده دين سابق — شوف التفاصيل");
    static inline const QString kPartSubtitle = QStringLiteral("دفع جزء من الحساب — الباقي يصير دين");
    static inline const QString kNote = QStringLiteral("سيُسجَّل الباقي على حساب الزبون تلقائياً");

    // One line of the dialog as shown.
    struct Row {
        QString icon;
        QString label;
        QString amount;
        bool bold = false;
        QColor color;

        friend bool operator==(const Row &, const Row &) = default;
    };

    CheckoutConfirmationDialog(double paid, double previousDebt, double totalWithDebt, double purchases,
                               QWidget *parent = nullptr);

    QString subtitleText() const;
    // The amount rows, then the paid and still-owed boxes, top to bottom.
    const QList<Row> &rows() const { return m_rows; }
    bool hasDivider() const { return m_divider; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *backButton() const { return m_back; }

    // An amount as the dialog shows it: no decimals, then " د.ع".
    static QString amountText(double amount);

private:
    QWidget *_buildRow(const QColor &color, const QString &icon, const QString &label, double amount,
                       bool isBold = false);
    QWidget *buildBox(const QString &name, const QString &background, const QColor &color, const QString &icon,
                      const QString &label, double amount);

    QList<Row> m_rows;
    bool m_divider = false;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_back = nullptr;
};

// Opens the confirmation over the context's window; true only when the cashier goes on.
QCoro::Task<bool> showPaymentConfirmationDialog(QWidget *context, double paid, double previousDebt,
                                                double totalWithDebt, double purchases);

} // namespace norvale
