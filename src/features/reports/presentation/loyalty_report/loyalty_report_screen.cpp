/*
 * Shows the current shop's loyalty programme behind a feature gate: its name, member count and
 * rate, the points total and average, and the members with the most points. A change of shop leads
 * through followShop() to load(), which reads the programme and then the accounts, and redraw()
 * picks the spinner, error, no-programme or report page from the outcome. The controller holds the
 * programme and the screen holds the accounts, so redraw() weighs both. Loads are detached
 * coroutines that can outlast the screen or overlap, and m_alive and m_loadNumber keep late
 * results out. The report is rebuilt from scratch on each fill.
 */
#include "features/reports/presentation/loyalty_report/loyalty_report_screen.h"

#include "core/base/async.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/unified_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcLoyaltyReport, "norvale.reports.loyalty")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kPurple(0x7B, 0x1F, 0xA2);
const QColor kAmber(0xFF, 0xA0, 0x00);

QLabel *styled(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

QString LoyaltyReportScreen::pointsText(qint64 points)
{
    return number_text::groupThousands(QString::number(points));
}

// One decimal is always written, so 2 reads 2.0 and 1.26 reads 1.3.
QString LoyaltyReportScreen::rateText(double pointsPerDinar)
{
    return QString::number(pointsPerDinar, 'f', 1);
}

qint64 LoyaltyReportScreen::totalPoints(const QList<LoyaltyAccount> &accounts)
{
    qint64 sum = 0;
    for (const LoyaltyAccount &a : accounts)
        sum += a.currentPoints;
    return sum;
}

qint64 LoyaltyReportScreen::averagePoints(const QList<LoyaltyAccount> &accounts)
{
    // Without this test an empty list would divide zero by zero, and converting the resulting NaN
    // to an integer is undefined.
    if (accounts.isEmpty())
        return 0;
    // Dividing as doubles keeps the fraction for std::round, which takes halves away from zero: 10
    // and 15 points average 12.5 and give 13.
    return qint64(std::round(double(totalPoints(accounts)) / double(accounts.size())));
}

// Ranks a copy, so the caller's order is untouched. The stable sort settles ties by incoming
// order: with 50, 80 and 50 points, the second account leads and the first stays ahead of the
// third.
QList<LoyaltyAccount> LoyaltyReportScreen::_topAccounts(const QList<LoyaltyAccount> &accounts)
{
    QList<LoyaltyAccount> ranked = accounts;
    std::stable_sort(ranked.begin(), ranked.end(), [](const LoyaltyAccount &a, const LoyaltyAccount &b) {
        return a.currentPoints > b.currentPoints;
    });
    // Cut only when too long, because resize() on a shorter list would pad it with default
    // accounts that would then be ranked as members.
    if (ranked.size() > kRanked)
        ranked.resize(kRanked);
    return ranked;
}

LoyaltyReportScreen::LoyaltyReportScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent)
    : LoyaltyReportScreen(container.read(loyaltyControllerProvider), shop, parent)
{
}

LoyaltyReportScreen::LoyaltyReportScreen(std::shared_ptr<LoyaltyController> controller, CurrentShopSource *shop,
                                         QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_shop(shop)
{
    setObjectName(u"loyaltyReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // buildReport() runs here as an argument and sets m_pages and the page pointers. redraw() uses
    // them, so neither it nor the signal connections may move above this line.
    m_gate = new FeatureGate(m_shop, AppFeature::loyalty, buildReport(nullptr), offPage(nullptr), false, this);
    column->addWidget(m_gate);
    // Uses the member because the controller parameter has been moved from and is null by now.
    connect(m_controller.get(), &LoyaltyController::stateChanged, this, &LoyaltyReportScreen::redraw);
    // The shop source is optional. Without one followShop() finds no shop and starts no load.
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &LoyaltyReportScreen::followShop);
    // Nothing has been loaded yet, so this first call selects the spinner.
    redraw();
    // After the first frame; a shop that arrives later starts the load then.
    QMetaObject::invokeMethod(this, &LoyaltyReportScreen::followShop, Qt::QueuedConnection);
}

// Flips the flag that each running load() shares. The coroutine holds its own reference to the
// bool, so it can still read it after the screen is gone and stop before touching a member.
LoyaltyReportScreen::~LoyaltyReportScreen()
{
    *m_alive = false;
}

QWidget *LoyaltyReportScreen::offPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"loyaltyReportOff"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ColoredReportBar(kTitle, kPurple, false, page));
    column->addWidget(new FriendlyEmptyState({u"🔒"_s, kOffTitle, kOffMessage, {}, {}, false}, page), 1);
    return page;
}

