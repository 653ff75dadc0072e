#pragma once

#include <QString>

#include <optional>

namespace norvale {

// One returned line: how many units of a product (and variant) go back to its layers.
struct CostLayerReturnItem {
    QString productId;
    int quantity = 0;
    std::optional<QString> variantId;
};

// What giving a sale's (or an online order's) layers back did.
struct CostLayerRestoration {
    enum class Outcome {
        restored,
        // The sale's consumed-layer rows are not on this machine and the cloud can't be asked:
        // nothing was given back, and the caller decides to refuse or to try again online.
        rowsNotAvailableHere,
    };

    Outcome outcome = Outcome::restored;
    // The cost of the goods given back, in dinars, at the cost each row recorded.
    double returnedCost = 0;

    bool rowsAvailable() const { return outcome == Outcome::restored; }
};

} // namespace norvale
