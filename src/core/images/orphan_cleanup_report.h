#pragma once

#include <QString>

namespace norvale {

// What a clean-up of empty and ghost catalogue documents deleted.
struct OrphanCleanupReport {
    int products = 0;    // product documents deleted
    int composites = 0;  // composite documents deleted
    int subdocs = 0;     // documents of the products' subcollections deleted
    int errors = 0;      // failed deletions and failed listings

    QString toString() const;

    friend bool operator==(const OrphanCleanupReport &, const OrphanCleanupReport &) = default;
};

} // namespace norvale