// Builds the fixed frame once: the bar and a stack of four pages. Later updates switch pages and
// refill m_reportColumn, but never rebuild this part.
QWidget *LoyaltyReportScreen::buildReport(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"loyaltyReportBody"_s);
    page->setAutoFillBackground(true);
    page->setStyleSheet(u"#loyaltyReportBody { background:#F5F5F5; }"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ColoredReportBar(kTitle, kPurple, false, page));
    auto *holder = new QWidget(page);
    m_pages = new QStackedLayout(holder);
    m_spinner = new UnifiedLoading(holder);
    m_pages->addWidget(m_spinner);
    m_errorPage = new QWidget(holder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    // The callback goes through reload(), which repeats the load for the shop already recorded in
    // m_loadedShop.
    errorColumn->addWidget(new ErrorMessageWidget(kErrorText, [this] { reload(); }, m_errorPage), 0, Qt::AlignCenter);
    m_pages->addWidget(m_errorPage);
    m_noProgram = new FriendlyEmptyState({u"⭐"_s, kNoProgramTitle, kNoProgramMessage, {}, {}, false}, holder);
    m_pages->addWidget(m_noProgram);
    auto *scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget() below hands its ownership to the scroll area.
    m_reportPage = new QWidget;
    m_reportPage->setObjectName(u"loyaltyReportList"_s);
    m_reportColumn = new QVBoxLayout(m_reportPage);
    m_reportColumn->setContentsMargins(16, 16, 16, 16);
    m_reportColumn->setSpacing(12);
    scroll->setWidget(m_reportPage);
    // This must stay the fourth page added: redraw() selects it by index 3, as the scroll area
    // itself isn't kept in a member.
    m_pages->addWidget(scroll);
    column->addWidget(holder, 1);
    return page;
}

// Runs once after construction and again on each shop state change. Changes that leave the shop id
// as it was are ignored, so they cause no new read.
void LoyaltyReportScreen::followShop()
{
    const std::optional<ShopAccess> shop = m_shop ? m_shop->shopState().shop : std::nullopt;
    if (!shop || shop->id.isEmpty() || shop->id == m_loadedShop)
        return;
    // Recorded before the load starts, so another signal for the same shop during the wait doesn't
    // launch a second one. It also means a failed load isn't repeated from here; reload() does
    // that.
    m_loadedShop = shop->id;
    startDetached(load(shop->id), u"loyalty report"_s);
}

void LoyaltyReportScreen::reload()
{
    // Before a shop has been seen there is nothing to repeat.
    if (!m_loadedShop.isEmpty())
        startDetached(load(m_loadedShop), u"loyalty report"_s);
}

QCoro::Task<void> LoyaltyReportScreen::load(QString shopId)
{
    // These copies live in the coroutine frame. The screen may be destroyed during either wait,
    // and the flag and the controller have to outlive it until the check further down.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<LoyaltyController> controller = m_controller;
    // Each load takes the next number. If shop A starts as 1 and shop B as 2, A finishes, finds 2
    // in m_loadNumber and leaves without overwriting B's result.
    const int number = ++m_loadNumber;
    // Holds the spinner through both reads. The controller may signal a state change after the
    // first one, and redraw() would otherwise draw the new programme with the old accounts.
    m_loading = true;
    redraw();
    co_await controller->loadProgram(shopId);
    std::optional<QList<LoyaltyAccount>> accounts;
    try {
        accounts = co_await controller->getAllAccounts(shopId);
    } catch (const std::exception &e) {
        // Touches just the parameter and the exception, not the screen, since this point comes
        // before the check that the screen still exists.
        qCWarning(lcLoyaltyReport) << "accounts of" << shopId << "not read:" << e.what();
    }
    // The order matters: m_loadNumber is a member, so it may be read only after the flag shows
    // that the screen is alive.
    if (!*alive || number != m_loadNumber)
        co_return;
    // An empty optional means the read threw, while a shop without members gives a present but
    // empty list. After a failure m_accounts keeps its former content, and redraw() shows the
    // error page instead.
    m_accountsFailed = !accounts;
    if (accounts)
        m_accounts = *accounts;
    // Both flags have to change before redraw(), which would otherwise stay on the spinner.
    m_loading = false;
    m_loaded = true;
    redraw();
}

