#pragma once

#include "features/online_store/data/online_orders_repository.h"
#include "features/online_store/domain/online_order.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class ProviderContainer;
class UrlOpener;

// One order, read whole: its status with the moves it may make, the customer with a call and a
// chat, the lines, the totals in the order's currency with the payment the buyer chose, the dates,
// and the actions. The order's move or cancellation is the repository's; the dialog says what
// came of it, closes only when it was done, and never lets a second press start while one runs.
class OrderDetailsDialog final : public QDialog {
    Q_OBJECT
public:
    struct Services {
        std::function<QCoro::Task<OrderMoveOutcome>(QString shopId, QString orderId, OrderStatus status,
                                                    std::optional<QString> sessionId, std::optional<QString> userId)>
            updateOrderStatus;
        std::function<QCoro::Task<OrderMoveOutcome>(QString shopId, QString orderId, QString reason)> cancelOrder;
        // Finishes what an earlier move of the order left unbooked on this device; run at opening.
        std::function<QCoro::Task<void>(QString shopId, QString orderId)> finishNotedBookings;
        // The open cash drawer session's id; none when no session is open.
        std::function<std::optional<QString>()> openSessionId;
        // The signed-in account; none when nobody is signed in.
        std::function<std::optional<QString>()> userId;
        // The shop client's name for a phone; none when nobody has it. May throw.
        std::function<QCoro::Task<std::optional<QString>>(QString shopId, QString phone)> clientNameByPhone;
        // The receipt's preview, print and share options for the sale.
        std::function<QCoro::Task<void>(QWidget *context, Sale sale)> showReceiptOptions;
        // Dinars per dollar for a dollar order's receipt; none: the receipt keeps its total.
        std::function<std::optional<double>()> usdToIqdRate;
        UrlOpener *urlOpener = nullptr;

        // The running application's: the container's repositories, session and sign-in.
        static Services fromContainer(ProviderContainer &container);
    };

    static inline const QString kAccepted = QStringLiteral("✅ قُبل الطلب وانحدّث المخزون");
    static inline const QString kMovedTo = QStringLiteral("تم تحديث حالة الطلب إلى: ");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kCancelled = QStringLiteral("تم إلغاء الطلب مع إرسال السبب للزبون");
    static inline const QString kCancelFailed = QStringLiteral("تعذر إلغاء الطلب، حاول مرة أخرى");
    static inline const QString kWhatsAppBase = QStringLiteral("https://wa.me/");

    OrderDetailsDialog(Services services, OnlineOrder order, QWidget *parent = nullptr);
    ~OrderDetailsDialog() override;

    const OnlineOrder &order() const { return m_order; }
    bool isBusy() const { return _isUpdating; }
    std::optional<QString> knownClientName() const { return _knownClientName; }
    // The status buttons, in the order offered.
    const QList<QPushButton *> &statusButtons() const { return m_statusButtons; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *whatsAppButton() const { return m_whatsAppButton; }
    QPushButton *callButton() const { return m_callButton; }
    QPushButton *invoiceButton() const { return m_invoiceButton; }
    // The cancel dialog while it is open, else null.
    QDialog *cancelDialog() const { return m_cancelDialog; }

    // The operations behind the buttons.
    void _updateStatus(OrderStatus status);
    void _showCancelDialog();
    void _callCustomer(const QString &phone);
    void _whatsappCustomer(const QString &phone);
    QString _buildOrderWhatsAppMessage() const;
    static QString _normalizeIraqiPhoneForWhatsApp(const QString &phone);
    void _printInvoice();
    // "tel:" and the canonical number with its leading 0, else the phone's digits; none without
    // a digit.
    static std::optional<QString> callAddress(const QString &phone);
    // Hands the call address to the system; when it does not take it, the number shows in a
    // toast over `context` instead.
    static void openCall(UrlOpener *opener, QWidget *context, const QString &phone);
    // Encoded as encodeURIComponent encodes: everything but letters, digits and "-_.!~*'()".
    static QByteArray encodeUriComponent(const QString &text);

Q_SIGNALS:
    // A run of a move or cancellation ended (done or not).
    void runFinished();

private:
    QWidget *_buildHeader();
    QWidget *_buildStatusSection();
    QPushButton *_buildStatusButton(OrderStatus status, QWidget *parent);
    QWidget *_buildCustomerSection();
    QWidget *_buildInfoRow(const QString &icon, const QString &caption, const QString &value, QWidget *parent,
                           QWidget *trailing = nullptr);
    QWidget *_buildItemsSection();
    QWidget *_buildTotalsSection();
    QWidget *_buildTotalRow(const QString &label, double amount, QWidget *parent, bool discount = false,
                            bool grand = false);
    QWidget *_buildTimestampsSection();
    QWidget *_buildTimestampRow(const QString &label, const Timestamp &at, QWidget *parent);
    QWidget *_buildActions();
    QCoro::Task<void> _lookupClientByPhone();
    QCoro::Task<void> runUpdate(OrderStatus status);
    QCoro::Task<void> runCancel(QString reason);
    void setBusy(bool busy);
    void toast(const QString &message, int kind);

    Services m_services;
    OnlineOrder m_order;
    bool _isUpdating = false;
    std::optional<QString> _knownClientName;
    QPointer<QWidget> m_toastHost;
    QList<QPushButton *> m_statusButtons;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_whatsAppButton = nullptr;
    QPushButton *m_callButton = nullptr;
    QPushButton *m_invoiceButton = nullptr;
    QWidget *m_knownClientPill = nullptr;
    QLabel *m_knownClientText = nullptr;
    QPointer<QDialog> m_cancelDialog;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
