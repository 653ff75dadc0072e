#pragma once

#include "core/presentation/placeholder_screen.h"

namespace norvale {

// The suppliers screen, pushed without arguments. Until it is built it is the shell's "قريباً"
// page under its title.
class SupplierListScreen final : public PlaceholderScreen {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("الموردين");
    explicit SupplierListScreen(QWidget *parent = nullptr);
};

} // namespace norvale
