#pragma once

#include "core/providers/provider_container.h"
#include "features/pos/application/pos_selections.h"

#include <QString>

#include <optional>

namespace norvale {

// How the live scanner takes codes: from the camera's picture or typed into its own field.
enum class ScanMode { camera = 0, manual = 1 };

// "ScanMode.camera".
QString toString(ScanMode mode);

// The live scanner's switches. They live for the whole run, so a scanner opened again shows what
// the last one left; only the two sound settings are also kept in the preferences store.
// Switched on: codes are taken only while true. Starts off.
extern const Provider<PosSelection<bool>> isScannerActiveProvider;
// Starts in manual entry.
extern const Provider<PosSelection<ScanMode>> scanModeProvider;
// The scan sound setting; starts on.
extern const Provider<PosSelection<bool>> scannerBeepEnabledProvider;
// The scan sound's volume, 0 to 1; starts at 1.
extern const Provider<PosSelection<double>> scannerBeepVolumeProvider;
// The code shown as the last scan; none at start.
extern const Provider<PosSelection<std::optional<QString>>> lastScannedBarcodeProvider;

// The preferences keys of the two sound settings.
inline const QString kScannerBeepEnabledKey = QStringLiteral("scanner_beep_enabled");
inline const QString kScannerBeepVolumeKey = QStringLiteral("scanner_beep_volume");

} // namespace norvale
