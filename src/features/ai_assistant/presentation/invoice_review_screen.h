#pragma once

#include "features/ai_assistant/application/invoice_review_rows.h"
#include "features/ai_assistant/domain/invoice_save.h"
#include "features/ai_assistant/domain/parsed_invoice.h"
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
class QGridLayout;
class QResizeEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace norvale {

class SegmentedControl;

// A row's photo as it is uploaded: no wider than 800 pixels, the height in proportion, as JPEG
// of quality 72. Bytes that do not decode, or fail to encode, come back unchanged.
QByteArray _compressImage(const QByteArray &bytes);

class FormBottomSheet;

// The sheet of units: the twelve usual ones as chips, the one the box held filled blue, and a
// field for any other unit. A chip, or "تأكيد" with a non-blank field, closes the sheet with
// that unit; dismissing it answers nothing.
class UnitSheet final : public QWidget {
    Q_OBJECT
public:
    UnitSheet(const QString &current, FormBottomSheet *sheet, QWidget *parent = nullptr);

    static const QStringList &units();
    static inline const QString kTitle = QStringLiteral("وحدة القياس");
    // The chip shown as the current unit; empty when none of the twelve is.
    QString highlighted() const { return m_highlighted; }

    // Opens the sheet over `context`'s window with the unit the box holds; answers the unit's
    // text, or nothing when the sheet is dismissed.
    static QCoro::Task<std::optional<QVariant>> pick(QWidget *context, const QString &current);

private:
    QString m_highlighted;
};

// The box a row's unit is chosen in: the unit, or "اختر" in grey when there is none. A press,
// only while enabled, opens the unit sheet; a unit chosen there is shown and reported.
class UnitPicker final : public QPushButton {
    Q_OBJECT
public:
    explicit UnitPicker(QString unit, QWidget *parent = nullptr);

    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);

Q_SIGNALS:
    void chosen(const QString &unit);

private:
    QCoro::Task<void> open();
    void show_();

    QString m_unit;
};

// A searchable list in a sheet of 70 % of the window: the supplier picker and the product
// picker. The search folds alif forms, case and marks (`_norm`); a blank search shows the whole
// list in its order. A tap closes the sheet with the entry's index in the given list.
class PickerList : public QWidget {
    Q_OBJECT
public:
    // The entries shown now, as their first lines.
    QStringList shownNames() const;
    // The second line of the entry of that name as shown, empty when it is not shown.
    QString detailOf(const QString &name) const;
    void setQuery(const QString &query);

protected:
    PickerList(FormBottomSheet *sheet, const QString &title, const QString &hint, const QString &empty,
               QList<std::pair<QString, QString>> entries, QWidget *parent);

private:
    void fill();

    QList<std::pair<QString, QString>> m_entries;
    QString m_query;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
};

class SupplierPickerSheet final : public PickerList {
    Q_OBJECT
public:
    SupplierPickerSheet(const QList<Supplier> &suppliers, FormBottomSheet *sheet, QWidget *parent = nullptr);
    // Answers the picked supplier, or nothing when the sheet is dismissed.
    static QCoro::Task<std::optional<QVariant>> pick(QWidget *context, const QList<Supplier> &suppliers);
};

class ProductPickerSheet final : public PickerList {
    Q_OBJECT
public:
    ProductPickerSheet(const QList<Product> &products, FormBottomSheet *sheet, QWidget *parent = nullptr);
    // Answers the picked product's index, or nothing when the sheet is dismissed.
    static QCoro::Task<std::optional<QVariant>> pick(QWidget *context, const QList<Product> &products);
};

// One invoice line under review: the tick, the name, quantity, unit, cost and retail price, and
// where the line goes: a new product, stock for a linked product, or a proposed link the owner
// confirms with "ربط بالمنتج الموجود". Typing changes the row and reports through `changed`.
class RowCard final : public QWidget {
    Q_OBJECT
public:
    // A conversion preset: the purchase unit, the sale unit and how many of one fit in the other.
    struct Preset {
        QString label;
        QString unit;
        QString saleUnit;
        double factor;
    };
    static const QList<Preset> &presets();

