#pragma once

#include "core/providers/provider_container.h"
#include "core/shell/url_opener.h"

namespace norvale {

// The system's browser (QDesktopServices); tests put a recording opener in its place.
extern const Provider<UrlOpener> urlOpenerProvider;

} // namespace norvale
