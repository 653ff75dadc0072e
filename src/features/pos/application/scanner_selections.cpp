/*
 * Defines the scanner's shared settings as selection holders with their starting values, and gives
 * the scan modes their text names.
 */
#include "features/pos/application/scanner_selections.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString toString(ScanMode mode)
{
    return mode == ScanMode::camera ? u"ScanMode.camera"_s : u"ScanMode.manual"_s;
}

const Provider<PosSelection<bool>> isScannerActiveProvider = posSelectionProvider("isScannerActiveProvider", false);
const Provider<PosSelection<ScanMode>> scanModeProvider = posSelectionProvider("scanModeProvider", ScanMode::manual);
const Provider<PosSelection<bool>> scannerBeepEnabledProvider = posSelectionProvider("scannerBeepEnabledProvider", true);
const Provider<PosSelection<double>> scannerBeepVolumeProvider = posSelectionProvider("scannerBeepVolumeProvider", 1.0);
// A holder signals only when its value differs, so setting the same code twice in a row is
// announced once unless it is cleared in between.
const Provider<PosSelection<std::optional<QString>>> lastScannedBarcodeProvider =
    posSelectionProvider("lastScannedBarcodeProvider", std::optional<QString>());

} // namespace norvale
