#include "features/receipt_customizer/presentation/widget_capture_service.h"

#include "support/drive.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPdfDocument>
#include <QBuffer>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(56.6929, 56.6929, 56.6929, 56.6929),
                       QPageLayout::Point);
}

// A view `height` logical pixels tall, filled with one colour.
std::unique_ptr<QWidget> block(int height, QColor colour)
{
    auto view = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(view.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *fill = new QLabel(view.get());
    fill->setFixedHeight(height);
    fill->setAutoFillBackground(true);
    QPalette palette = fill->palette();
    palette.setColor(QPalette::Window, colour);
    fill->setPalette(palette);
    column->addWidget(fill);
    return view;
}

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
    WidgetCaptureService service(clock);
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
    WidgetCaptureService service(clock);
    std::vector<std::unique_ptr<QWidget>> pages;
    pages.push_back(block(400, Qt::red));
    pages.push_back(block(800, Qt::blue));
    pages.push_back(block(200, Qt::green));
    const QByteArray pdf = test::drive(service.captureToPdf(a4(), std::move(pages), 2.5), clock);

    ReadBack back(pdf);
    ASSERT_EQ(back.document.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(back.document.pageCount(), 3);
    const QColor expected[] = {Qt::red, Qt::blue, Qt::green};
    for (int i = 0; i < 3; ++i) {
        const QSizeF size = back.document.pagePointSize(i);
        EXPECT_NEAR(size.width(), 595.3, 1.0) << i;
        EXPECT_NEAR(size.height(), 841.9, 1.0) << i;
        // The view's colour sits in the middle of its page (centred, scaled to fit).
        const QImage page = back.document.render(i, QSize(119, 168));
        const QColor middle = page.pixelColor(page.width() / 2, page.height() / 2);
        EXPECT_LT(std::abs(middle.red() - expected[i].red()) + std::abs(middle.green() - expected[i].green()) +
                      std::abs(middle.blue() - expected[i].blue()),
                  60)
            << i << " " << middle.name().toStdString();
    }
}

TEST(WidgetCaptureServiceTest, DynamicHeightMakesEachPageAsTallAsItsView)
{
    FakeClock clock;
    WidgetCaptureService service(clock);
    std::vector<std::unique_ptr<QWidget>> pages;
    pages.push_back(block(300, Qt::red));
    pages.push_back(block(1200, Qt::blue));
    const QByteArray pdf = test::drive(service.captureToPdf(a4(), std::move(pages), 2.0, true), clock);

    ReadBack back(pdf);
    ASSERT_EQ(back.document.pageCount(), 2);
    EXPECT_NEAR(back.document.pagePointSize(0).height(), 300, 1.0);
    EXPECT_NEAR(back.document.pagePointSize(1).height(), 1200, 1.0);
    EXPECT_NEAR(back.document.pagePointSize(1).width(), 595.3, 1.0);
}

TEST(WidgetCaptureServiceTest, EachPageWaitsToSettleOnTheClock)
{
    FakeClock clock;
    WidgetCaptureService service(clock);
    std::vector<std::unique_ptr<QWidget>> pages;
    pages.push_back(block(100, Qt::red));
    pages.push_back(block(100, Qt::blue));
    const Timestamp started = clock.now();
    test::drive(service.captureToPdf(a4(), std::move(pages), 1.0), clock);
    // Two pages, each held for the settle wait of fake time before its capture.
    EXPECT_GE(clock.now().toMillis() - started.toMillis(), 2 * WidgetCaptureService::kSettle.count());
}

TEST(WidgetCaptureServiceTest, RendersAtThePixelRatioRightToLeft)
{
    QWidget view;
    auto *column = new QVBoxLayout(&view);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(u"نص"_s, &view);
    label->setFixedHeight(50);
    column->addWidget(label);
    const QImage image = WidgetCaptureService::renderOffscreen(view, 595, 2.5);
    EXPECT_EQ(image.width(), 1488);
    EXPECT_EQ(image.height(), 125);
    EXPECT_EQ(view.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(view.locale().language(), QLocale::Arabic);
}

} // namespace
} // namespace norvale
