#pragma once

#include "features/brands/domain/brand.h"
#include "features/brands/presentation/brand_management_screen.h"

#include "shared/widgets/kit_dialog.h"


#include <optional>

class QPushButton;

namespace norvale {

class SmartImageWidget;
class UnifiedTextField;

// Adds a brand, or edits one: its name, description and logo address, with a preview of the logo
// while an address is typed. The form is checked only when saving; a save that fails keeps the
// dialog open with the red message, one that succeeds closes it (accepted).
class BrandFormDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kAddTitle = QStringLiteral("إضافة علامة تجارية جديدة");
    static inline const QString kEditTitle = QStringLiteral("تعديل علامة تجارية");
    static inline const QString kNameRequired = QStringLiteral("اكتب اسم الماركة");
    static constexpr int kPreviewSide = 72;

    // Adding without a brand, editing with one.
    BrandFormDialog(const BrandScreenServices &services, std::optional<Brand> editing, QWidget *parent = nullptr);
    ~BrandFormDialog() override;

    bool isEditing() const { return m_editing.has_value(); }
    UnifiedTextField *nameField() const { return m_name; }
    UnifiedTextField *descriptionField() const { return m_description; }
    UnifiedTextField *logoField() const { return m_logo; }
    // Null while no logo address is typed.
    SmartImageWidget *logoPreview() const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The save button's run.
    void save();

private:
    void updatePreview();

    BrandScreenServices m_services;
    std::optional<Brand> m_editing;
    UnifiedTextField *m_name = nullptr;
    UnifiedTextField *m_description = nullptr;
    UnifiedTextField *m_logo = nullptr;
    QWidget *m_previewRow = nullptr;
    SmartImageWidget *m_preview = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace norvale
