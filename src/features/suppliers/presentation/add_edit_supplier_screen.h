#pragma once

#include "features/suppliers/domain/supplier.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace norvale {

class SupplierRepository;
class UnifiedTextField;

// Adds a supplier or edits one: name and phone checked on save, the phone stored in its canonical
// mobile form (else as typed, trimmed), a type or none. An edit writes only the supplier's own
// data, never its debt or payments. It closes at most once: after a save with its result, or by
// its back button with none.
class AddEditSupplierScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNoType = QStringLiteral("غير محدد");
    static inline const QString kNoShop = QStringLiteral("خطأ: لم يتم العثور على معرف المتجر");
    static inline const QString kAdded = QStringLiteral("✅ انضاف المورد");
    static inline const QString kUpdated = QStringLiteral("✅ انحدّث المورد");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    struct Services {
        std::shared_ptr<SupplierRepository> suppliers;
        std::function<std::optional<QString>()> currentShopId;
    };

    AddEditSupplierScreen(Services services, std::optional<Supplier> supplier, QWidget *parent = nullptr);
    ~AddEditSupplierScreen() override;

    bool _isEditing() const { return m_supplier.has_value(); }
    bool isSaving() const { return m_saving; }
    bool isClosed() const { return m_closed; }
    QString lastMessage() const { return m_lastMessage; }

    UnifiedTextField *nameField() const { return m_name; }
    UnifiedTextField *contactField() const { return m_contact; }
    UnifiedTextField *phoneField() const { return m_phone; }
    UnifiedTextField *emailField() const { return m_email; }
    UnifiedTextField *addressField() const { return m_address; }
    UnifiedTextField *notesField() const { return m_notes; }
    QComboBox *typeBox() const { return m_type; }
    QPushButton *saveButton() const { return m_save; }

    void save();
    void goBack();

Q_SIGNALS:
    // The one close after a save: the new record after an add (with its id), or the edited one.
    void supplierSaved(const Supplier &supplier, bool edited);
    // The one close, after a save or by the back button.
    void closeRequested();

private:
    void setSaving(bool on);
    void showMessage(const QString &message, bool error);
    void finishWith(std::optional<Supplier> saved, bool edited);

    Services m_services;
    std::optional<Supplier> m_supplier;
    UnifiedTextField *m_name = nullptr;
    UnifiedTextField *m_contact = nullptr;
    UnifiedTextField *m_phone = nullptr;
    UnifiedTextField *m_email = nullptr;
    UnifiedTextField *m_address = nullptr;
    UnifiedTextField *m_notes = nullptr;
    QComboBox *m_type = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_back = nullptr;
    bool m_saving = false;
    bool m_closed = false;
    QString m_lastMessage;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
