#pragma once

#include "features/suppliers/domain/supplier.h"

#include "shared/widgets/kit_dialog.h"

#include <QString>

#include <memory>
#include <optional>

class QPushButton;

namespace norvale {

class LoadingSpinner;
class SupplierDirectory;
class UnifiedTextField;

// A new supplier on the spot: name (required), code, phone, e-mail, address and notes. "إنشاء"
// finds the shop's supplier with the same key or makes a new one, and the dialog closes accepted
// with it; "إلغاء" closes it with nothing.
class CreateSupplierDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kNameRequired = QStringLiteral("اكتب اسم المورد");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");

    CreateSupplierDialog(std::shared_ptr<SupplierDirectory> suppliers, QString shopId, const QString &initialName,
                         QWidget *parent = nullptr);

    // The supplier the dialog closed with; none while open and after a cancel.
    const std::optional<Supplier> &supplier() const { return m_supplier; }
    bool isSaving() const { return m_saving; }

    UnifiedTextField *nameField() const { return m_name; }
    UnifiedTextField *codeField() const { return m_code; }
    UnifiedTextField *phoneField() const { return m_phone; }
    UnifiedTextField *emailField() const { return m_email; }
    UnifiedTextField *addressField() const { return m_address; }
    UnifiedTextField *notesField() const { return m_notes; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void startCreation();
    void setSaving(bool saving);

    std::shared_ptr<SupplierDirectory> m_suppliers;
    QString m_shopId;
    UnifiedTextField *m_name = nullptr;
    UnifiedTextField *m_code = nullptr;
    UnifiedTextField *m_phone = nullptr;
    UnifiedTextField *m_email = nullptr;
    UnifiedTextField *m_address = nullptr;
    UnifiedTextField *m_notes = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_create = nullptr;
    LoadingSpinner *m_spinner = nullptr;
    bool m_saving = false;
    std::optional<Supplier> m_supplier;
};

} // namespace norvale
