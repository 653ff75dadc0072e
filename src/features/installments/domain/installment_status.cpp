/*
 * Keeps the stored name, the Arabic label and the colour of each installment status in one table
 * and answers lookups by scanning it. Name, label and colour are found through rowOf(); reading a
 * stored name walks the same table the other way, so what installmentStatusName() writes reads
 * back as the same status.
 */
#include "features/installments/domain/installment_status.h"

namespace norvale {

namespace {

struct StatusRow {
    InstallmentStatus status;
    const char16_t *name;
    const char16_t *label;
    quint32 color;
};

// Blue running, orange late, green done, grey cancelled, red defaulted.
constexpr StatusRow kStatuses[] = {
    {InstallmentStatus::active, u"active", u"نشط", 0xFF1E88E5},
    {InstallmentStatus::overdue, u"overdue", u"متأخر", 0xFFFB8C00},
    {InstallmentStatus::completed, u"completed", u"مكتمل", 0xFF43A047},
    {InstallmentStatus::cancelled, u"cancelled", u"ملغي", 0xFF757575},
    {InstallmentStatus::defaulted, u"defaulted", u"متعثر", 0xFFE53935},
};

const StatusRow &rowOf(InstallmentStatus status)
{
    for (const StatusRow &row : kStatuses) {
        if (row.status == status)
            return row;
    }
    // Reached only by a value outside the enum, such as a bad cast; it then passes for active.
    return kStatuses[0];
}

} // namespace

QString installmentStatusName(InstallmentStatus status)
{
    return QString::fromUtf16(rowOf(status).name);
}

InstallmentStatus installmentStatusFromString(QStringView text)
{
    for (const StatusRow &row : kStatuses) {
        if (text == QStringView(row.name))
            return row.status;
    }
    return InstallmentStatus::active;
}

QString installmentStatusLabel(InstallmentStatus status)
{
    return QString::fromUtf16(rowOf(status).label);
}

quint32 installmentStatusColor(InstallmentStatus status)
{
    return rowOf(status).color;
}

} // namespace norvale
