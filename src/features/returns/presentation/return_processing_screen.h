#pragma once

#include "core/providers/provider_container.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QWidget>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace norvale {

class CurrentSessionStream;
class ReturnController;

// The page on which the user chooses what comes back from one sale and confirms the return,
// through the application's return controller. Each line of the sale has its own card, stepper
// and remaining quantity; the amount field is in dinars and is the amount refunded.
class ReturnProcessingScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHeading = QStringLiteral("حدد المنتجات والكميات المرتجعة:");
    static inline const QString kDetails = QStringLiteral("تفاصيل الإرجاع");
    static inline const QString kAmountBlank = QStringLiteral("اكتب مبلغ الإرجاع");
    static inline const QString kAmountNotNumber = QStringLiteral("اكتب رقم صحيح");
    static inline const QString kAmountNotPositive = QStringLiteral("المبلغ لازم يكون أكبر من صفر");
    static inline const QString kAmountAboveLeft = QStringLiteral("لا يمكن إرجاع أكثر من قيمة الفاتورة المتبقية: ");
    static inline const QString kLineAboveLeft = QStringLiteral("لا يمكن إرجاع أكثر من المتبقّي للصنف");
    static inline const QString kCreditNotice = QStringLiteral("سيُخصم المبلغ من دين العميل — لا نقد يخرج من الصندوق");
    static inline const QString kCashNotice = QStringLiteral("سيُعاد المبلغ نقداً من الصندوق");
    // A refund split between the debt and the drawer: each part with its amount.
    static inline const QString kDebtPartNotice = QStringLiteral("سيُخصم من دين العميل: ");
    static inline const QString kCashPartNotice = QStringLiteral("سيُعاد نقداً من الصندوق: ");
    static inline const QString kNoSession = QStringLiteral("⚠️ ما في جلسة كاشير مفتوحة — افتح جلسة أول");
    static inline const QString kSessionPrefix = QStringLiteral("بيتخصم المبلغ من جلسة الكاشير الحالية: ");
    static inline const QString kSessionFailed = QStringLiteral("ما انتحمّلت بيانات جلسة الكاشير");
    static inline const QString kDone = QStringLiteral("✅ انتمّ الإرجاع");
    static inline const QString kFailedPrefix = QStringLiteral("⚠️ ما اتمّ الإرجاع: ");
    static inline const QString kConfirm = QStringLiteral("إتمام عملية الإرجاع");

    enum class SessionNotice { hidden, loading, none, open, failed };

    struct LineCard {
        QFrame *card = nullptr;
        QLabel *name = nullptr;
        QToolButton *minus = nullptr;
        QLabel *quantity = nullptr;
        QToolButton *plus = nullptr;
    };

    ReturnProcessingScreen(ProviderContainer &container, Sale sale, QWidget *parent = nullptr);
    ~ReturnProcessingScreen() override;

    QString title() const;
    int lineCount() const { return int(m_cards.size()); }
    const LineCard &lineCard(int line) const { return m_cards[line]; }
    QLineEdit *amountField() const { return m_amount; }
    QLabel *amountError() const { return m_amountError; }
    QPlainTextEdit *reasonField() const { return m_reason; }
    QPushButton *confirmButton() const { return m_confirm; }
    QLabel *settlementNotice() const { return m_settlement; }
    // The debt part's notice of a refund split between the debt and the drawer.
    QLabel *debtNotice() const { return m_debtNotice; }
    QLabel *sessionNotice() const { return m_session; }
    SessionNotice sessionNoticeState() const { return m_sessionState; }
    const QMap<QString, double> &alreadyReturned() const { return m_returned; }
    // Whether the quantities that came back before have been read once.
    bool isReturnedLoaded() const { return m_returnedLoaded; }

    // What is left of the sale to refund, in dinars; never below 0.
    double _maxRefundable() const;
    // Whether the refund, as the amount stands, goes wholly against the client's debt.
    bool _isCreditReturn() const;
    static QString _qtyLabel(double quantity);
    // The amount's check; none: it passes.
    static std::optional<QString> _validateRefundAmount(const QString &text, double maxRefundable);
    // The amount's text as a number (Western digits, a point for decimals); none otherwise.
    static std::optional<double> readAmount(const QString &text);
    // The stepper: up by one unit, the last step up to what is left; down by one, never below 0.
    static double stepUp(double chosen, double remaining);
    static double stepDown(double chosen);

    double remainingOf(int line) const;
    double chosenOf(int line) const;
    void stepLine(int line, bool up);

    // Confirms the return; a second call while one runs does nothing.
    QCoro::Task<void> _processReturn();

Q_SIGNALS:
    // After each confirmation attempt: true when the return was booked.
    void returnFinished(bool booked);
    void returnedQuantitiesLoaded();

private:
    void followController();
    void refreshLines();
    void refreshNotices();
    void refreshSession();
    void validateAmount();
    QCoro::Task<void> loadReturned();
    void showError(const QString &text);
    QWidget *buildLineCard(int line);

    ProviderContainer &m_container;
    Sale m_sale;
    std::shared_ptr<ReturnController> m_controller;
    std::shared_ptr<CurrentSessionStream> m_sessionStream;
    QMap<QString, double> m_returned;
    bool m_returnedLoaded = false;
    bool m_processing = false;
    bool m_booked = false;
    bool m_cashNeeded = true;
    SessionNotice m_sessionState = SessionNotice::hidden;

    QList<LineCard> m_cards;
    QLineEdit *m_amount = nullptr;
    QLabel *m_amountError = nullptr;
    QLabel *m_settlement = nullptr;
    QLabel *m_debtNotice = nullptr;
    QLabel *m_session = nullptr;
    QWidget *m_sessionLoading = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace norvale
