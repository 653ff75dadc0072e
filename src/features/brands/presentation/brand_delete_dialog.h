#pragma once

#include "features/brands/domain/brand.h"

#include "shared/widgets/kit_dialog.h"


class QLabel;
class QPushButton;

namespace norvale {

// Asks before a brand is deleted. "امسح" emits deleteRequested and leaves closing to the caller,
// which closes the dialog once the delete has ended, whatever its outcome; "ارجع" closes it.
class BrandDeleteDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("🗑️ تأكيد الحذف");

    explicit BrandDeleteDialog(const Brand &brand, QWidget *parent = nullptr);

    const Brand &brand() const { return m_brand; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void deleteRequested();

private:
    Brand m_brand;
    QLabel *m_message;
    QPushButton *m_delete;
    QPushButton *m_cancel;
};

} // namespace norvale
