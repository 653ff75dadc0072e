/*
 * Stores the new text before announcing it, so listeners of changed read the current value.
 */
#include "features/products/application/pos_search_query.h"

namespace norvale {

void PosSearchQuery::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

} // namespace norvale
