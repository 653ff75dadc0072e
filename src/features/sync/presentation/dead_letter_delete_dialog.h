#pragma once

#include "shared/widgets/kit_dialog.h"


class QPushButton;

namespace norvale {

// Asks before a failed transaction is deleted for good: "حذف" accepts, "ارجع" and every other way
// of closing it rejects.
class DeadLetterDeleteDialog : public KitDialog {
    Q_OBJECT
public:
    explicit DeadLetterDeleteDialog(QWidget *parent = nullptr);

    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *backButton() const { return m_back; }

private:
    QPushButton *m_delete;
    QPushButton *m_back;
};

} // namespace norvale
