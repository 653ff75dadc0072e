#pragma once

#include "features/barcode_printing/domain/barcode_print_item.h"

#include <QFont>
#include <QFrame>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace norvale {

// The tiles of the barcode printing screen. Each is built from its arguments alone and built
// again when they change.

// A panel's title line: a blue icon, the bold title and, at the far end, a pill with the count
// (left out at 0).
class PanelHeader : public QWidget {
    Q_OBJECT
public:
    PanelHeader(const QString &icon, const QString &title, int count, QWidget *parent = nullptr);
    // Null when the count is 0.
    QLabel *countPill() const { return m_pill; }

private:
    QLabel *m_pill = nullptr;
};

// One search result: the name, the code under it ("—" without one) and an add icon; a tap
// anywhere on the tile runs the action.
class ProductSearchTile : public QFrame {
    Q_OBJECT
public:
    ProductSearchTile(const Product &product, const QFont &textStyle, std::function<void()> onTap,
                      QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// One step button of the count editor: 24 by 28, rounded on its outer side only.
class QBtn : public QToolButton {
    Q_OBJECT
public:
    QBtn(const QString &icon, std::function<void()> onTap, bool isDecrement, QWidget *parent = nullptr);
};

// The count editor of an entry: minus, the count (taken only when submitted with Enter) and plus.
class QuantityControl : public QFrame {
    Q_OBJECT
public:
    // A submitted text that is not a whole number counts as 1; 0 or below is ignored and stays
    // visible until the quantity next changes.
    QuantityControl(int quantity, std::function<void()> onDecrement, std::function<void()> onIncrement,
                    std::function<void(int)> onSubmitted, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QBtn *decrementButton() const { return m_decrement; }
    QBtn *incrementButton() const { return m_increment; }

private:
    QLineEdit *m_field = nullptr;
    QBtn *m_decrement = nullptr;
    QBtn *m_increment = nullptr;
};

// One print-list entry: name and code, its count editor and a red close icon that removes it.
class PrintItemTile : public QFrame {
    Q_OBJECT
public:
    PrintItemTile(const BarcodePrintItem &item, const QFont &textStyle, std::function<void()> onDecrement,
                  std::function<void()> onIncrement, std::function<void(int)> onSubmitted,
                  std::function<void()> onRemove, QWidget *parent = nullptr);
    QuantityControl *quantityControl() const { return m_quantity; }
    QToolButton *removeButton() const { return m_remove; }

private:
    QuantityControl *m_quantity = nullptr;
    QToolButton *m_remove = nullptr;
};

// The screen's title bar: a QR-code icon and "طباعة الباركود"; the row holds whatever the screen
// adds after the title.
QFrame *barcodePrintingTitleBar(QWidget *parent, QHBoxLayout **row = nullptr);

// The whole number in a typed count, with Arabic-Indic digits read as Latin ones; 1 when the text
// is not a whole number.
int parseLabelCount(const QString &text);

} // namespace norvale
