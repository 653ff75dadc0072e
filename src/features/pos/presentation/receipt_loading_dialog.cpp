/*
 * Shows a modal wait box with a spinner beside one text and no button. QDialog sends both Escape
 * and close() through reject(), which this class overrides to do nothing, so the code that opened
 * the box must end it with accept(), done() or by deleting it.
 */
#include "features/pos/presentation/receipt_loading_dialog.h"

#include "shared/widgets/loading_spinner.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {

ReceiptLoadingDialog::ReceiptLoadingDialog(const QString &text, QWidget *parent) : KitDialog(parent), m_text(text)
{
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowTitle(text);
    setClosable(false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(16);
    auto *spinner = new LoadingSpinner(this);
    spinner->setColor(PosPalette{}.ink(ColorScheme::light().secondary));
    auto *label = new QLabel(text, this);
    label->setStyleSheet(u"font-size: 15px; color: #333;"_s);
    row->addWidget(spinner);
    row->addWidget(label, 1);
}

} // namespace norvale
