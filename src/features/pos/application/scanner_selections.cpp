#include "features/pos/application/scanner_selections.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

template<typename T>
Provider<PosSelection<T>> selection(const char *name, T start)
{
    return {name, [start](ProviderContainer &) { return std::make_shared<PosSelection<T>>(start); }};
}

} // namespace

QString toString(ScanMode mode)
{
    return mode == ScanMode::camera ? u"ScanMode.camera"_s : u"ScanMode.manual"_s;
}

const Provider<PosSelection<bool>> isScannerActiveProvider = selection("isScannerActiveProvider", false);
const Provider<PosSelection<ScanMode>> scanModeProvider = selection("scanModeProvider", ScanMode::manual);
const Provider<PosSelection<bool>> scannerBeepEnabledProvider = selection("scannerBeepEnabledProvider", true);
const Provider<PosSelection<double>> scannerBeepVolumeProvider = selection("scannerBeepVolumeProvider", 1.0);
const Provider<PosSelection<std::optional<QString>>> lastScannedBarcodeProvider =
    selection("lastScannedBarcodeProvider", std::optional<QString>());

} // namespace norvale
