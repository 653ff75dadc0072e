#pragma once

#include "features/pos/application/expiry_checkout_guard.h"

#include <QColor>
#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"


class QLabel;
class QPushButton;

namespace norvale {

class ProviderContainer;

// The warning before selling expired or nearly expired lines: "متابعة رغم ذلك" answers true,
// "إلغاء البيع" and every other way of closing it (Escape, the window's close button) false.
class ExpiryWarningDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kExpiredTitle = QStringLiteral("تحذير: منتجات منتهية الصلاحية!");
    static inline const QString kNearTitle = QStringLiteral("تنبيه: منتجات قريبة من الانتهاء");
    static inline const QString kExpiredHeading = QStringLiteral("توجد دفعة منتهية الصلاحية بالمخزن لهذه المنتجات:");
    static inline const QString kExpiredNote = QStringLiteral(
        "إذا توجد دفعة جديدة غير منتهية، فسيتم احتساب البيع منها تلقائياً. تخلّص من الدفعة المنتهية عبر شاشة التالف "
        "(السبب: انتهاء الصلاحية) حتى يختفي هذا التحذير.");
    static inline const QString kNearHeading = QStringLiteral("منتجات قريبة من انتهاء الصلاحية:");
    static inline const QColor kExpiredColour{0xD3, 0x2F, 0x2F};
    static inline const QColor kNearColour{0xB4, 0x53, 0x09};

    explicit ExpiryWarningDialog(ExpiryWarning warning, QWidget *parent = nullptr);

    // Opens the dialog over the parent's window and answers once, when it closes.
    static QCoro::Task<bool> ask(QWidget *parent, ExpiryWarning warning);

    QLabel *titleLabel() const { return m_title; }
    QColor iconColour() const { return m_iconColour; }
    // The texts of the body from top to bottom: headings, rows and the note.
    QStringList bodyTexts() const;
    QPushButton *cancelSaleButton() const { return m_cancelSale; }
    QPushButton *continueButton() const { return m_continue; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title;
    QColor m_iconColour;
    QList<QLabel *> m_body;
    QPushButton *m_cancelSale;
    QPushButton *m_continue;
};

// The expiry check of the checkout, asking over `screen` while it is still shown.
QCoro::Task<bool> confirmNoExpiredItems(QWidget *screen, ProviderContainer &ref);

} // namespace norvale
