/*
 * Puts off building the barcode screen until this widget is first shown, holding a stack of pages
 * in its place. The constructor fills the stack with a spinner page at index 0 and a failure page
 * at index 1. The first showEvent calls _loadFuture, which runs the loader synchronously and then
 * either adds the built screen to the stack or switches to the failure page. m_state and the
 * visible page are changed together, so both tell the same outcome.
 */
#include "features/barcode_printing/presentation/barcode_printing_screen_lazy.h"

#include "features/barcode_printing/presentation/barcode_printing_screen.h"
#include "features/barcode_printing/presentation/barcode_printing_tiles.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBarcodeLazy, "norvale.barcode_printing.lazy")

namespace norvale {

namespace {

// A page under the screen's title bar, its column started with a stretch for centred content.
QWidget *titledPage(QWidget *parent, const QString &name, QVBoxLayout **column)
{
    // The stretch above the content centres it only together with a second one, which the caller
    // adds after its own widgets.
    auto *page = new QWidget(parent);
    page->setObjectName(name);
    *column = new QVBoxLayout(page);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->addWidget(barcodePrintingTitleBar(page));
    (*column)->addStretch();
    return page;
}

} // namespace

// The container is captured by reference and first used when the loader runs, so it must still be
// alive at the first show.
BarcodePrintingScreenLazy::BarcodePrintingScreenLazy(ProviderContainer &container, QWidget *parent)
    : BarcodePrintingScreenLazy([&container](QWidget *p) -> QWidget * { return new BarcodePrintingScreen(container, p); },
                                parent)
{
}

BarcodePrintingScreenLazy::BarcodePrintingScreenLazy(Loader loader, QWidget *parent)
    : QWidget(parent), m_loader(std::move(loader))
{
    setObjectName(u"barcodePrintingScreenLazy"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    QVBoxLayout *pendingColumn = nullptr;
    QWidget *pending = titledPage(m_pages, u"barcodeLoadPending"_s, &pendingColumn);
    pendingColumn->addWidget(new LoadingSpinner(pending), 0, Qt::AlignCenter);
    pendingColumn->addStretch();
    // Added first, so it takes index 0 and is the page QStackedWidget displays until another is
    // chosen.
    m_pages->addWidget(pending);

    QVBoxLayout *failedColumn = nullptr;
    QWidget *failed = titledPage(m_pages, u"barcodeLoadFailed"_s, &failedColumn);
    auto *icon = new QLabel(failed);
    icon->setPixmap(MaterialIcons::icon(u"cloud_off"_s, QColor(0x9E, 0x9E, 0x9E), 56).pixmap(56, 56));
    failedColumn->addWidget(icon, 0, Qt::AlignCenter);
    auto *text = new QLabel(loadFailedText(), failed);
    text->setObjectName(u"barcodeLoadFailedText"_s);
    text->setStyleSheet(u"color:#757575; font-size:15px;"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    failedColumn->addWidget(text);
    failedColumn->addStretch();
    // _loadFuture selects this page by the number 1, so the order of these two additions matters.
    m_pages->addWidget(failed);
}

void BarcodePrintingScreenLazy::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        // Show events arrive again after each hide; setting the flag before the load also stops a
        // nested show from starting a second one.
        m_started = true;
        _loadFuture();
    }
}

void BarcodePrintingScreenLazy::_loadFuture()
{
    try {
        // An empty loader, a null result and a caught exception all leave m_screen null and share
        // the failure branch below.
        m_screen = m_loader ? m_loader(m_pages) : nullptr;
    } catch (const std::exception &error) {
        qCWarning(lcBarcodeLazy) << "the barcode screen could not be loaded:" << error.what();
        m_screen = nullptr;
    }
    if (!m_screen) {
        m_state = LoadState::failed;
        m_pages->setCurrentIndex(1);
        return;
    }
    m_state = LoadState::done;
    // The screen has to be in the stack before setCurrentWidget can select it.
    m_pages->addWidget(m_screen);
    m_pages->setCurrentWidget(m_screen);
}

} // namespace norvale
