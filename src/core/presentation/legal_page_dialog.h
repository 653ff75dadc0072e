#pragma once

#include "core/presentation/app_routes.h"

class QWidget;

namespace norvale {

class KitDialog;

// The full text of the privacy policy (privacy true) or the terms of use, in a window above
// whatever is on screen, for the acceptance screen, which stands in front of the router's pages.
// Closing it returns to what was there.
void showLegalPageDialog(const AppPages &pages, bool privacy, QWidget *over);

// The same window, built and not yet shown: the caller owns it.
KitDialog *legalPageDialog(const AppPages &pages, bool privacy, QWidget *over);

} // namespace norvale
