#include "features/suppliers/presentation/supplier_list_screen.h"

namespace norvale {

SupplierListScreen::SupplierListScreen(QWidget *parent) : PlaceholderScreen(kTitle, parent)
{
    setObjectName(QStringLiteral("SupplierListScreen"));
}

} // namespace norvale
