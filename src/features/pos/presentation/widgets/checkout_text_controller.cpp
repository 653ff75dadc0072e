/*
 * Holds one text; setting an equal value returns early, so two-way bindings settle.
 */
#include "features/pos/presentation/widgets/checkout_text_controller.h"

namespace norvale {

void CheckoutTextController::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Stored before the signal, so slots calling text() read the new value.
    m_text = text;
    Q_EMIT textChanged(m_text);
}

} // namespace norvale
