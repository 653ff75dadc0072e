#pragma once

#include <QString>

namespace norvale {

// Window classes by logical width; every size of the interface scales by the class of the window
// it is shown in.
enum class ScreenType { mobile, tablet, desktop, largeDesktop };

// "mobile", "tablet", "desktop", "largeDesktop": for file names and log lines.
QString screenTypeName(ScreenType type);

} // namespace norvale
