#pragma once

#include "core/base/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPageLayout>

#include <chrono>
#include <memory>
#include <vector>

class QWidget;

namespace norvale {

// Turns views into a PDF document, one page per view, without showing them: each view is laid out
// off-screen in a right-to-left Arabic frame as wide as the page, rendered into an image at the
// pixel ratio, and placed on its page without margins, scaled to fit and centred. Pages are
// images, so the document carries no text layer.
class WidgetCaptureService {
public:
    // How long a laid-out view is left to settle (pictures arriving, layouts finishing) before
    // it is captured.
    static constexpr std::chrono::milliseconds kSettle{600};
    // The tallest frame a view is laid out in.
    static constexpr int kFrameHeight = 3000;

    explicit WidgetCaptureService(Clock &clock = Clock::system(), std::chrono::milliseconds settle = kSettle);

    // The views are taken and deleted once captured. An empty list is refused with
    // std::invalid_argument; a failure of any page reaches the caller. With `dynamicHeight`, each
    // page is as wide as the format and as tall as its image.
    QCoro::Task<QByteArray> captureToPdf(QPageLayout pageFormat, std::vector<std::unique_ptr<QWidget>> pages,
                                         double pixelRatio, bool dynamicHeight = false);

    // One view laid out at `width` logical pixels (its height follows its content, at most the
    // frame's) and rendered at the pixel ratio, with no wait.
    static QImage renderOffscreen(QWidget &view, int width, double pixelRatio);
    // The document of the images, one page each, as captureToPdf writes it.
    static QByteArray writePdf(const QList<QImage> &images, const QPageLayout &pageFormat, double pixelRatio,
                               bool dynamicHeight);

private:
    static void layOutOffscreen(QWidget &view, int width);
    static QImage capture(QWidget &view, double pixelRatio);

    Clock &m_clock;
    std::chrono::milliseconds m_settle;
};

} // namespace norvale
