/*
 * Turns plain coloured widgets into PDF documents and pictures through WidgetCaptureService and
 * checks what comes out. Views are built parentless and moved into captureToPdf; the returned
 * coroutine is driven to its end on a fake clock, and the bytes are opened again with QPdfDocument
 * to check page count, size and colour. Failures are expected as exceptions at the caller, with
 * the given views already destroyed. The last two tests skip the document and look at the picture
 * of a single view.
 */
#include "features/receipt_customizer/presentation/widget_capture_service.h"

#include "support/drive.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPdfDocument>
#include <QBuffer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The margins are 20 mm on each side: 56.6929 / 72 * 25.4 = 20.
QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(56.6929, 56.6929, 56.6929, 56.6929),
                       QPageLayout::Point);
}

// A view `height` logical pixels tall, filled with one colour.
std::unique_ptr<QWidget> block(int height, QColor colour)
{
    // The label is the only item of a layout without margins, so the view's natural height is
    // exactly the height asked for. Layout and label are children of the view and are deleted with
    // it.
    auto view = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(view.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *fill = new QLabel(view.get());
    fill->setFixedHeight(height);
    // A label doesn't paint its Window colour unless it fills its own background; without this the
    // palette set below would not show.
    fill->setAutoFillBackground(true);
    QPalette palette = fill->palette();
    palette.setColor(QPalette::Window, colour);
    fill->setPalette(palette);
    column->addWidget(fill);
    return view;
}

// Keeps the bytes, the device over them and the document together for as long as pages are read.
// The order of the members matters: the buffer points at data and the document reads from the
// buffer, so each is built after what it uses and destroyed before it.
struct ReadBack {
    explicit ReadBack(const QByteArray &bytes) : data(bytes), buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
    QByteArray data;
    QBuffer buffer;
    QPdfDocument document;
};

TEST(WidgetCaptureServiceTest, RefusesAnEmptyListWithItsMessage)
{
    FakeClock clock;
    WidgetCaptureService service;
    // The call and the driving are both inside the try, so the refusal may come at once or when
    // the task is awaited. An exception of another type leaves the test body and fails it.
    try {
        test::drive(service.captureToPdf(a4(), {}, 2.5), clock);
        FAIL() << "an empty list was accepted";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "captureToPdf: pages list cannot be empty");
    }
}

