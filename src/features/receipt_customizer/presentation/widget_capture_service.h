#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPageLayout>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace norvale {

// Turns views into a PDF document, one page per view, without showing them: each view is laid out
// off-screen in a right-to-left Arabic frame as wide as the page, rendered into an image at the
// pixel ratio, encoded as PNG and placed alone on its page without margins, scaled to fit and
// centred; or, asked for text, drawn onto the page itself so the words stay words.
//
// Rendering is synchronous: a view built with everything it shows (its pictures loaded before it
// was made) is complete once laid out, so nothing waits between layout and capture.
class WidgetCaptureService {
public:
    // One view's picture: the PNG bytes and the picture's size in device pixels.
    struct Captured {
        QByteArray png;
        int width = 0;
        int height = 0;
    };
    // Encodes a picture; an empty answer is a failed encoding.
    using PngEncoder = std::function<QByteArray(const QImage &)>;

    // What a PDF page holds: a picture of its view, or the view drawn with its text as text.
    enum class PdfContent { pictures, text };

    // The tallest frame a view is laid out in; what lies below is cut off.
    static constexpr int kFrameHeight = 3000;

    WidgetCaptureService();
    explicit WidgetCaptureService(PngEncoder encoder);

    // The views are taken and each is deleted once captured; on a failure the rest are deleted
    // too, so no off-screen view outlives the call. An empty list is refused with
    // std::invalid_argument; a failure of any page reaches the caller and no partial document is
    // given. With `dynamicHeight`, each page is as wide as the format and as tall as its picture
    // at the pixel ratio.
    // With PdfContent::text, each view is drawn onto its page instead of as a picture of it: the
    // same page, with its words as text (searchable, read aloud); the pixel ratio is then unused.
    QCoro::Task<QByteArray> captureToPdf(QPageLayout pageFormat, std::vector<std::unique_ptr<QWidget>> pages,
                                         double pixelRatio, bool dynamicHeight = false,
                                         PdfContent content = PdfContent::pictures);

    // One view laid out off-screen at `width` logical pixels (its height follows its content, at
    // most the frame's), rendered at the pixel ratio and encoded. The view is hidden again
    // whatever happens; an encoding that gives nothing fails with std::logic_error.
    Captured _captureRaw(QWidget &view, int width, double pixelRatio) const;

    // The same picture before encoding; a view that is no page of a document (the thermal roll)
    // may be laid out taller than a page's frame.
    static QImage renderOffscreen(QWidget &view, int width, double pixelRatio, int maxHeight = kFrameHeight);
    // The document of the captured pictures, one page each, as captureToPdf writes it.
    static QByteArray writePdf(const QList<Captured> &pictures, const QPageLayout &pageFormat, double pixelRatio,
                               bool dynamicHeight);
    // The picture as an 8-bit RGB PNG made for speed (unfiltered rows, the fastest deflate
    // level); empty for a null picture.
    static QByteArray encodePng(const QImage &image);

private:
    static void layOutOffscreen(QWidget &view, int width, int maxHeight = kFrameHeight);
    static QImage capture(QWidget &view, double pixelRatio);

    PngEncoder m_encoder;
};

} // namespace norvale
