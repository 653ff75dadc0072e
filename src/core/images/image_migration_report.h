#pragma once

#include <QString>

namespace norvale {

// What a picture migration found and queued in a shop's cloud documents.
struct ImageMigrationReport {
    int products = 0;      // product picture uploads queued, one per picture
    int composites = 0;    // composite picture uploads queued, one per picture
    int logo = 0;          // 1 when the logo's upload was queued
    int missingFiles = 0;  // local references whose file is no longer on disk
    int orphans = 0;       // empty product and composite documents, plus ghost product parents

    QString toString() const;

    friend bool operator==(const ImageMigrationReport &, const ImageMigrationReport &) = default;
};

} // namespace norvale
