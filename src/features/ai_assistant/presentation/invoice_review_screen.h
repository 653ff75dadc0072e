#pragma once

#include "features/ai_assistant/application/invoice_review_rows.h"
#include "features/ai_assistant/domain/invoice_save.h"
#include "features/ai_assistant/domain/parsed_invoice.h"
#include "features/ai_assistant/presentation/invoice_row_card.h"
#include "features/suppliers/domain/supplier.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace norvale {

class AgentChatController;
class AiQuotaBar;
class Clock;
class ImagePicker;
class SegmentedControl;

// The page on which the owner checks a read invoice line by line before it becomes stock, a
// supplier's debt and a payment: the header (currency, supplier, number, date, rate, kind of
// entry, payment, receipt, total, tax, paid, the due and check lines), one card per line, and
// the bottom bar with the summary and the save. A refused or failed save shows its message in
// red and leaves the page as it was, editable.
class InvoiceReviewScreen final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        QString primaryCurrency = QStringLiteral("IQD");
        // The shop's dollar rate as the rate controller holds it; none: 1500.
        std::optional<double> exchangeRate;
        // The whole catalogue, never the till's filtered list; none while it is still loading.
        std::function<std::optional<QList<Product>>()> products;
        std::function<QCoro::Task<InvoiceSaveOutcome>(QList<InvoiceSaveRow>, std::optional<InvoicePurchaseContext>)> save;
        // The chat's summary of a save (AgentChatController::appendInvoiceResult).
        std::function<void(int created, int updated, int failed, bool purchaseRecorded,
                           std::optional<double> remainingDebt, bool supplierLinked,
                           std::optional<QString> supplierName)>
            report;
        // The shop's local suppliers, for "اختر موجود ▾"; none without a current shop, when the
        // picker does not open.
        std::function<QCoro::Task<std::optional<QList<Supplier>>>()> suppliers;
        // A new save key; a UUID when not given.
        std::function<QString()> newSaveKey;
        // The shop's switches for the auto-parts, expiry and serial panels of a new product.
        bool showAutoParts = false;
        bool showExpiry = false;
        bool showSerial = false;
        Clock *clock = nullptr;
        ImagePicker *picker = nullptr;
        // The chat whose month's allowance shows above the page while it holds one.
        QPointer<AgentChatController> chat;
    };

    static inline const QString kTitle = QStringLiteral("مراجعة الفاتورة");
    static inline const QString kHint = QStringLiteral(
        "راجع الأسماء والأسعار والوحدات قبل الحفظ. الحفظ يسجّل حركة مخزون (شراء) تظهر بتقرير الجرد.");
    static inline const QString kNeedRate = QStringLiteral("أدخل سعر الصرف الصحيح");
    static inline const QString kOverpaid = QStringLiteral("المدفوع أكبر من إجمالي الفاتورة");

    InvoiceReviewScreen(Services services, ParsedInvoice invoice, std::optional<QString> imageUrl,
                        QWidget *parent = nullptr);

    invoice_review::InvoiceReview &review() { return m_review; }
    // Runs the matching once, over the whole catalogue, as soon as it is loaded; later calls do
    // nothing.
    void matchOnce();
    // Every row has its card; the cards after the first screenful are made right after the first
    // paint.
    bool allCardsMade() const { return m_cards.size() == m_review.rows.size(); }
    static constexpr int kFirstCards = 12;
    // The quota bar, shown while the chat holds the month's allowance.
    AiQuotaBar *quotaBar() const { return m_quotaBar; }

    QString summaryLine() const;
    QString saveButtonText() const;
    QString dueLine() const;
    QString checkLine() const;
    bool checkLineAgrees() const;
    int selectedCount() const;
    bool isSaving() const { return m_saving; }
    bool rateRowShown() const;
    QString errorText() const;

    // The header's choices, as the owner would make them.
    void answerCurrency(const QString &currency);
    void toggleCurrency();
    void setOpeningStock(bool opening);
    void setCredit(bool credit);
    void setAllReceived(bool all);
    void setSaveSupplier(bool on);
    void setRecordPurchaseOrder(bool on);
    bool saveSupplier() const { return m_saveSupplier; }
    bool recordPurchaseOrder() const { return m_recordPurchaseOrder; }

    QCoro::Task<void> _save();
    QCoro::Task<void> _pickSupplier();
    QCoro::Task<void> _pickProduct(int rowIndex);
    const std::optional<Supplier> &chosenSupplier() const { return m_chosenSupplier; }

Q_SIGNALS:
    // The page is done: saved, or left with "إلغاء".
    void closed();

private:
    QWidget *buildHeader();
    QWidget *buildBottomBar();
    void refresh();
    void refreshQuota();
    void addCards(qsizetype count);
    void showError(const QString &message);
    QString curLabel() const;
    double number(const QLineEdit *field) const;
    // Quantity x cost of the ticked rows, in the invoice currency, with their share of the tax.
    double orderTotal() const;

    Services m_services;
    ParsedInvoice m_invoice;
    std::optional<QString> m_imageUrl;
    invoice_review::InvoiceReview m_review;
    std::optional<Supplier> m_chosenSupplier;
    bool m_saving = false;
    bool m_needCurrencyConfirm = false;
    bool m_isCredit = false;
    bool m_allReceived = true;
    bool m_saveSupplier = true;
    bool m_recordPurchaseOrder = true;
    bool m_openingStock = false;

    QWidget *m_currencyQuestion = nullptr;
    QLineEdit *m_supplier = nullptr;
    QLineEdit *m_invoiceNo = nullptr;
    QLineEdit *m_date = nullptr;
    QPushButton *m_currencyBox = nullptr;
    QWidget *m_rateRow = nullptr;
    QLineEdit *m_rate = nullptr;
    SegmentedControl *m_entryKind = nullptr;
    QLabel *m_openingNote = nullptr;
    QWidget *m_purchasePart = nullptr;
    SegmentedControl *m_payment = nullptr;
    SegmentedControl *m_receipt = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_tax = nullptr;
    QWidget *m_paidBox = nullptr;
    QLineEdit *m_paid = nullptr;
    QLabel *m_due = nullptr;
    QLabel *m_check = nullptr;
    QCheckBox *m_supplierCheck = nullptr;
    QCheckBox *m_orderCheck = nullptr;
    QList<RowCard *> m_cards;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_column = nullptr;
    AiQuotaBar *m_quotaBar = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace norvale
