/*
 * Keeps the stored name, the label and the colour of each serial status in one table. Lookups by
 * status go through rowOf, while reading stored text scans the same rows by name, so both
 * directions agree.
 */
#include "features/inventory/domain/serial_status.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

struct StatusRow {
    SerialStatus status;
    const char16_t *name;
    const char16_t *label;
    quint32 color;
};

// Green in stock, amber held, blue sold, purple returned, red defective, orange in repair.
constexpr StatusRow kStatuses[] = {
    {SerialStatus::inStock, u"inStock", u"في المخزون", 0xFF2E7D32},
    {SerialStatus::reserved, u"reserved", u"محجوز", 0xFFF9A825},
    {SerialStatus::sold, u"sold", u"مباع", 0xFF1565C0},
    {SerialStatus::returned, u"returned", u"مرتجع", 0xFF6A1B9A},
    {SerialStatus::defective, u"defective", u"معيب", 0xFFC62828},
    {SerialStatus::inRepair, u"inRepair", u"قيد الإصلاح", 0xFFEF6C00},
};

// A value without a row falls back to the first one. That row must stay inStock to match the
// fallback of serialStatusFromString.
const StatusRow &rowOf(SerialStatus status)
{
    for (const StatusRow &row : kStatuses) {
        if (row.status == status)
            return row;
    }
    return kStatuses[0];
}

} // namespace

QString serialStatusName(SerialStatus status)
{
    return QString::fromUtf16(rowOf(status).name);
}

// The names differ by more than letter case, so at most one row matches and the row order does not
// affect the result.
SerialStatus serialStatusFromString(QStringView text)
{
    for (const StatusRow &row : kStatuses) {
        if (text.compare(QStringView(row.name), Qt::CaseInsensitive) == 0)
            return row.status;
    }
    return SerialStatus::inStock;
}

QString serialStatusLabel(SerialStatus status)
{
    return QString::fromUtf16(rowOf(status).label);
}

quint32 serialStatusColor(SerialStatus status)
{
    return rowOf(status).color;
}

QString serialStatusText(SerialStatus status)
{
    return u"SerialStatus."_s + serialStatusName(status);
}

} // namespace norvale
