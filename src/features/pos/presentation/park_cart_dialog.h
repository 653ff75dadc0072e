#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace norvale {

class CartNotifier;

// "تعليق السلة": parks the cart under an optional name or note, then empties it and lets the chosen
// client go, so the next customer starts clean. A failure keeps the dialog open with its text.
class ParkCartDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تعليق السلة");
    static inline const QString kHint = QStringLiteral("اسم الزبون أو ملاحظة (اختياري)");
    static inline const QString kParked = QStringLiteral("تم تعليق السلة وتفريغها بنجاح");
    static inline const QString kParkedQuickly = QStringLiteral("تم تعليق السلة وتفريغها (F8)");
    static inline const QString kFailed = QStringLiteral("حدث خطأ أثناء التعليق");

    ParkCartDialog(CartNotifier &cart, QString shopId, QWidget *parent = nullptr);

    // Parks under the field's trimmed text (none when blank); closes on success.
    void submit();

    QLineEdit *nameField() const { return m_name; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *parkButton() const { return m_park; }

private:
    CartNotifier &m_cart;
    QString m_shopId;
    QLineEdit *m_name = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_park = nullptr;
};

// The header's "تعليق السلة الحالية": the dialog over the parent's window; true when it parked.
bool showParkCartDialog(QWidget *parent, CartNotifier &cart, const QString &shopId);
// F8: parks without a name and says so; an empty cart does nothing and says nothing. True when it
// parked.
bool parkCartQuickly(QWidget *context, CartNotifier &cart, const QString &shopId);

} // namespace norvale
