#pragma once

#include "features/clients/domain/client.h"
#include "features/pos/application/checkout_payment_checks.h"
#include "features/pos/presentation/checkout_dialogs.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

class CartNotifier;
class CheckoutLoyalty;
class CheckoutLoyaltySection;
class CheckoutOrderSummary;
class CheckoutPaymentForm;
class CheckoutPromo;
class CheckoutPromoCodeSection;
class TextController;
class CurrentShopSource;
class FeatureGate;
class LoadingSpinner;
class Navigator;
class PosExchangeRate;
class ProviderContainer;
class SelectedClient;

// The checkout page of the point of sale: the client, the payment form, the promo and loyalty
// rows, the order summary, the receipt box and the pay button. It owns the payment road of a sale
// (the cost, expiry and serial checks, the payment entries, the remainder settled against a
// client, the drawer check, completion, the steps after the sale) and the installment road. It
// closes with the recorded sale, or with nothing when it is left.
//
// While a payment or an installment sale runs (`_isProcessing`), the pay button, the payment
// form's submit and its installment button do nothing, so one press records one sale.
class CompactCheckoutScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPayLabel = QStringLiteral("ادفع الحين 💳");
    static inline const QString kPrintReceiptLabel = QStringLiteral("طباعة الإيصال");
    static inline const QString kPaymentFailed = CheckoutFailure::kPaymentFailed;
    static inline const QString kInstallmentNeedsClient = QStringLiteral("يجب اختيار عميل للبيع بالتقسيط");
    static inline const QString kInstallmentFailed = CheckoutFailure::kInstallmentFailed;
    static inline const QString kLeaveTitle = QStringLiteral("إلغاء الدفع؟");
    static inline const QString kLeaveText = QStringLiteral("لديك مبلغ مُدخَل لم يُسجَّل بعد. هل تريد الخروج؟");

    // `dialogs` answers the roads' questions; none opens the application's dialogs over this
    // page's window. The container must outlive the page.
    explicit CompactCheckoutScreen(ProviderContainer &container, std::unique_ptr<CheckoutDialogs> dialogs = nullptr,
                                   QWidget *parent = nullptr);
    ~CompactCheckoutScreen() override;

    // Pushes a new checkout on the navigator that holds `from` (a window of its own outside one).
    static CompactCheckoutScreen *open(QWidget *from, ProviderContainer &container);

    // ---- the state ----
    double finalTotal() const { return _finalTotal; }
    const QString &paymentMethod() const { return _paymentMethod; }
    bool isProcessing() const { return _isProcessing; }
    bool printReceipt() const { return _printReceipt; }

    // ---- what a cashier sees (for tests) ----
    QLabel *titleLabel() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }
    QPushButton *payButton() const { return m_pay; }
    QCheckBox *printReceiptBox() const { return m_printBox; }
    CheckoutPaymentForm *paymentForm() const { return m_form; }
    CheckoutOrderSummary *orderSummary() const { return m_summary; }
    FeatureGate *promoGate() const { return m_promoGate; }
    // Null while no client is chosen.
    FeatureGate *loyaltyGate() const { return m_loyaltyGate; }
    TextController &amountController() const { return *_amountController; }
    TextController &cardNumberController() const { return *_cardNumberController; }
    TextController &referenceController() const { return *_referenceController; }
    TextController &cashAmountController() const { return *_cashAmountController; }
    TextController &cardAmountController() const { return *_cardAmountController; }

    // ---- the page's operations ----
    // The total from the cart at the rate, made whole; rewrites the paid-amount field.
    void _calculateFinalTotal();
    void setPaymentMethod(const QString &method);
    // The cashier's choice to pay the client's old debt with the sale; off again whenever the
    // client changes.
    void setPayOldDebt(bool on);
    bool payOldDebt() const { return _payOldDebt; }
    // The payment road; a second run while one is under way does nothing.
    QCoro::Task<void> _processPayment();
    // The installment road; does nothing while a payment is under way.
    QCoro::Task<void> _showInstallmentDialog();
    bool _hasUnsavedPaymentEntry() const;
    // The back action: leaves at once with every payment field blank, else asks first. True when
    // the page closed.
    QCoro::Task<bool> requestBack();

Q_SIGNALS:
    // Once, when the page closes: the recorded sale, or nothing.
    void finished(std::optional<Sale> sale);
    void processingChanged(bool processing);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildHeader();
    QWidget *buildColumn();
    QWidget *buildBottomRow();
    void rebuildInputs();
    void followClient();
    void setProcessing(bool processing);
    void closeWith(std::optional<Sale> sale);
    bool isShown() const;
    QString shopId() const;
    ExpiryGuardSteps expirySteps();
    SerialGuardSteps serialSteps();

    // Road helpers (compact_checkout_road.cpp).
    QCoro::Task<std::optional<Client>> _pushCreateClientPage(double remaining);
    QCoro::Task<bool> _confirmExpiredItemsIfAny();
    QCoro::Task<bool> _ensureSerialsIfAny();
    // The expiry and serial checks; false also when the page went away meanwhile.
    QCoro::Task<bool> guardsPass();
    QCoro::Task<void> runPayment();
    QCoro::Task<void> runInstallment();

    ProviderContainer &m_container;
    std::unique_ptr<CheckoutDialogs> m_dialogs;
    std::shared_ptr<CartNotifier> m_cart;
    std::shared_ptr<SelectedClient> m_selected;
    std::shared_ptr<PosExchangeRate> m_rate;
    QPointer<CurrentShopSource> m_shop;

    std::unique_ptr<TextController> _amountController;
    std::unique_ptr<TextController> _cardNumberController;
    std::unique_ptr<TextController> _referenceController;
    std::unique_ptr<TextController> _cashAmountController;
    std::unique_ptr<TextController> _cardAmountController;
    QString _paymentMethod = QStringLiteral("cash");
    QString _currency = QStringLiteral("IQD");
    double _finalTotal = 0;
    double m_totalRate = 0;
    bool _payOldDebt = false;
    std::optional<QString> m_debtClientId;
    bool _isProcessing = false;
    bool _printReceipt = false;
    bool m_closed = false;
    std::unique_ptr<CheckoutPromo> m_promo;
    std::unique_ptr<CheckoutLoyalty> m_loyalty;

    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    CheckoutPaymentForm *m_form = nullptr;
    CheckoutOrderSummary *m_summary = nullptr;
    FeatureGate *m_promoGate = nullptr;
    QWidget *m_loyaltyHost = nullptr;
    FeatureGate *m_loyaltyGate = nullptr;
    QCheckBox *m_printBox = nullptr;
    QPushButton *m_pay = nullptr;
    LoadingSpinner *m_paySpinner = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
