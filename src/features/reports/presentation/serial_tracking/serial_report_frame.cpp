/*
 * Builds the widgets of a serial report on a screen it is given and runs the reads that decide
 * which page is visible. The constructor stacks the loading, error and list pages and keeps plain
 * pointers to them, while the screen's widget tree owns them. A screen awaits read(), and when a
 * list comes back it empties the cards with clearCards() and adds new ones with addCard(). A
 * shared alive flag and a running read number let a read that finishes late see that its frame has
 * gone or that a newer read has taken over.
 */
#include "features/reports/presentation/serial_tracking/serial_report_frame.h"

#include "core/providers/provider_container.h"
#include "features/reports/presentation/report_title_bar.h"
#include "features/inventory/data/serial_number_repository.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The parameters are taken by value, so the coroutine itself keeps the repository and the shop id
// alive while it is suspended.
QCoro::Task<QList<SerialNumber>> serialsOfShop(std::shared_ptr<SerialNumberRepository> repository,
                                               std::optional<QString> shopId)
{
    // Thrown inside the coroutine, this surfaces at the co_await in read(), so a missing shop ends
    // on the error page like a failed query.
    if (!shopId)
        throw std::runtime_error("no shop loaded");
    QList<SerialNumber> serials = co_await repository->getAllSerials(*shopId);
    co_return serials;
}

} // namespace

SerialReportFrame::Load SerialReportFrame::currentShopSerials(ProviderContainer &container)
{
    // Both providers are read on each call, so a retry uses the shop that is current by then. The
    // container is held by reference and must outlive the returned Load.
    return [&container] {
        return serialsOfShop(container.read(serialNumberRepositoryProvider),
                             currentShopId(container.read(currentShopSourceProvider).get()));
    };
}

SerialReportFrame::SerialReportFrame(QWidget *screen, const Look &look, Load load, Log log,
                                     std::function<void()> retry)
    : m_load(std::move(load)), m_log(log)
{
    screen->setObjectName(look.screenName);
    screen->setLayoutDirection(Qt::RightToLeft);
    screen->setAutoFillBackground(true);
    // The object name selector keeps the grey background on the screen itself instead of passing
    // it to the widgets inside.
    screen->setStyleSheet(u"#%1 { background:#F5F5F5; }"_s.arg(look.screenName));
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ReportTitleBar(look.title, look.barColour, screen));

    auto *holder = new QWidget(screen);
    m_body = new QStackedLayout(holder);
    m_spinner = new UnifiedLoading(holder);
    m_body->addWidget(m_spinner);
    m_errorPage = new QWidget(holder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->addWidget(new ErrorMessageWidget(look.errorText, std::move(retry), m_errorPage), 0, Qt::AlignCenter);
    m_body->addWidget(m_errorPage);

    m_listPage = new QWidget(holder);
    auto *page = new QVBoxLayout(m_listPage);
    page->setContentsMargins(12, 10, 12, 0);
    page->setSpacing(8);
    m_filters = new QVBoxLayout;
    m_filters->setContentsMargins(0, 0, 0, 0);
    m_filters->setSpacing(8);
    page->addLayout(m_filters);

    auto *scroll = new QScrollArea(m_listPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    list->setObjectName(look.listName);
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 4, 0, 12);
    listColumn->setSpacing(8);
    // The cards get a widget and layout of their own, so clearCards() can take every item out
    // without removing the empty view or the stretch.
    auto *cards = new QWidget(list);
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    listColumn->addWidget(cards);
    m_empty = new QWidget(list);
    m_emptyColumn = new QVBoxLayout(m_empty);
    m_emptyColumn->setContentsMargins(0, 48, 0, 0);
    m_emptyColumn->addWidget(MaterialIcons::label(look.emptyIcon, QColor(0xBD, 0xBD, 0xBD), 72, m_empty), 0,
                             Qt::AlignHCenter);
    listColumn->addWidget(m_empty);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    page->addWidget(scroll, 1);
    m_body->addWidget(m_listPage);
    column->addWidget(holder, 1);
    // Comes last because it picks among pages that must already be in the stack.
    setContent(Content::loading);
}

SerialReportFrame::~SerialReportFrame()
{
    *m_alive = false;
}

void SerialReportFrame::setContent(Content content)
{
    m_content = content;
    m_body->setCurrentWidget(content == Content::loading ? m_spinner
                             : content == Content::error ? m_errorPage
                                                         : m_listPage);
}

QCoro::Task<std::optional<QList<SerialNumber>>> SerialReportFrame::read()
{
    // The flag and the log are copied into the coroutine, since members can't be touched after the
    // await until the frame is known to exist.
    const std::shared_ptr<bool> alive = m_alive;
    const Log log = m_log;
    // If read 1 is still waiting when read 2 starts, m_readNumber becomes 2; read 1 then compares
    // 1 with 2 and leaves the page to read 2.
    const int number = ++m_readNumber;
    setContent(Content::loading);
    std::optional<QList<SerialNumber>> serials;
    try {
        serials = co_await m_load();
    } catch (const std::exception &e) {
        if (*alive)
            qCWarning(log) << "serials not read:" << e.what();
    }
    // The flag is tested first, because m_readNumber may be read only while the frame lives.
    if (!*alive || number != m_readNumber)
        co_return std::nullopt;
    // Unset means that the load threw. A shop with no serials gives a set but empty list, which
    // goes to the list page.
    if (!serials) {
        setContent(Content::error);
        co_return std::nullopt;
    }
    setContent(Content::list);
    co_return serials;
}

QWidget *SerialReportFrame::cardsHolder() const
{
    return m_cards->parentWidget();
}

void SerialReportFrame::addCard(QWidget *card)
{
    m_cards->addWidget(card);
}

void SerialReportFrame::clearCards()
{
    // takeAt() hands the item over, so it is deleted here. Its widget is deleted later by the
    // event loop and is hidden now so that it doesn't linger on screen.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace norvale
