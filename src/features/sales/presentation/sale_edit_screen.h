#pragma once

#include "core/presentation/app_routes.h"
#include "features/sales/domain/sale.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

// The working copy of a sale's lines for an edit request: quantities up and down, and the new
// total it would have, in dinars. Nothing here is stored: saving hands the copy to the edit
// dialog, whose service refuses it. Only the shop's owner and its managers get the page; anyone
// else, and everyone while the employee record loads or after it failed, gets the denial.
class SaleEditScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تعديل الفاتورة");
    static inline const QString kDenied =
        QStringLiteral("غير مصرح لك بتعديل الفواتير. هذا القسم متاح للمدير وصاحب العمل فقط.");

    SaleEditScreen(AppAccess access, Sale sale, QWidget *parent = nullptr);

    const QList<CartItem> &editableItems() const { return _editableItems; }
    const Sale &modifiedSale() const { return _modifiedSale; }
    bool isDenied() const;
    QString totalText() const;
    QToolButton *saveButton() const { return m_save; }
    QPushButton *denialBackButton() const { return m_denialBack; }
    // The minus and plus buttons of a line.
    QToolButton *minusButton(int line) const;
    QToolButton *plusButton(int line) const;

    void _updateItemQuantity(int index, double quantity);
    void _recalculateTotals();

    // The line's worth in dinars: its own currency's total, a dollar line at the sale's stored
    // rate; none for a dollar line of a sale without a rate.
    static std::optional<double> lineInDinars(const CartItem &line, const Sale &sale);
    // The title of a line: its full name, and for a bundle up to three of its components.
    static QString lineTitle(const CartItem &line);

Q_SIGNALS:
    // Save: the working copy, changed or not.
    void saved(const Sale &modifiedSale);
    // "رجوع" of the denial.
    void backRequested();

private:
    void applyGate();
    void rebuildLines();

    AppAccess m_access;
    Sale m_sale;
    QList<CartItem> _editableItems;
    Sale _modifiedSale;
    QStackedWidget *m_pages = nullptr;
    QToolButton *m_save = nullptr;
    QPushButton *m_denialBack = nullptr;
    QVBoxLayout *m_lines = nullptr;
    QLabel *m_total = nullptr;
    QList<QToolButton *> m_minus;
    QList<QToolButton *> m_plus;
};

} // namespace norvale