TEST(WidgetCaptureServiceTest, GivesOnePageOfTheFormatPerViewInOrder)
{
    FakeClock clock;
    WidgetCaptureService service;
    std::vector<std::unique_ptr<QWidget>> pages;
    pages.push_back(block(400, Qt::red));
    pages.push_back(block(800, Qt::blue));
    pages.push_back(block(200, Qt::green));
    const QByteArray pdf = test::drive(service.captureToPdf(a4(), std::move(pages), 2.5), clock);

    ReadBack back(pdf);
    ASSERT_EQ(back.document.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(back.document.pageCount(), 3);
    // Three different colours, so that a page out of order is told from one in its place.
    const QColor expected[] = {Qt::red, Qt::blue, Qt::green};
    for (int i = 0; i < 3; ++i) {
        // Sizes are in points: A4 is 210 by 297 mm, and 210 / 25.4 * 72 = 595.3.
        const QSizeF size = back.document.pagePointSize(i);
        EXPECT_NEAR(size.width(), 595.3, 1.0) << i;
        EXPECT_NEAR(size.height(), 841.9, 1.0) << i;
        // The view's colour sits in the middle of its page (centred, scaled to fit).
        const QImage page = back.document.render(i, QSize(119, 168));
        const QColor middle = page.pixelColor(page.width() / 2, page.height() / 2);
        // The summed channel difference leaves room for scaling and compression, yet a swapped
        // page is far outside it: red against blue differs by 255 + 255 = 510.
        EXPECT_LT(std::abs(middle.red() - expected[i].red()) + std::abs(middle.green() - expected[i].green()) +
                      std::abs(middle.blue() - expected[i].blue()),
                  60)
            << i << " " << middle.name().toStdString();
    }
}

TEST(WidgetCaptureServiceTest, DynamicHeightMakesEachPageAsTallAsItsView)
{
    FakeClock clock;
    WidgetCaptureService service;
    std::vector<std::unique_ptr<QWidget>> pages;
    pages.push_back(block(300, Qt::red));
    pages.push_back(block(1200, Qt::blue));
    // With the last argument true, a logical pixel of height becomes a point of page height, so
    // 300 and 1200 come back as they are, while the width stays that of the A4 layout.
    const QByteArray pdf = test::drive(service.captureToPdf(a4(), std::move(pages), 2.0, true), clock);

    ReadBack back(pdf);
    ASSERT_EQ(back.document.pageCount(), 2);
    EXPECT_NEAR(back.document.pagePointSize(0).height(), 300, 1.0);
    EXPECT_NEAR(back.document.pagePointSize(1).height(), 1200, 1.0);
    EXPECT_NEAR(back.document.pagePointSize(1).width(), 595.3, 1.0);
}

TEST(WidgetCaptureServiceTest, CapturesWithoutWaitingForAnyEvent)
{
    WidgetCaptureService service;
    std::vector<std::unique_ptr<QWidget>> pages;
    pages.push_back(block(100, Qt::red));
    pages.push_back(block(100, Qt::blue));
    // A laid-out view is complete: the document is there before the event loop runs once.
    QCoro::Task<QByteArray> task = service.captureToPdf(a4(), std::move(pages), 1.0);
    // Checked before anything drives the task or runs the event loop. Driving it first would hide
    // a capture that had to wait.
    ASSERT_TRUE(task.isReady());
    FakeClock clock;
    EXPECT_EQ(ReadBack(test::drive(std::move(task), clock)).document.pageCount(), 2);
}

// A page view whose painting fails, as a broken page part would.
class ThrowingView : public QWidget {
public:
    // Gives the view an area to paint, though it has neither a layout nor a child.
    ThrowingView() { setMinimumHeight(50); }

protected:
    void paintEvent(QPaintEvent *) override { throw std::runtime_error("the page could not be painted"); }
};

// The views a capture was given, to see that none outlives it.
struct WatchedPages {
    std::vector<std::unique_ptr<QWidget>> pages;
    // A QPointer turns null when its widget is destroyed, so these still answer after ownership
    // has moved into the capture.
    QList<QPointer<QWidget>> watched;

    void add(std::unique_ptr<QWidget> view)
    {
        // The watch is taken before the next line moves the view away; afterwards view.get() would
        // be null.
        watched.append(QPointer<QWidget>(view.get()));
        pages.push_back(std::move(view));
    }
    bool anyLeft() const
    {
        return std::any_of(watched.begin(), watched.end(), [](const QPointer<QWidget> &w) { return !w.isNull(); });
    }
};

TEST(WidgetCaptureServiceTest, AFailedCaptureLeavesNoViewAndReachesTheCaller)
{
    struct Case {
        const char *name;
        WidgetCaptureService::PngEncoder encoder;  // none: the real one
        int failingPage;                            // the page whose painting throws; -1: none
        const char *message;
    };
    const Case cases[] = {
        {"painting throws on the second page", {}, 1, "the page could not be painted"},
        {"painting throws on the first page", {}, 0, "the page could not be painted"},
        {"the encoder gives nothing", [](const QImage &) { return QByteArray(); }, -1,
         "the page picture could not be encoded as PNG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted afresh for each case, since the application may already hold other windows. A
        // widget without a parent counts as top-level even while hidden, so a leaked view raises
        // the number.
        const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
        WidgetCaptureService service(c.encoder);
        WatchedPages views;
        for (int i = 0; i < 3; ++i)
            views.add(i == c.failingPage ? std::make_unique<ThrowingView>() : block(120, Qt::green));
        FakeClock clock;
        try {
            // Only the vector is moved out; the watching pointers stay behind in views for the
            // checks below.
            test::drive(service.captureToPdf(a4(), std::move(views.pages), 2.0), clock);
            // Doesn't return, unlike FAIL, so the leak checks and the remaining cases still run.
            ADD_FAILURE() << "the failed capture gave a document";
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_FALSE(views.anyLeft());
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    }
}

TEST(WidgetCaptureServiceTest, CaptureRawGivesThePngAtThePixelRatioAndHidesTheView)
{
    const std::unique_ptr<QWidget> view = block(200, Qt::blue);
    const WidgetCaptureService service;
    // The view is passed by reference and stays with the test. A width of 227 at ratio 4 gives 227
    // * 4 = 908 pixels, and the height of 200 gives 800.
    const WidgetCaptureService::Captured captured = service._captureRaw(*view, 227, 4.0);
    EXPECT_EQ(captured.width, 908);
    EXPECT_EQ(captured.height, 800);
    const QImage decoded = QImage::fromData(captured.png, "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(908, 800));
    // PNG is lossless, so the centre pixel must match exactly, with no tolerance as for the PDF
    // pages.
    EXPECT_EQ(decoded.pixelColor(454, 400), QColor(Qt::blue));
    EXPECT_FALSE(view->isVisible());
}

TEST(WidgetCaptureServiceTest, RendersAtThePixelRatioRightToLeft)
{
    QWidget view;
    auto *column = new QVBoxLayout(&view);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(u"نص"_s, &view);
    label->setFixedHeight(50);
    column->addWidget(label);
    // 595 * 2.5 = 1487.5, which is expected rounded up to 1488; the label's 50 gives 125.
    const QImage image = WidgetCaptureService::renderOffscreen(view, 595, 2.5);
    EXPECT_EQ(image.width(), 1488);
    EXPECT_EQ(image.height(), 125);
    // The test sets neither direction nor locale on the view, so both are expected to come from
    // the rendering.
    EXPECT_EQ(view.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(view.locale().language(), QLocale::Arabic);
}

} // namespace
} // namespace norvale
