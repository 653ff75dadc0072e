#pragma once

#include <QString>

class QSettings;

namespace norvale {

// Which backend serves the cloud: the setting "cloud/backend", "embedded" (the default: the
// cloud played on this machine) or "firebase" (a Firebase project, see FirebaseSettings).
enum class CloudBackendChoice { Embedded, Firebase };

// Throws AppError for a value that names no backend: a typing error must not quietly put a
// shop on a cloud of its own.
CloudBackendChoice cloudBackendFromSettings(const QSettings &settings);

} // namespace norvale
