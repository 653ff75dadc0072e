#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace norvale::white_space {

// White space as a JavaScript "\s" means it: the ASCII controls tab to carriage return, the blank,
// the no-break spaces and the other Unicode space separators, the line and paragraph separators,
// and the byte-order mark. QRegularExpression's own "\s" covers ASCII alone, and its Unicode
// option would widen "\w" too, so the set is spelled out.
inline constexpr char16_t kClass[] =
    u"[\t\n\v\f\r \u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]";

// One or more white-space characters.
const QRegularExpression &runs();

// The text without white space at either end.
QString trim(QStringView text);
// The trimmed text with every inner run of white space turned into one blank.
QString fold(QStringView text);

} // namespace norvale::white_space
