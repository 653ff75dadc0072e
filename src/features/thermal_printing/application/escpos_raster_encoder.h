#pragma once

#include <QByteArray>
#include <QImage>

namespace norvale {

// Turns a receipt image into an ESC/POS printer's bytes: initialise (ESC @), the image as raster
// bit images (GS v 0) in bands, a feed (ESC d) and a cut (GS V). Text reaches the printer only as
// pixels the page view drew, so Arabic is shaped and right to left whatever code pages the
// printer knows.
class EscPosRasterEncoder {
public:
    // The most image bytes one GS v 0 command carries: the small receive buffers of cheap printers
    // overflow (and print garbage or stall) on one command holding a whole receipt.
    static constexpr int kMaxBandBytes = 2048;
    // Lines fed after the image, so its last rows clear the cutter.
    static constexpr int kFeedLines = 4;
    // A pixel darker than this (0 black, 255 white) prints.
    static constexpr int kInkThreshold = 160;
    // The cash drawer's kick pulse, in units of 2 ms: 50 ms on, 500 ms off (the common drawers'
    // solenoid wants at least 50 ms).
    static constexpr int kDrawerPulseOn = 25;
    static constexpr int kDrawerPulseOff = 250;

    // The whole job for an image laid out for a line of `dotsPerLine` dots (rounded up to whole
    // bytes). Transparency is white paper; a wider image is scaled down to the line, a narrower
    // one centred on it. A pixel prints when it is darker than the threshold: never a dither, so
    // letters keep sharp edges instead of a speckled fringe. An empty image gives a job without
    // raster, only the feed and the cut. With `openCashDrawer`, the drawer wired to the printer's
    // port is kicked (ESC p) right after the initialisation.
    static QByteArray encode(const QImage &image, int dotsPerLine, bool openCashDrawer = false);

    // Rows per band for a line of that many bytes.
    static int bandRows(int bytesPerRow);
};

} // namespace norvale
