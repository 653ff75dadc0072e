#pragma once

#include "shared/widgets/kit_dialog.h"


namespace norvale {

// A spinner and what is being prepared. The person can't close it; its action does.
class ReceiptLoadingDialog : public KitDialog {
    Q_OBJECT
public:
    ReceiptLoadingDialog(const QString &text, QWidget *parent);

    QString text() const { return m_text; }
    void reject() override {}

private:
    QString m_text;
};

} // namespace norvale
