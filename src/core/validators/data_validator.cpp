#include "core/validators/data_validator.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace norvale {

const QRegularExpression &DataValidator::_uuidRegex()
{
    // \A and \z, not ^ and $: "$" would also accept a text that ends in a line break.
    static const QRegularExpression regex(
        u"\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"_s,
        QRegularExpression::CaseInsensitiveOption);
    return regex;
}

bool DataValidator::isUuidFormat(const std::optional<QString> &text)
{
    // Every listing asks this of every id: texts of another length are answered without the regex.
    if (!text || text->size() != 36)
        return false;
    return _uuidRegex().match(*text).hasMatch();
}

} // namespace norvale
