#pragma once

#include "core/data/list_delta_stream.h"
#include "features/suppliers/domain/supplier.h"
#include "features/suppliers/presentation/add_edit_supplier_screen.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace norvale {

// Picks one supplier of the current shop (a manager sees the shop's suppliers, not those of his
// own account), narrowed by name; "إضافة مورد جديد" opens the supplier form and a supplier saved
// there is picked at once.
class SelectSupplierScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("اختيار مورد");
    static inline const QString kNoPhone = QStringLiteral("بدون رقم هاتف");
    static inline const QString kEmpty = QStringLiteral("ما في موردين — ضغط على زر الإضافة للبدء");
    static inline const QString kNoMatch = QStringLiteral("ما في موردين مطابقين للبحث");
    static inline const QString kAdd = QStringLiteral("إضافة مورد جديد");

    // The form's services serve the picker too: the same repository and current shop.
    using Services = AddEditSupplierScreen::Services;

    explicit SelectSupplierScreen(Services services, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    QPushButton *addButton() const { return m_add; }
    // The empty text shown now, else empty.
    QString emptyText() const;
    // The suppliers shown now, in order.
    QList<Supplier> shownSuppliers() const { return m_shown; }
    // The supplier form while it is open.
    AddEditSupplierScreen *form() const { return m_form; }

    void pick(int row);
    void openNewSupplier();

Q_SIGNALS:
    void supplierSelected(const Supplier &supplier);
    void closeRequested();

private:
    void applyFilter();
    void choose(const Supplier &supplier);

    Services m_services;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_body = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_add = nullptr;
    QList<Supplier> m_all;
    QList<Supplier> m_shown;
    bool m_chosen = false;
    QPointer<AddEditSupplierScreen> m_form;
    std::shared_ptr<ListDeltaStream<Supplier>> m_stream;
    DeltaSubscription m_subscription;
};

} // namespace norvale
