#pragma once

#include "shared/widgets/kit_dialog.h"

class QLabel;
class QPushButton;

namespace norvale {

// Asks before a product is deleted: "ارجع" closes it, "امسح" closes it and answers yes.
class ProductDeleteDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("🗑️ تأكيد الحذف");

    explicit ProductDeleteDialog(const QString &message, QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_message;
    QPushButton *m_delete;
    QPushButton *m_cancel;
};

} // namespace norvale
