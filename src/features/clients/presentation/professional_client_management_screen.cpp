#include "features/clients/presentation/professional_client_management_screen.h"

namespace norvale {

ProfessionalClientManagementScreen::ProfessionalClientManagementScreen(QWidget *parent) : PlaceholderScreen(kTitle, parent)
{
    setObjectName(QStringLiteral("ProfessionalClientManagementScreen"));
}

} // namespace norvale
