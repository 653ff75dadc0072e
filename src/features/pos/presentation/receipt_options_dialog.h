#pragma once

#include "features/pos/presentation/receipt_option_button.h"

#include "shared/widgets/kit_dialog.h"


#include <functional>

namespace norvale {

// The receipt's choices for a sale outside the checkout: see it, print it on the roll or on A4,
// save it as a PDF where the cashier chooses, share it, or cancel.
// With a printer settings action it also offers the way to the till's printer settings.
class ReceiptOptionsDialog : public KitDialog {
    Q_OBJECT
public:
    ReceiptOptionsDialog(std::function<void()> openPrinterSettings, QWidget *parent);

    ReceiptChoice choice() const { return m_choice; }

private:
    ReceiptChoice m_choice = ReceiptChoice::none;
};

} // namespace norvale
