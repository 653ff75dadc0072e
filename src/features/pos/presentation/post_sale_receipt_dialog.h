#pragma once

#include "features/pos/presentation/receipt_option_button.h"

#include "shared/widgets/kit_dialog.h"


#include <optional>

namespace norvale {

// Right after a sale: the total, the client, and whether to see, print or share the receipt.
// At most 380 wide; a press outside it closes it without a choice.
class PostSaleReceiptDialog : public KitDialog {
    Q_OBJECT
public:
    PostSaleReceiptDialog(const QString &totalText, const std::optional<QString> &clientName, QWidget *parent);

    ReceiptChoice choice() const { return m_choice; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void choose(ReceiptChoice choice);

    ReceiptChoice m_choice = ReceiptChoice::none;
};

} // namespace norvale
