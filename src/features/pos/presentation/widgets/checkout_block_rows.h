#pragma once

#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QLayout;

namespace norvale {

// One "label ... amount" row of a checkout box. The boxes keep their rows and change only texts
// and visibility: a keystroke then never rebuilds widgets, and the column around them does not
// lay itself out again and again.
class CheckoutAmountRow final : public QWidget {
public:
    CheckoutAmountRow(const QString &label, const QString &style, QWidget *parent = nullptr);

    QString label() const;
    QString amount() const;
    // Each changes the widget only when the value differs.
    void setLabel(const QString &label);
    void setAmount(const QString &amount);
    // A style sheet for the two texts.
    void setStyle(const QString &style);
    // An icon before the label; a null pixmap shows none.
    void setIcon(const QPixmap &icon);
    // Row shown, label then amount (empty for a row without one).
    bool shown() const { return !isHidden(); }

private:
    QLabel *m_icon;
    QLabel *m_label;
    QLabel *m_amount;
    QString m_style;
};

namespace checkout_rows {
// A thin rule between rows.
QWidget *divider(QWidget *owner);
// Removes and deletes every item of the layout, nested layouts and their widgets included.
void clear(QLayout *layout);
// Sets the widget's style sheet only when it differs: setting it re-polishes the widget.
void setStyleSheet(QWidget *widget, const QString &styleSheet);
} // namespace checkout_rows

} // namespace norvale
