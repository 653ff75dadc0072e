#pragma once

#include "features/cash_drawer/domain/cash_drawer_session.h"

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class CashDrawerController;

// Closes the open session against the cash counted in the drawer: dinars, and dollars when the
// session expects any. Each field starts at the expected amount and takes only a plain amount (a
// count that can't be read closes nothing). Above the button, per currency, the expected amount,
// the amount counted and the difference ("عجز" short, "زيادة" over, "مطابق"), following the fields
// as they are typed, so a shortfall is seen before the close is confirmed. While the close runs a
// progress dialog covers it; a failure leaves it open with the typed amounts under an error dialog.
class CloseCashDrawerDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kClosed = QStringLiteral("✅ انغلق الصندوق");
    static inline const QString kFailed = QStringLiteral("⚠️ ما انغلق الصندوق — جرب مرة ثانية");

    CloseCashDrawerDialog(std::shared_ptr<CashDrawerController> controller, const CashDrawerSession &session,
                          QWidget *parent = nullptr);

    QLineEdit *dinarsField() const { return m_iqd; }
    // Null when the session expects no dollars.
    QLineEdit *dollarsField() const { return m_usd; }
    QLabel *dinarsError() const { return m_iqdError; }
    QLabel *dollarsError() const { return m_usdError; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *backButton() const { return m_back; }
    // The summary's row of a currency ("IQD", "USD") as "expected | counted | difference"; empty
    // for a currency the session does not count.
    QString summaryRow(const QString &currency) const;

    // The difference as the summary words it: "عجز 213 د.ع", "زيادة 5 د.ع", "مطابق".
    static QString differenceText(double counted, double expected, const QString &currency);

    // Reads the counts and closes the session; nothing while a close still runs.
    QCoro::Task<void> closeDrawer();

private:
    struct SummaryRow {
        QString currency;
        double expected = 0;
        QLineEdit *field = nullptr;
        QLabel *counted = nullptr;
        QLabel *difference = nullptr;
    };

    bool validateFields();
    void refreshSummary();

    std::shared_ptr<CashDrawerController> m_controller;
    QLineEdit *m_iqd;
    QLineEdit *m_usd = nullptr;
    QLabel *m_iqdError;
    QLabel *m_usdError = nullptr;
    QPushButton *m_close;
    QPushButton *m_back;
    QList<SummaryRow> m_summary;
    bool m_closing = false;
};

} // namespace norvale
