#pragma once

#include "core/presentation/placeholder_screen.h"

namespace norvale {

// The client management screen, pushed without arguments. Until it is built it is the shell's
// "قريباً" page under its title.
class ProfessionalClientManagementScreen final : public PlaceholderScreen {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة الزبائن");
    explicit ProfessionalClientManagementScreen(QWidget *parent = nullptr);
};

} // namespace norvale