// The tests run from least to most known: still loading, failed, no programme, report. Each one
// returns, so fillReport() is reached with a programme present and both reads successful.
void LoyaltyReportScreen::redraw()
{
    const LoyaltyState &s = m_controller->state();
    // The three conditions cover a load of this screen in progress, the time before the first one
    // has finished, and a load the controller itself is running.
    if (m_loading || !m_loaded || s.isLoading) {
        m_content = Content::loading;
        m_pages->setCurrentWidget(m_spinner);
        return;
    }
    // A failed read is never reported as a shop without a programme.
    if (s.loadFailed || m_accountsFailed) {
        m_content = Content::error;
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    if (!s.program) {
        m_content = Content::noProgram;
        m_pages->setCurrentWidget(m_noProgram);
        return;
    }
    m_content = Content::report;
    // Filled before the page is switched, so the previous report isn't brought forward first.
    fillReport(*s.program, m_accounts);
    m_pages->setCurrentIndex(3);
}

QWidget *LoyaltyReportScreen::_infoTile(const QString &caption, const QString &value, QWidget *parent)
{
    auto *tile = new QWidget(parent);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel *shown = styled(value, u"color:white; font-weight:bold; font-size:20px;"_s, tile);
    shown->setAlignment(Qt::AlignCenter);
    QLabel *label = styled(caption, u"color:rgba(255,255,255,0.8); font-size:12px;"_s, tile);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(shown);
    column->addWidget(label);
    // The caption is the key that shownValue() looks up, so captions must differ within a report:
    // a repeated one would replace the earlier label in the map.
    m_values.insert(caption, shown);
    return tile;
}

QWidget *LoyaltyReportScreen::_statCard(const QString &caption, const QString &value, const QString &icon,
                                        const QColor &colour)
{
    auto *card = new QFrame(m_reportPage);
    card->setObjectName(u"loyaltyStatCard"_s);
    // An alpha of 28 out of 255 leaves about 11 percent of the colour as a pale background.
    // HexArgb is needed below because the default name() drops alpha; the amber card's background
    // becomes #1cffa000.
    QColor tint = colour;
    tint.setAlpha(28);
    card->setStyleSheet(u"#loyaltyStatCard { background:%1; border-radius:12px; }"_s.arg(tint.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(MaterialIcons::label(icon, colour, 28, card));
    QLabel *shown = styled(value, u"font-weight:bold; font-size:20px; color:%1;"_s.arg(colour.name()), card);
    // Digits alone would align by their own direction: the value sits over its caption.
    shown->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    column->addWidget(shown);
    column->addWidget(styled(caption, u"color:#757575; font-size:12px;"_s, card));
    m_values.insert(caption, shown);
    return card;
}

void LoyaltyReportScreen::fillReport(const LoyaltyProgram &program, const QList<LoyaltyAccount> &accounts)
{
    // Empties the column for the rebuild. Old widgets are hidden at once so they don't linger
    // beside the new ones, and deleted later, when control is back in the event loop and no
    // handler of theirs is still running.
    while (QLayoutItem *item = m_reportColumn->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // The statistics row is a nested layout, and deleting a layout doesn't delete the widgets
        // it arranged. Its cards belong to m_reportPage, so without this inner loop they would
        // pile up with each refill.
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    // The map points at labels that are about to be deleted, so it is cleared before anyone can
    // look one up. The ranking and the empty-state pointer describe the old report as well.
    m_values.clear();
    m_ranking.clear();
    m_membersEmpty = nullptr;

    auto *card = new QFrame(m_reportPage);
    card->setObjectName(u"loyaltyProgramCard"_s);
    card->setStyleSheet(u"#loyaltyProgramCard { background:%1; border-radius:16px; }"_s.arg(kPurple.name()));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 16, 18, 16);
    cardColumn->setSpacing(6);
    cardColumn->addWidget(styled(u"برنامج الولاء"_s, u"color:rgba(255,255,255,0.8);"_s, card));
    m_programName = styled(program.name, u"color:white; font-size:22px; font-weight:bold;"_s, card);
    cardColumn->addWidget(m_programName);
    auto *tiles = new QHBoxLayout;
    tiles->addWidget(_infoTile(kMembers, QString::number(accounts.size()), card), 1);
    auto *divider = new QFrame(card);
    divider->setFixedWidth(1);
    divider->setStyleSheet(u"background:rgba(255,255,255,0.4);"_s);
    tiles->addWidget(divider);
    // As stored: the rate counts points per thousand dinars, as its caption says.
    tiles->addWidget(_infoTile(kRate, rateText(program.pointsPerDinar), card), 1);
    cardColumn->addLayout(tiles);
    m_reportColumn->addWidget(card);

    // With no members the total and average cards are left out, and shownValue() returns an empty
    // string for their captions.
    if (!accounts.isEmpty()) {
        auto *stats = new QHBoxLayout;
        stats->setSpacing(12);
        stats->addWidget(_statCard(kTotalPoints, pointsText(totalPoints(accounts)), u"stars"_s, kAmber), 1);
        stats->addWidget(_statCard(kAveragePoints, pointsText(averagePoints(accounts)), u"person"_s, kPurple), 1);
        m_reportColumn->addLayout(stats);
    }
    m_reportColumn->addWidget(styled(u"أكثر الزبائن نقاطاً"_s, u"font-weight:bold; font-size:16px;"_s, m_reportPage));
    if (accounts.isEmpty()) {
        auto *empty = new FriendlyEmptyState({u"👥"_s, kNoMembersTitle, kNoMembersMessage, {}, {}, true}, m_reportPage);
        m_membersEmpty = empty;
        m_reportColumn->addWidget(empty);
    } else {
        const QList<LoyaltyAccount> top = _topAccounts(accounts);
        for (int i = 0; i < top.size(); ++i) {
            const LoyaltyAccount &a = top.at(i);
            // A member may have no tier for these points. The row then omits the tier line, and
            // the ranking entry keeps a null string in its place.
            const std::optional<LoyaltyTier> tier = program.getTierForPoints(a.currentPoints);
            const QString rank = QString::number(i + 1);
            const QString points = pointsText(a.currentPoints);
            auto *row = new QFrame(m_reportPage);
            row->setObjectName(u"loyaltyRankRow"_s);
            row->setStyleSheet(u"#loyaltyRankRow { background:white; border-radius:12px; }"_s);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(12, 8, 12, 8);
            QLabel *disc = styled(rank,
                                  u"background:%1; color:white; border-radius:16px; font-weight:bold;"_s.arg(kPurple.name()),
                                  row);
            // The 32 px side matches the 16 px radius in the style above, which makes the disc
            // round.
            disc->setFixedSize(32, 32);
            disc->setAlignment(Qt::AlignCenter);
            line->addWidget(disc);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(styled(a.clientName, u"font-weight:bold;"_s, row));
            if (tier)
                texts->addWidget(styled(tier->name, u"color:%1; font-size:12px;"_s.arg(kAmber.name()), row));
            line->addLayout(texts, 1);
            line->addWidget(MaterialIcons::label(u"star"_s, kAmber, 20, row));
            line->addWidget(styled(points, u"font-weight:bold;"_s, row));
            m_reportColumn->addWidget(row);
            // Keeps the same strings that the row shows, so the ranking can be read as text
            // without searching the widgets.
            m_ranking.append({rank, a.clientName, tier ? tier->name : QString(), points});
        }
    }
    // Keeps a short report at the top of the scroll area. The clearing loop takes it out again on
    // the next fill.
    m_reportColumn->addStretch(1);
}

QString LoyaltyReportScreen::shownValue(const QString &caption) const
{
    // value() gives a null pointer for a caption that isn't in the current report, which becomes
    // an empty string below.
    const QLabel *label = m_values.value(caption);
    return label ? label->text() : QString();
}

bool LoyaltyReportScreen::membersEmptyShown() const
{
    // Reflects the last fillReport(), whichever page is on show now, because redraw() leaves the
    // pointer alone when it switches to the spinner or the error page.
    return m_membersEmpty != nullptr;
}

} // namespace norvale
