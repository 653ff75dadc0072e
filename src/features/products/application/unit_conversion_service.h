#pragma once

#include "core/providers/provider_container.h"

#include <cmath>
#include <optional>

namespace norvale {

// Whether a factor between units of purchase and sale may be used to convert quantities.
class UnitConversionService {
public:
    // Present, finite and above 0.
    static bool isValidConversionFactor(std::optional<double> factor)
    {
        return factor && std::isfinite(*factor) && *factor > 0;
    }
};

extern const Provider<UnitConversionService> unitConversionServiceProvider;

} // namespace norvale
