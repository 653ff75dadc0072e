/*
 * Translates bulk adjustment reasons to wire texts and back through one table that both directions
 * search, so a new reason needs a row in it.
 */
#include "features/inventory/domain/bulk_adjust_reason_code.h"

namespace norvale {

namespace {

struct ReasonName {
    BulkAdjustReasonCode code;
    const char16_t *name;
};

constexpr ReasonName kReasonNames[] = {
    {BulkAdjustReasonCode::purchase, u"purchase"},
    {BulkAdjustReasonCode::stockFound, u"stockFound"},
    {BulkAdjustReasonCode::correction, u"correction"},
    {BulkAdjustReasonCode::damage, u"damage"},
    {BulkAdjustReasonCode::returnFromCustomer, u"returnFromCustomer"},
    {BulkAdjustReasonCode::initialCount, u"initialCount"},
};

} // namespace

QString BulkAdjustReasonCodeX::wireName(BulkAdjustReasonCode code)
{
    for (const ReasonName &row : kReasonNames) {
        if (row.code == code)
            return QString::fromUtf16(row.name);
    }
    // Reached only by a code without a row; it is written as the first row, which must therefore
    // stay purchase.
    return QString::fromUtf16(kReasonNames[0].name);
}

std::optional<BulkAdjustReasonCode> BulkAdjustReasonCodeX::fromWire(const std::optional<QString> &text)
{
    // Absent and empty differ: an empty text goes on to the table, matches no row and gives none.
    if (!text)
        return BulkAdjustReasonCode::purchase;
    for (const ReasonName &row : kReasonNames) {
        if (*text == QStringView(row.name))
            return row.code;
    }
    return std::nullopt;
}

} // namespace norvale