    // `toPrimary` turns a cost in the invoice's currency into the shop's primary currency, the
    // currency of every retail price; none: the amounts are already the same currency.
    RowCard(invoice_review::Row &row, QString currencyLabel, std::function<double(double)> toPrimary = {},
            QWidget *parent = nullptr);

    static inline const QString kProposed = QStringLiteral("تطابق مقترح — تأكد منه");
    static inline const QString kLink = QStringLiteral("ربط بالمنتج الموجود");
    static inline const QString kUnlink = QStringLiteral("فكّ الربط (أضِفه كجديد)");
    static inline const QString kQuantityHint = QStringLiteral("الكمية لازم تكون رقم صحيح");
    static inline const QString kConversion = QStringLiteral("وحدتان للمنتج — يُشترى بوحدة ويُباع بوحدة ثانية");

    // Brings the status area and the quantity hint in line with the row.
    void refresh();
    // The cost's currency symbol, "$" or "د.ع", as the invoice's currency changes.
    void setCurrencyLabel(const QString &label);
    // The conversion is shown: switched on, on a row saved as a new product.
    bool conversionShown() const;
    // One sale unit's retail price from the cost and the factor, unless the owner typed one.
    void _syncConvRetail();

Q_SIGNALS:
    void changed();
    // The owner asks to link the row to a product of his choice.
    void linkRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildConversionPanel();
    void layOutPresets();
    void refreshConversion();

    invoice_review::Row &m_row;
    QString m_currencyLabel;
    std::function<double(double)> m_toPrimary;
    QLabel *m_qtyCaption = nullptr;
    QLabel *m_unitCaption = nullptr;
    QLabel *m_retailCaption = nullptr;
    QLabel *m_costCaption = nullptr;
    QCheckBox *m_convToggle = nullptr;
    QWidget *m_convPanel = nullptr;
    QLabel *m_convBadge = nullptr;
    UnitPicker *m_saleUnit = nullptr;
    QLineEdit *m_factor = nullptr;
    QLabel *m_factorCaption = nullptr;
    QLabel *m_convExplain = nullptr;
    QGridLayout *m_presetGrid = nullptr;
    QList<QPushButton *> m_presetChips;
    int m_presetColumns = 0;
    QCheckBox *m_selected = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_qty = nullptr;
    UnitPicker *m_unit = nullptr;
    QLineEdit *m_cost = nullptr;
    QLineEdit *m_retail = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_qtyHint = nullptr;
    QPushButton *m_linkButton = nullptr;
    QPushButton *m_unlinkButton = nullptr;
    QPushButton *m_pickButton = nullptr;
    QPushButton *m_changeButton = nullptr;
    QWidget *m_fields = nullptr;
};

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
        // The whole catalogue, never the till's filtered list.
        std::function<QList<Product>()> products;
        std::function<QCoro::Task<InvoiceSaveOutcome>(QList<InvoiceSaveRow>, std::optional<InvoicePurchaseContext>)> save;
        // The chat's summary of a save (AgentChatController::appendInvoiceResult).
        std::function<void(int created, int updated, int failed, bool purchaseRecorded,
                           std::optional<double> remainingDebt, bool supplierLinked,
                           std::optional<QString> supplierName)>
            report;
        // The shop's local suppliers, for "اختر موجود ▾".
        std::function<QList<Supplier>()> suppliers;
        // A new save key; a UUID when not given.
        std::function<QString()> newSaveKey;
    };

    static inline const QString kTitle = QStringLiteral("مراجعة الفاتورة");
    static inline const QString kHint = QStringLiteral(
        "راجع الأسماء والأسعار والوحدات قبل الحفظ. الحفظ يسجّل حركة مخزون (شراء) تظهر بتقرير الجرد.");
    static inline const QString kNeedRate = QStringLiteral("أدخل سعر الصرف الصحيح");
    static inline const QString kOverpaid = QStringLiteral("المدفوع أكبر من إجمالي الفاتورة");

    InvoiceReviewScreen(Services services, ParsedInvoice invoice, std::optional<QString> imageUrl,
                        QWidget *parent = nullptr);

    invoice_review::InvoiceReview &review() { return m_review; }
    // Runs the matching once, over the whole catalogue; later calls do nothing.
    void matchOnce();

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
    QLabel *m_summary = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace norvale
