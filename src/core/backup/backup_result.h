#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// What a finished backup or restore amounted to.
struct BackupStats {
    qint64 totalDocuments = 0;
    qint64 totalImages = 0;
    qint64 totalSizeBytes = 0;
    Timestamp createdAt;

    // totalDocuments, totalImages, totalSizeBytes, totalSizeMB ("12.34"), createdAt (ISO text).
    QVariantMap toJson() const;
};

struct BackupResult {
    bool success = false;
    QString errorMessage;  // Arabic, on failure
    std::optional<BackupStats> stats;

    static BackupResult ok(BackupStats stats) { return {true, {}, stats}; }
    static BackupResult failure(QString message) { return {false, std::move(message), std::nullopt}; }
};

} // namespace norvale
