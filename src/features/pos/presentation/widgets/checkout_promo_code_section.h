#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace norvale {

class CheckoutPromo;

// The checkout's promo-code row, a view of CheckoutPromo: with a code applied a green box
// "كود خصم مفعّل: " and the discount's label, with a red cross that takes the cart discount away
// and empties the field; otherwise the field "كود الخصم" (Enter applies) with "تفعيل", and the
// last refusal in small red letters under them.
class CheckoutPromoCodeSection final : public QFrame {
    Q_OBJECT
public:
    explicit CheckoutPromoCodeSection(CheckoutPromo &promo, QWidget *parent = nullptr);

    QLineEdit *codeField() const { return m_field; }
    QPushButton *applyButton() const { return m_apply; }
    QToolButton *removeButton() const { return m_remove; }
    // Whether the green box is shown in place of the field.
    bool showsApplied() const;
    QString appliedText() const;
    // Empty while there is no refusal to show.
    QString errorText() const;

private:
    void _buildPromoCodeSection();
    void apply();
    void remove();

    CheckoutPromo &m_promo;
    QFrame *m_applied;
    QLabel *m_appliedText;
    QToolButton *m_remove;
    QFrame *m_entry;
    QLineEdit *m_field;
    QPushButton *m_apply;
    QLabel *m_error;
};

} // namespace norvale
