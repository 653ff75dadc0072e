#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/loyalty/domain/loyalty_program.h"
#include "features/pos/application/cart_state.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// Where every checkout road records its sale: the checkout screen, the cart panel's one-tap sales.
// The application's completer is the sales controller; tests put a recording fake in its place.
class SaleCompleter {
public:
    virtual ~SaleCompleter();
    // Records the request as one sale; none while another completion runs (a double press), the
    // completion's own error on failure.
    virtual QCoro::Task<std::optional<Sale>> completeSale(SaleCompletionRequest request) = 0;
    virtual bool isCompleting() const = 0;
};

// Over salesControllerProvider.
extern const Provider<SaleCompleter> saleCompleterProvider;

// What the cashier typed on the checkout, with what the road knows of the sale around it.
struct CheckoutPaymentInput {
    static inline const QString kCash = QStringLiteral("cash");
    static inline const QString kCard = QStringLiteral("card");
    static inline const QString kQr = QStringLiteral("qr");
    static inline const QString kSplit = QStringLiteral("split");

    QString method = kCash;  // kCash, kCard, kQr or kSplit
    QString currency = QStringLiteral("IQD");
    // The five fields as typed.
    QString amountText;
    QString cashAmountText;  // a split's cash part
    QString cardAmountText;  // a split's card part
    QString cardNumberText;
    QString referenceText;
    // The sale's total in whole dinars (CheckoutAmounts::checkoutTotal).
    double total = 0;
    // The client's debtInPrimaryCurrency; 0 without a client.
    double previousDebt = 0;
    // The cashier chose to pay the old debt with the sale: money above the total goes against it,
    // up to the debt. Off, money above the total is change.
    bool payOldDebt = false;
    // The most the shop lets one payment be, when it sets a limit.
    std::optional<double> maxPaidAmount;
    // A drawer session is open, so cash taken on the old debt can be booked in it.
    bool drawerSessionOpen = false;
};

// The checkout's payment worked out from its input: the amounts, the method's refusal, the sale's
// payment entries and the payment on the old debt taken with it. The entries' amounts add up to
// the total exactly (the paid part, then a credit entry of the remainder), so no fraction of a
// dinar is ever booked as debt.
struct CheckoutPayment {
    static inline const QString kCardIncomplete = QStringLiteral("للدفع بالبطاقة اكتب المبلغ ورقم البطاقة.");
    static inline const QString kTransferIncomplete = QStringLiteral("للدفع بالتحويل اكتب المبلغ ورقم الحوالة.");
    static inline const QString kImplausibleAmount =
        QStringLiteral("المبلغ المدفوع غير معقول — تأكد من الرقم، يمكن انقرأ باركود بحقل المبلغ.");
    // Followed by the shop's limit: "... (5,000,000 د.ع)."
    static inline const QString kAboveShopLimit = QStringLiteral("المبلغ المدفوع أكبر من الحد المسموح للدفعة");
    // No price has more digits than this in whole dinars; a typed amount with more is a mistake
    // (a barcode read into the field), never money.
    static constexpr int kMaxAmountDigits = 10;

    // The paid amount shared out against the total and the old debt. Without an open session for
    // a payment that would go into the drawer, the old-debt part is handed back as change.
    CheckoutAmounts amounts;
    // Card or transfer without an amount above 0 or without its number; nothing else is asked then.
    std::optional<QString> refusal;
    // A paid amount that can't be money (more digits than kMaxAmountDigits, or above the shop's
    // limit): shown to the cashier as it stands, and nothing else is worked out.
    std::optional<QString> amountRefusal;
    // The sale's payment entries in the order they are stored: the method's entries, then a credit
    // entry of the remainder when there is one. A card entry keeps the last four digits only.
    QList<QVariantMap> entries;
    // What completion takes as paid: the part of the paid amount that pays the sale.
    double paid = 0;
    // The part above the total that pays the client's old debt, in the sale's commit.
    std::optional<SaleDebtPayment> debtPayment;
    // The paid amount reaches into the old debt, but the cash can't be booked without an open
    // session: the road says so (ClientRepository::kNoOpenSession) and records the sale alone.
    bool debtPaymentNeedsSession = false;

    // Some entry is cash or card: the road asks about a closed drawer.
    bool hasDrawerEntry() const;

    static CheckoutPayment compute(const CheckoutPaymentInput &input);
    // The most one payment may be in the shop: its "maxPaidAmount" setting when that is a number
    // above 0; none without a shop or a limit.
    static std::optional<double> shopPaidLimit(const std::optional<Shop> &shop);
    // The refusal of one typed amount, none when it may be money.
    static std::optional<QString> amountRefusalOf(QStringView text, std::optional<double> limit);
};

// The one entry of a cart panel's one-tap sale: cash or, for a debt sale, credit; the whole total
// in dinars.
QVariantMap fastSaleEntry(bool debt, double total);

// An installment sale's terms as the installment dialog answers them.
struct CheckoutInstallment {
    double downPayment = 0;
    int numberOfInstallments = 0;
    int dayOfMonth = 1;
    double installmentAmount = 0;
    std::optional<QString> notes;
};

// The one entry of an installment sale: the down payment and the plan's configuration, without
// "amountInPrimaryCurrency".
QVariantMap installmentEntry(const CheckoutInstallment &installment);

// Completion's request for each road, all three made by one builder (`build`): the whole-dinar
// total the entries add up to, the cart's lines, the client, the loyalty award of the shop's
// programme and the cart's held loyalty redemption, so the discount it gave is paid for with the
// points in the same commit. No road writes a plan or points after the sale.
struct CheckoutRequest {
    // What every road's request holds: `entries` and `paid` as the road worked them out.
    static SaleCompletionRequest build(QList<QVariantMap> entries, double paid, const std::optional<Client> &client,
                                       const CartState &cart, double total, const QString &shopId,
                                       const std::optional<LoyaltyProgram> &program);
    // The checkout screen: the payment's entries, paid and old-debt payment.
    static SaleCompletionRequest forCheckout(const CheckoutPayment &payment, const std::optional<Client> &client,
                                             const CartState &cart, double total, const QString &shopId,
                                             const std::optional<LoyaltyProgram> &program);
    // The cart panel's one-tap sale: paid the total for cash, 0 for a debt sale.
    static SaleCompletionRequest forFastSale(bool debt, const std::optional<Client> &client, const CartState &cart,
                                             double total, const QString &shopId,
                                             const std::optional<LoyaltyProgram> &program);
    // An installment sale on either road: its entry, paid the down payment, and the plan's terms
    // (the cart's lines' full display names as the product names), committed with the sale.
    static SaleCompletionRequest forInstallment(const CheckoutInstallment &installment, const Client &client,
                                                const CartState &cart, double total, const QString &shopId,
                                                const std::optional<LoyaltyProgram> &program);
    // The request brings money into the drawer (cash, card, a plan's down payment): with no open
    // session every road asks before recording it.
    static bool asksAboutDrawer(const SaleCompletionRequest &request);

    // The points a checkout sale earns: with a client, a shop and an active programme, the
    // programme's points for the total; none below 1 point.
    static std::optional<int> awardPoints(double total, const std::optional<Client> &client, const QString &shopId,
                                          const std::optional<LoyaltyProgram> &program);
};

} // namespace norvale
