#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// Where an installment plan stands. Stored by its name ("active", "overdue", ...).
enum class InstallmentStatus { active, overdue, completed, cancelled, defaulted };

QString installmentStatusName(InstallmentStatus status);
// The status whose stored text equals `text` exactly; any other text (capitals included) is
// active, so a plan of unknown state stays in the lists of running plans.
InstallmentStatus installmentStatusFromString(QStringView text);
// The label of the installment screens.
QString installmentStatusLabel(InstallmentStatus status);
// The colour of the status chip and the card tint, 0xAARRGGBB from the Material palette.
quint32 installmentStatusColor(InstallmentStatus status);

} // namespace norvale
