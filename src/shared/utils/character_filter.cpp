/*
 * Builds one negated pattern at construction and deletes its matches from the text.
 */
#include "shared/utils/character_filter.h"

using namespace Qt::StringLiterals;

namespace norvale {

// The class goes into the pattern unescaped, so a caller must escape characters that are special
// inside brackets, such as ].
CharacterFilter::CharacterFilter(const QString &allowedClass, QObject *parent)
    : QValidator(parent), m_notAllowed(u"[^"_s + allowedClass + u"]"_s)
{
}

QString CharacterFilter::filtered(const QString &text) const
{
    QString kept = text;
    kept.remove(m_notAllowed);
    return kept;
}

QValidator::State CharacterFilter::validate(QString &input, int &pos) const
{
    const QString kept = filtered(input);
    if (kept != input) {
        // The cursor moves back by the characters removed before it.
        pos = static_cast<int>(filtered(input.left(pos)).size());
        // Replaced only after the cursor is worked out from the unfiltered text: "1a2b" with the
        // cursor at 3 becomes "12" with it at 2.
        input = kept;
    }
    return Acceptable;
}

} // namespace norvale
