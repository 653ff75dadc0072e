#pragma once

#include "features/purchase_orders/domain/purchase_order.h"
#include "shared/widgets/kit_dialog.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace norvale {

class PurchaseOrderCancellationService;

// Confirms the cancellation of one open order: its summary, the warning, what the supplier's
// debt is lowered by (what is still unpaid of the goods that never came, as the service takes it
// off) with the choice to leave it, and a reason, one of the presets or typed. A tap outside
// keeps it open; a second confirmation while one runs does nothing.
class PurchaseOrderCancellationDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إلغاء طلب الشراء");
    static inline const QString kWarning = QStringLiteral("سيتم إلغاء طلب الشراء ولن يمكن استلام أي عناصر منه");
    static inline const QString kOther = QStringLiteral("أخرى...");
    static inline const QString kReasonMissing = QStringLiteral("اكتب سبب الإلغاء");
    static inline const QString kDone = QStringLiteral("✅ انلغى طلب الشراء");
    static inline const QString kRefused = QStringLiteral("ما اشتغل — إلغاء طلب الشراء، جرب مرة ثانية");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNotSignedIn = QStringLiteral("المستخدم غير مسجل الدخول");
    static const QStringList kPresetReasons;

    struct Services {
        std::shared_ptr<PurchaseOrderCancellationService> cancellation;
        // The signed-in user's id; none when signed out.
        std::function<std::optional<QString>()> currentUserId;
    };

    PurchaseOrderCancellationDialog(Services services, PurchaseOrder order, QString shopId, QWidget *parent = nullptr);

    bool isWorking() const { return m_working; }
    bool adjustsDebt() const { return m_adjustDebt; }
    // The amount the cancellation takes off the supplier's debt when the box is ticked.
    double debtReduction() const { return m_reduction; }
    // Null when no reduction is offered.
    QCheckBox *debtBox() const { return m_debtBox; }
    QPlainTextEdit *reasonField() const { return m_reason; }
    QLabel *reasonError() const { return m_reasonError; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *presetChip(const QString &reason) const;
    // The outcome's message, shown under the dialog when it closes.
    QString lastMessage() const { return m_lastMessage; }

    void selectPreset(const QString &reason);
    void _confirmCancellation();

    // The whole dinars of an amount without grouping: "60000 د.ع".
    static QString amountText(double amount);

Q_SIGNALS:
    // Once, when the dialog closes: true when the order was cancelled.
    void cancellationFinished(bool cancelled);

protected:
    void reject() override;

private:
    void setWorking(bool on);
    void finish(bool cancelled, const QString &message, bool error);

    Services m_services;
    PurchaseOrder m_order;
    QString m_shopId;
    double m_reduction = 0;
    bool m_adjustDebt = true;
    bool m_working = false;
    bool m_finished = false;
    std::optional<QString> m_preset;
    QCheckBox *m_debtBox = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QLabel *m_reasonError = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_back = nullptr;
    QList<QPushButton *> m_chips;
    QString m_lastMessage;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the dialog over `over` (modal; a tap outside keeps it); `done` follows its outcome.
void showPurchaseOrderCancellationDialog(QWidget *over, PurchaseOrderCancellationDialog::Services services,
                                         PurchaseOrder order, QString shopId, std::function<void(bool)> done);

} // namespace norvale
