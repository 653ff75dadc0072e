#pragma once

#include "features/products/domain/product.h"
#include "features/suppliers/domain/supplier.h"

#include <QCoroTask>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QListWidget;

namespace norvale {

class FormBottomSheet;

// The sheet of units: the twelve usual ones as chips, the one the box held filled blue, and a
// field for any other unit. A chip, or "تأكيد" with a non-blank field, closes the sheet with
// that unit; dismissing it answers nothing.
class UnitSheet final : public QWidget {
    Q_OBJECT
public:
    UnitSheet(const QString &current, FormBottomSheet *sheet, QWidget *parent = nullptr);

    static const QStringList &units();
    static inline const QString kTitle = QStringLiteral("وحدة القياس");
    // The chip shown as the current unit; empty when none of the twelve is.
    QString highlighted() const { return m_highlighted; }

    // Opens the sheet over `context`'s window with the unit the box holds; answers the unit's
    // text, or nothing when the sheet is dismissed.
    static QCoro::Task<std::optional<QVariant>> pick(QWidget *context, const QString &current);

private:
    QString m_highlighted;
};

// The box a row's unit is chosen in: the unit, or "اختر" in grey when there is none. A press,
// only while enabled, opens the unit sheet; a unit chosen there is shown and reported.
class UnitPicker final : public QPushButton {
    Q_OBJECT
public:
    explicit UnitPicker(QString unit, QWidget *parent = nullptr);

    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);

Q_SIGNALS:
    void chosen(const QString &unit);

private:
    QCoro::Task<void> open();
    void show_();

    QString m_unit;
};

// A searchable list in a sheet of 70 % of the window: the supplier picker and the product
// picker. The search folds alif forms, case and marks (`_norm`); a blank search shows the whole
// list in its order. A tap closes the sheet with the entry's index in the given list.
class PickerList : public QWidget {
    Q_OBJECT
public:
    // The entries shown now, as their first lines.
    QStringList shownNames() const;
    // The second line of the entry of that name as shown, empty when it is not shown.
    QString detailOf(const QString &name) const;
    void setQuery(const QString &query);

protected:
    PickerList(FormBottomSheet *sheet, const QString &title, const QString &hint, const QString &empty,
               QList<std::pair<QString, QString>> entries, QWidget *parent);

private:
    void fill();

    QList<std::pair<QString, QString>> m_entries;
    QString m_query;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
};

class SupplierPickerSheet final : public PickerList {
    Q_OBJECT
public:
    SupplierPickerSheet(const QList<Supplier> &suppliers, FormBottomSheet *sheet, QWidget *parent = nullptr);
    // Answers the picked supplier, or nothing when the sheet is dismissed.
    static QCoro::Task<std::optional<QVariant>> pick(QWidget *context, const QList<Supplier> &suppliers);
};

class ProductPickerSheet final : public PickerList {
    Q_OBJECT
public:
    ProductPickerSheet(const QList<Product> &products, FormBottomSheet *sheet, QWidget *parent = nullptr);
    // Answers the picked product's index, or nothing when the sheet is dismissed.
    static QCoro::Task<std::optional<QVariant>> pick(QWidget *context, const QList<Product> &products);
};

} // namespace norvale
