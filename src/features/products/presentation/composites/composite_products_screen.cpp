/*
 * Shows a shop's product bundles with counters, a search field, status chips and cards, and runs
 * the actions on them. Signals from the shop, bundle, catalogue and variant stock sources mark
 * cached maps as stale where needed and call redraw, which picks the page for the shop's state and
 * rebuilds counters and list; search and status changes rebuild the list alone. Cards are built in
 * batches while scrolling and kept in a pool between lists. Tapping a card opens a sheet that
 * answers with an action key, and the coroutine behind it then edits, switches or deletes the
 * bundle. Coroutines check that the screen still exists after each wait before touching it.
 */
#include "features/products/presentation/composites/composite_products_screen.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/products/presentation/composites/composite_manager_screen.h"
#include "features/products/presentation/composites/composite_screen_services.h"
#include "features/products/presentation/composites/composite_variant_stocks.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/tavo_filter_bar.h"
#include "shared/widgets/tavo_kanban_counter.h"

#include <QCoroSignal>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcCompositeProducts, "norvale.products.composites.list")

namespace norvale {

namespace {

// Dark enough to read on white and on their own light tints.
const QColor kBlue(0x0D, 0x47, 0xA1);
const QColor kGreen(0x1B, 0x5E, 0x20);
const QColor kOrange(0xBF, 0x36, 0x0C);
const QColor kRed(0xB7, 0x1C, 0x1C);
const QColor kGrey(0x61, 0x61, 0x61);

QString css(const QColor &c)
{
    return c.name();
}

QLabel *label(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *l = new QLabel(text, parent);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QLabel *iconLabel(const QString &icon, const QColor &colour, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(MaterialIcons::icon(icon, colour, size).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

// The background is the text colour at 12 % opacity, so one colour sets both: kGreen gives
// rgba(27,94,32,0.12).
QLabel *badge(const QString &text, const QColor &colour, QWidget *parent)
{
    QColor ground = colour;
    ground.setAlpha(28);
    return label(text, parent,
                 u"QLabel { color:%1; background:rgba(%2,%3,%4,0.12); border-radius:8px; padding:2px 8px;"
                 " font-size:12px; font-weight:bold; }"_s.arg(css(colour)).arg(colour.red()).arg(colour.green()).arg(colour.blue()));
}

QString pricingTypeLabel(CompositePricingType type)
{
    // There is no default branch, so a compiler that checks enum switches can point out a pricing
    // type added later. A value outside the listed ones gives an empty label.
    switch (type) {
    case CompositePricingType::FIXED:
        return u"ثابت"_s;
    case CompositePricingType::SUM:
        return u"مجموع"_s;
    case CompositePricingType::DISCOUNTED:
        return u"مخفّض"_s;
    }
    return {};
}

// A card that opens something when it is clicked.
class TappableFrame : public QFrame {
public:
    explicit TappableFrame(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts on release, with the left button and the pointer still inside the frame, so
        // a press can be called off by dragging out. An empty callback makes the frame do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// The colour fills the button behind white text, or, when outlined, colours the text, icon and
// border on white.
QPushButton *sheetButton(const QString &text, const QString &icon, const QColor &colour, bool outlined, QWidget *parent)
{
    auto *b = new QPushButton(MaterialIcons::icon(icon, outlined ? colour : QColor(Qt::white), 18), text, parent);
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    if (outlined)
        b->setStyleSheet(u"QPushButton { color:%1; background:white; border:1px solid %1; border-radius:8px; padding:8px 14px;"
                         " font-weight:bold; }"_s.arg(css(colour)));
    else
        b->setStyleSheet(u"QPushButton { color:white; background:%1; border:none; border-radius:8px; padding:8px 14px;"
                         " font-weight:bold; }"_s.arg(css(colour)));
    return b;
}

} // namespace

CompositeProductsScreen::CompositeProductsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_services(std::make_unique<CompositeScreenServices>(container)),
      m_variantStocks(new CompositeVariantStocks(container, this))
{
    setObjectName(u"compositeProductsScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The gate gets both pages ready-made. Building the content here sets the widget members that
    // redraw fills, so it has to come before the redraw at the end of the constructor.
    m_gate = new FeatureGate(m_services->shop.get(), AppFeature::compositeProducts, buildContent(), buildFallback(), false,
                             this);
    column->addWidget(m_gate);

    if (m_services->shop)
        connect(m_services->shop.get(), &CurrentShopSource::shopStateChanged, this, &CompositeProductsScreen::redraw);
    if (m_services->composites)
        connect(m_services->composites.get(), &CompositeProductController::stateChanged, this, [this] {
            // New bundles may name other products, so the product maps must be gathered again as
            // well. The flag is set before redraw, which reads the maps. Variant stocks are asked
            // for only once the bundles are there, and their arrival triggers a redraw of its own.
            m_productMapsDirty = true;
            const CompositeProductController::State &s = m_services->composites->state();
            if (s.status == CompositeProductController::State::Status::Data) {
                if (const std::optional<QString> id = m_services->shopId())
                    m_variantStocks->load(s.composites, *id);
            }
            redraw();
        });
    if (m_services->products)
        connect(m_services->products.get(), &BaseProducts::changed, this, [this] {
            // Prices, costs, stocks and names all come from the catalogue, so a change there makes
            // every product map stale.
            m_productMapsDirty = true;
            redraw();
        });
    connect(m_variantStocks, &CompositeVariantStocks::changed, this, [this] {
        // Only the merged stocks are stale here; the pass over the catalogue is not repeated.
        m_stockDirty = true;
        redraw();
    });
    redraw();
    // The first load waits for the first frame, so opening the screen never waits on the store.
    QPointer<CompositeProductsScreen> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->_load(); }, Qt::QueuedConnection);
}

CompositeProductsScreen::~CompositeProductsScreen()
{
    *m_alive = false;
    // Drops a search that is still waiting for its delay.
    m_debounce.cancel();
}

QString CompositeProductsScreen::formatAmount(double value)
{
    return number_text::wholeGrouped(value);
}

QString CompositeProductsScreen::formatMargin(double margin)
{
    // The value is already a percentage and is not scaled: 25 is shown as 25 with one decimal, not
    // as 2500.
    return number_text::fixed(margin, 1) + u"%"_s;
}

// Brings the cached maps up to date on demand and returns at once when nothing is stale. There are
// two stages: product maps from the catalogue, then stocks merged with those of the variants. The
// getters and figuresOf call it first, so a signal handler only has to set a flag.
void CompositeProductsScreen::ensureMaps() const
{
    if (m_productMapsDirty) {
        // The figures need only the products the bundles name: one pass over the catalogue each
        // time it or the bundles change, never one per card (a shop holds hundreds of thousands
        // of products and a few thousand bundle lines).
        QSet<QString> named;
        if (m_services->composites)
            for (const CompositeProduct &b : m_services->composites->state().composites)
                for (const CompositeComponent &line : b.components)
                    named.insert(line.componentProductId);
        // The list and the index are replaced together, because m_index holds positions in exactly
        // this list. componentName would read the wrong product if one were renewed without the
        // other.
        m_catalogue = m_services->productList();
        const QList<Product> &catalogue = m_catalogue;
        m_index.clear();
        m_prices.clear();
        m_costs.clear();
        m_productStocks.clear();
        // With no bundle lines there is nothing to look up, and the catalogue is not walked at
        // all.
        if (!named.isEmpty()) {
            for (int i = 0; i < catalogue.size(); ++i) {
                const Product &p = catalogue[i];
                // Products without an id cannot be named by a line and are skipped. Should an id
                // occur twice, the later product wins in all four maps.
                if (!p.id || !named.contains(*p.id))
                    continue;
                m_index.insert(*p.id, i);
                m_prices.insert(*p.id, p.pricesIqd.value(u"retail"_s, 0));
                m_costs.insert(*p.id, p.costPriceInPrimaryCurrency.value_or(0));
                m_productStocks.insert(*p.id, p.stock);
            }
        }
        m_productMapsDirty = false;
        // The merged stocks start from the product stocks, so renewing those forces the second
        // stage too.
        m_stockDirty = true;
    }
    if (m_stockDirty) {
        // Starting again from the product stocks drops variants that are no longer reported. A
        // product P with 7 and a variant V with 3 give a map holding both P and V under their own
        // ids.
        m_stocks = m_productStocks;
        // A line naming a variant counts that variant's stock; variant ids never equal product ids.
        const QHash<QString, int> &variants = m_variantStocks->stocks();
        for (auto it = variants.cbegin(); it != variants.cend(); ++it)
            m_stocks.insert(it.key(), it.value());
        m_stockDirty = false;
    }
}

// Returned by value: QHash shares its data until one side writes, so the copy is cheap, and a
// caller such as _details keeps its figures even if the cache is rebuilt meanwhile.
QHash<QString, double> CompositeProductsScreen::_priceMap() const
{
    ensureMaps();
    return m_prices;
}

QHash<QString, double> CompositeProductsScreen::_costMap() const
{
    ensureMaps();
    return m_costs;
}

QHash<QString, int> CompositeProductsScreen::_stockMap() const
{
    ensureMaps();
    return m_stocks;
}

// Refreshes the caches once and then reads the members directly, so all five figures of a card
// come from the same set of maps.
CompositeProductsScreen::Figures CompositeProductsScreen::figuresOf(const CompositeProduct &bundle) const
{
    ensureMaps();
    Figures f;
    f.price = bundle.calculatePrice(m_prices);
    f.cost = bundle.calculateCOGS(m_costs);
    f.profit = bundle.calculateGrossProfit(m_costs, m_prices);
    f.margin = bundle.calculateProfitMargin(m_costs, m_prices);
    f.available = bundle.calculateAvailableStock(m_stocks);
    return f;
}

// The catalogue's present name comes first, so a renamed product shows its new name. The name
// stored on the line serves when the product is not in the catalogue, and a fixed word when
// neither is known.
QString CompositeProductsScreen::componentName(const CompositeComponent &line) const
{
    ensureMaps();
    if (const auto it = m_index.constFind(line.componentProductId); it != m_index.cend())
        return m_catalogue.at(*it).name;
    if (line.componentName)
        return *line.componentName;
    return u"غير معروف"_s;
}

void CompositeProductsScreen::_load()
{
    const std::optional<QString> shopId = m_services->shopId();
    if (!shopId || !m_services->composites)
        return;
    // Counts only loads that are really started; a call without a shop or controller has already
    // returned. The result is not awaited here: it reaches the screen through the controller's
    // stateChanged signal.
    ++m_loads;
    startDetached(m_services->composites->loadComposites(*shopId), u"load bundles"_s);
}

// Keeps bundles that pass both the status and the search, in the controller's order. With "active"
// and "tea", an inactive "Tea set" is dropped, while an active bundle with "tea" only in its
// description stays. Any status key other than "active" and "inactive" lets both kinds through.
QList<CompositeProduct> CompositeProductsScreen::_filter() const
{
    QList<CompositeProduct> kept;
    if (!m_services->composites)
        return kept;
    const QString needle = m_search.toLower();
    for (const CompositeProduct &b : m_services->composites->state().composites) {
        if (m_filter == u"active"_s && !b.isActive)
            continue;
        if (m_filter == u"inactive"_s && b.isActive)
            continue;
        if (!needle.isEmpty() && !b.name.toLower().contains(needle)
            && !(b.description && b.description->toLower().contains(needle)))
            continue;
        kept.append(b);
    }
    return kept;
}

void CompositeProductsScreen::setStatusFilter(const QString &filter)
{
    // The chips are told as well, because clearFilters arrives here without a tap on one of them.
    m_filter = filter;
    if (m_chips)
        m_chips->setSelectedKey(filter);
    redrawList();
}

void CompositeProductsScreen::clearFilters()
{
    // A search still waiting would otherwise run after the reset and bring the old text back.
    m_debounce.cancel();
    m_search.clear();
    if (m_searchField) {
        // Clearing the field would emit textChanged and start a new delayed search. With the
        // signal blocked, the list is redrawn once, by setStatusFilter.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->clear();
    }
    setStatusFilter(u"all"_s);
}

void CompositeProductsScreen::onSearchTyped(const QString &text)
{
    // Each keystroke replaces the one that waits: typing "te" and then "tea" within the delay
    // filters once, for "tea". The text is captured by value, so the later call does not read the
    // field.
    m_debounce.cancel();
    QPointer<CompositeProductsScreen> self(this);
    m_debounce = m_services->clock->callAfter(kSearchDebounce, this, [self, text] {
        if (self)
            self->applySearch(text);
    });
}

void CompositeProductsScreen::applySearch(const QString &text)
{
    m_search = text;
    // The search changes which cards are listed, not what they show, so the counters and the
    // pooled cards stay as they are.
    redrawList();
}

bool CompositeProductsScreen::isCompact() const
{
    // The width of the whole window decides, not that of this widget. A window of exactly
    // kCompactWidth counts as wide.
    const QWidget *w = window();
    return (w ? w->width() : width()) < kCompactWidth;
}

void CompositeProductsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing the limit rebuilds the screen; resizing on one side of it leaves the work to
    // the layouts. redraw records the new mode, so one crossing causes one rebuild.
    if (isCompact() != m_lastCompact)
        redraw();
}

// ---- building ----

QWidget *CompositeProductsScreen::buildFallback()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"compositeProductsGatePage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The same title and icon as on the content page, so the heading does not change with the
    // gate.
    column->addWidget(new TavoControlPanel({.title = kTitle, .icon = u"layers"_s}, page));
    auto *off = label(kFeatureOff, page, u"color:#424242; font-size:16px;"_s);
    off->setObjectName(u"compositeProductsFeatureOff"_s);
    off->setAlignment(Qt::AlignCenter);
    off->setWordWrap(true);
    column->addWidget(off, 1);
    return page;
}

// Builds the fixed frame of the screen once; the redraw methods later fill the stack, the counter
// slot and the scroll area. The parts made here are kept in members for them.
QWidget *CompositeProductsScreen::buildContent()
{
    auto *content = new QWidget(this);
    content->setObjectName(u"compositeProductsBody"_s);
    content->setAttribute(Qt::WA_StyledBackground, true);
    // The rule names this one object, so the grey does not spread to the widgets inside it.
    content->setStyleSheet(u"#compositeProductsBody { background:#F5F5F5; }"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *help = TavoControlPanel::actionButton(u"help_outline"_s, u"مساعدة"_s, [this] { _showHelp(); });
    help->setObjectName(u"compositeProductsHelp"_s);
    column->addWidget(new TavoControlPanel({.title = kTitle, .icon = u"layers"_s, .actions = {help}}, content));

    // Three pages: waiting for the shop, a message about the shop, and the bundles themselves.
    // redraw chooses between them, whereas loading or failing bundles are shown inside the third
    // page.
    m_body = new QStackedWidget(content);
    m_shopLoading = new QWidget(m_body);
    auto *ringColumn = new QVBoxLayout(m_shopLoading);
    ringColumn->addWidget(new LoadingSpinner(m_shopLoading), 0, Qt::AlignCenter);
    m_body->addWidget(m_shopLoading);
    m_shopMessage = label(QString(), m_body, u"color:#424242; font-size:16px;"_s);
    m_shopMessage->setObjectName(u"compositeProductsShopMessage"_s);
    m_shopMessage->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_shopMessage);

    m_main = new QWidget(m_body);
    auto *mainColumn = new QVBoxLayout(m_main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(8);
    auto *filters = new QFrame(m_main);
    filters->setObjectName(u"compositeProductsFilters"_s);
    filters->setStyleSheet(u"#compositeProductsFilters { background:white; }"_s);
    auto *filterColumn = new QVBoxLayout(filters);
    filterColumn->setContentsMargins(12, 10, 12, 8);
    m_searchField = new QLineEdit(filters);
    m_searchField->setObjectName(u"compositeProductsSearch"_s);
    m_searchField->setPlaceholderText(u"بحث..."_s);
    m_searchField->addAction(MaterialIcons::icon(u"search"_s, kGrey, 18), QLineEdit::LeadingPosition);
    m_searchField->setStyleSheet(u"QLineEdit { background:#EEEEEE; color:#212121; border:none; border-radius:10px;"
                                 " padding:8px; font-size:14px; }"_s);
    // Typing goes through the delay in onSearchTyped and not straight to the filter.
    connect(m_searchField, &QLineEdit::textChanged, this, &CompositeProductsScreen::onSearchTyped);
    filterColumn->addWidget(m_searchField);
    // The keys are the very strings that _filter compares, so a key changed here must be changed
    // there and in clearFilters too. m_filter gives the chip selected at the start.
    m_chips = new TavoFilterBar({{u"all"_s, u"الكل"_s, u"apps"_s, std::nullopt},
                                 {u"active"_s, u"نشط"_s, u"check_circle"_s, kGreen},
                                 {u"inactive"_s, u"متوقف"_s, u"pause_circle"_s, kOrange}},
                                m_filter, [this](const QString &key) { setStatusFilter(key); }, filters);
    filterColumn->addWidget(m_chips);
    mainColumn->addWidget(filters);

    // Left empty here: redrawStats puts its current widget into this slot and takes the old one
    // out.
    m_statsSlot = new QVBoxLayout;
    m_statsSlot->setContentsMargins(12, 0, 12, 0);
    mainColumn->addLayout(m_statsSlot);

    m_scroll = new QScrollArea(m_main);
    m_scroll->setObjectName(u"compositeProductsScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // More cards as the list nears its end.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The next batch is due one viewport before the end: with a maximum of 2000 and a viewport
        // of 600 it starts at 1400. New cards raise the maximum, so the condition clears until the
        // user gets near the end again.
        if (value >= m_scroll->verticalScrollBar()->maximum() - m_scroll->viewport()->height())
            addCardBatch();
    });
    m_scroll->setStyleSheet(u"QScrollArea { background:#F5F5F5; border:none; }"
                            " QScrollArea > QWidget > QWidget { background:#F5F5F5; }"_s);
    mainColumn->addWidget(m_scroll, 1);
    m_body->addWidget(m_main);
    column->addWidget(m_body, 1);

    // The button belongs to the content page and sits below the stack, so switching the stack's
    // page does not hide it; redraw sets its visibility by access.
    m_newButton = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 20), kNewBundle, content);
    m_newButton->setObjectName(u"compositeProductsNew"_s);
    m_newButton->setCursor(Qt::PointingHandCursor);
    m_newButton->setMinimumHeight(48);
    m_newButton->setStyleSheet(u"QPushButton { color:white; background:#1976D2; border:none; border-radius:24px;"
                               " padding:10px 20px; font-size:15px; font-weight:bold; }"_s);
    connect(m_newButton, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    auto *foot = new QHBoxLayout;
    foot->setContentsMargins(16, 8, 16, 16);
    foot->addStretch();
    foot->addWidget(m_newButton);
    column->addLayout(foot);
    return content;
}

// ---- drawing ----

void CompositeProductsScreen::redraw()
{
    // Until buildContent has run there is nothing to draw into.
    if (!m_body)
        return;
    // Recorded for resizeEvent, which compares against the width mode last drawn.
    m_lastCompact = isCompact();
    const ShopState shop = m_services->shopState();
    // The order matters: a missing shop is reported only when loading is over and has not failed,
    // so "no shop" does not flash up while the shop is on its way.
    if (shop.status == LoadStatus::loading) {
        m_body->setCurrentWidget(m_shopLoading);
    } else if (shop.status == LoadStatus::failed) {
        m_shopMessage->setText(kFailed);
        m_body->setCurrentWidget(m_shopMessage);
    } else if (!shop.shop || shop.shop->id.isEmpty()) {
        m_shopMessage->setText(kNoShop);
        m_body->setCurrentWidget(m_shopMessage);
    } else {
        m_body->setCurrentWidget(m_main);
    }
    // Access is read again on every redraw, so the button follows a change of rights along with
    // the rest.
    m_newButton->setVisible(m_services->access().changesCatalogue());
    // Every cause of a full redraw (the bundles, the catalogue, the stocks, the shop, the width)
    // changes what a card shows.
    m_cardPool.clear();
    redrawStats();
    redrawList();
}

// Replaces the counter widget as a whole on each call instead of updating the numbers in place.
void CompositeProductsScreen::redrawStats()
{
    if (m_stats) {
        // deleteLater acts only when control is back in the event loop. Hiding the old counters
        // and taking them out of the layout now keeps them from appearing next to the new ones
        // until then.
        m_stats->hide();
        m_statsSlot->removeWidget(m_stats);
        m_stats->setParent(nullptr);
        m_stats->deleteLater();
        m_stats = nullptr;
    }
    if (!m_services->composites)
        return;
    using Status = CompositeProductController::State::Status;
    const Status status = m_services->composites->state().status;
    // After an error the slot stays empty; the failure message is shown in the list's place.
    if (status == Status::Error)
        return;
    if (status == Status::Loading) {
        m_stats = new QWidget(m_main);
        auto *row = new QHBoxLayout(m_stats);
        row->addWidget(new LoadingSpinner(m_stats), 0, Qt::AlignCenter);
    } else {
        m_stats = _buildStats();
    }
    m_stats->setObjectName(u"compositeProductsStats"_s);
    m_statsSlot->addWidget(m_stats);
    m_stats->show();
}

// Needs a controller, which redrawStats has checked. The figures cover all bundles whatever the
// search and status filter: five bundles with three active show 5, 3 and 2, and the value adds up
// the prices of the inactive ones too.
QWidget *CompositeProductsScreen::_buildStats()
{
    const QList<CompositeProduct> &all = m_services->composites->state().composites;
    int active = 0;
    double value = 0;
    // Fetched once before the loop, so the sum does not go through the cache check for every
    // bundle.
    const QHash<QString, double> prices = _priceMap();
    for (const CompositeProduct &b : all) {
        if (b.isActive)
            ++active;
        value += b.calculatePrice(prices);
    }
    const bool compact = isCompact();
    auto *row = new QWidget(m_main);
    // Side by side on a wide window; on a phone two by two, so a grouped sum is never cut.
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(compact ? 6 : 10);
    const struct {
        const char *key;
        QString icon;
        QString value;
        QString label;
        QColor colour;
    } tiles[] = {{"total", u"card_giftcard"_s, QString::number(all.size()), u"إجمالي"_s, kBlue},
                 {"active", u"check_circle"_s, QString::number(active), u"نشط"_s, kGreen},
                 {"inactive", u"pause_circle"_s, QString::number(all.size() - active), u"متوقف"_s, kOrange},
                 {"value", u"payments"_s, formatAmount(value), u"القيمة"_s, kGreen}};
    int i = 0;
    for (const auto &t : tiles) {
        auto *tile = new TavoKanbanCounter({.icon = t.icon, .value = t.value, .label = t.label, .color = t.colour,
                                            .onTap = {}, .compact = compact},
                                           row);
        tile->setObjectName(u"compositeStat_"_s + QString::fromUtf8(t.key));
        // In compact mode the tiles fill two columns row by row: tile 2 goes to row 1, column 0.
        // Wide mode keeps all four in row 0.
        if (compact)
            grid->addWidget(tile, i / 2, i % 2);
        else
            grid->addWidget(tile, 0, i);
        ++i;
    }
    // Equal stretch on the columns in use gives the tiles the same share of the width.
    for (int c = 0; c < (compact ? 2 : 4); ++c)
        grid->setColumnStretch(c, 1);
    return row;
}

QWidget *CompositeProductsScreen::stateView(const QString &text)
{
    // Made without a parent: redrawList hands the page to the scroll area, which then owns it.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *l = label(text, page, u"color:#424242; font-size:15px;"_s);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    column->addWidget(l, 1);
    return page;
}

// Shown when the shop has no bundles at all; when the filters merely hide them, noResultsView is
// used, which offers to clear the filters.
QWidget *CompositeProductsScreen::emptyView()
{
    auto *page = new QWidget;
    page->setObjectName(u"compositeProductsEmpty"_s);
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(iconLabel(u"card_giftcard"_s, QColor(0x9E, 0x9E, 0x9E), 72, page), 0, Qt::AlignHCenter);
    auto *title = label(u"ما في باقات"_s, page, u"color:#212121; font-size:18px; font-weight:bold;"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *hint = label(u"أنشئ أول باقة منتجات"_s, page, u"color:#616161; font-size:14px;"_s);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch();
    return page;
}

QWidget *CompositeProductsScreen::noResultsView()
{
    auto *page = new QWidget;
    page->setObjectName(u"compositeProductsNoResults"_s);
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(iconLabel(u"search_off"_s, QColor(0x9E, 0x9E, 0x9E), 64, page), 0, Qt::AlignHCenter);
    auto *title = label(u"ما في نتائج"_s, page, u"color:#212121; font-size:16px; font-weight:bold;"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *clear = new QPushButton(u"مسح الفلاتر"_s, page);
    clear->setObjectName(u"compositeProductsClearFilters"_s);
    clear->setStyleSheet(u"QPushButton { color:#1976D2; background:transparent; border:1px solid #1976D2; border-radius:8px;"
                         " padding:6px 14px; }"_s);
    connect(clear, &QPushButton::clicked, this, &CompositeProductsScreen::clearFilters);
    column->addWidget(clear, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

// Shows either a single state page (loading, failed, empty, no results) or the cards of the
// filtered bundles. The state pages are thrown away after use, while the page of cards is made
// once and refilled, so the two are swapped in the scroll area with care for who owns them.
void CompositeProductsScreen::redrawList()
{
    if (!m_scroll)
        return;
    QWidget *page = nullptr;
    using Status = CompositeProductController::State::Status;
    // Stands in when there is no controller, so the code below can read one state in either case.
    const CompositeProductController::State empty;
    const CompositeProductController::State &state = m_services->composites ? m_services->composites->state() : empty;
    if (state.status == Status::Loading) {
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addWidget(new LoadingSpinner(page), 0, Qt::AlignCenter);
    } else if (state.status == Status::Error) {
        page = stateView(kFailed);
    } else {
        // A copy of the matching bundles. addCardBatch counts through it with m_built, so the two
        // must be reset together.
        m_shown = _filter();
        // The unfiltered list tells the two empty cases apart: no bundles at all, or none that
        // match.
        if (m_shown.isEmpty())
            page = state.composites.isEmpty() ? emptyView() : noResultsView();
    }
    if (page) {
        // With nothing shown and nothing built, a scroll event on this page adds no cards.
        m_shown.clear();
        m_built = 0;
        // The cards' page and its cards stay for the next list; the other pages are made each time.
        if (m_cardsPage && m_scroll->widget() == m_cardsPage) {
            // QScrollArea deletes the widget it holds when given another. Taking the cards' page
            // out first and giving it this screen as parent keeps it and its cards alive.
            m_scroll->takeWidget();
            m_cardsPage->setParent(this);
            m_cardsPage->hide();
        }
        m_scroll->setWidget(page);
        m_listArea = page;
        Q_EMIT redrawn();
        return;
    }

    const bool compact = isCompact();
    // The stretch added here stays the last item of the column for good. It pushes a short list to
    // the top, and cards are inserted before it.
    if (!m_cardsPage) {
        m_cardsPage = new QWidget;
        m_cardsPage->setObjectName(u"compositeProductsCards"_s);
        m_cardColumn = new QVBoxLayout(m_cardsPage);
        m_cardColumn->addStretch();
    }
    m_cardColumn->setContentsMargins(compact ? 8 : 12, 4, compact ? 8 : 12, 12);
    m_cardColumn->setSpacing(compact ? 8 : 10);
    // The cards of the last list leave the column but are kept: a search that narrows or widens
    // the list shows most of them again, and making a styled card costs far more than showing it.
    while (m_cardColumn->count() > 1) {
        // The loop stops at one item, which is the stretch. takeAt gives up only the layout item,
        // so deleting it leaves the card itself as a hidden child of the page.
        QLayoutItem *item = m_cardColumn->takeAt(0);
        if (QWidget *card = item->widget())
            card->hide();
        delete item;
    }
    m_built = 0;
    // If a state page is in place, the scroll area deletes it here.
    if (m_scroll->widget() != m_cardsPage)
        m_scroll->setWidget(m_cardsPage);
    m_listArea = m_cardsPage;
    // Moving the scroll bar to the top emits valueChanged, whose handler may call addCardBatch.
    // The flag holds that back, so the first batch is added once, by the call below.
    m_relisting = true;
    m_scroll->verticalScrollBar()->setValue(0);
    m_relisting = false;
    addCardBatch();
    // Trimmed after the first batch has asked for its cards, so those can still come from the
    // pool.
    m_cardPool.trim();
    // Emitted once per call on both paths, for state pages and for cards, when the new list is in
    // place.
    Q_EMIT redrawn();
}

void CompositeProductsScreen::addCardBatch()
{
    // Nothing to add while the list is being reset, while a state page is shown, or once every
    // bundle has its card.
    if (m_relisting || !m_cardColumn || m_listArea != m_cardsPage || m_built >= m_shown.size())
        return;
    const bool compact = isCompact();
    const bool costs = m_services->access().seesCostFigures();
    // Width mode and cost access are built into a card, so cards made under other settings must
    // not be used again. They are compared here as well as on a redraw because this method also
    // runs from scrolling.
    if (compact != m_poolCompact || costs != m_poolCosts) {
        m_cardPool.clear();
        m_poolCompact = compact;
        m_poolCosts = costs;
    }
    // The last batch may be short: with batches of 20 and 45 bundles, the end is 20, then 40, then
    // 45. m_built carries on from where the previous call stopped.
    const int end = std::min<int>(int(m_shown.size()), m_built + kCardBatch);
    for (; m_built < end; ++m_built) {
        const CompositeProduct &bundle = m_shown[m_built];
        // The pool is asked by bundle id and is given the means to build the card. The lambda
        // captures by reference, so it must not be kept beyond this call.
        QWidget *card = m_cardPool.take(bundle.id, [&] { return _card(bundle, compact); });
        // One before the end, so the stretch stays last and the cards keep the order of m_shown.
        m_cardColumn->insertWidget(m_cardColumn->count() - 1, card);
        // Shown (and styled) now, not at the layout's next pass.
        card->show();
    }
}

// Gives the built cards from top to bottom, not all matching bundles. Pooled cards outside the
// column are not included, and the closing stretch is passed over because it has no widget. While
// a state page is shown the list is empty.
QList<QWidget *> CompositeProductsScreen::cards() const
{
    QList<QWidget *> found;
    if (!m_listArea || m_listArea != m_cardsPage || !m_cardColumn)
        return found;
    for (int i = 0; i < m_cardColumn->count(); ++i)
        if (QWidget *w = m_cardColumn->itemAt(i)->widget(); w && w->objectName() == u"compositeCard"_s)
            found.append(w);
    return found;
}

// Builds a card as a snapshot: figures, names and access are read once and nothing updates them
// later. That is why redraw empties the pool when any of them may have changed. The tap handler
// holds its own copy of the bundle, so it does not depend on m_shown, which is replaced on every
// listing.
QWidget *CompositeProductsScreen::_card(const CompositeProduct &bundle, bool compact)
{
    QPointer<CompositeProductsScreen> self(this);
    // Made in the list it goes to: a card made elsewhere and moved in has every styled label
    // polished twice.
    auto *card = new TappableFrame([self, bundle] { if (self) startDetached(self->_details(bundle), u"bundle details"_s); },
                                   m_cardsPage);
    card->setObjectName(u"compositeCard"_s);
    card->setProperty("bundleId", bundle.id);
    card->setStyleSheet(u"#compositeCard { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    const bool costs = m_services->access().seesCostFigures();
    const Figures f = figuresOf(bundle);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(compact ? 10 : 14, compact ? 8 : 12, compact ? 10 : 14, compact ? 8 : 12);
    column->setSpacing(compact ? 6 : 8);

    auto *head = new QHBoxLayout;
    head->addWidget(iconLabel(u"card_giftcard"_s, kBlue, compact ? 26 : 32, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    auto *name = label(bundle.name, card, u"color:#212121; font-weight:bold; font-size:%1px;"_s.arg(compact ? 15 : 16));
    name->setObjectName(u"compositeCardName"_s);
    name->setWordWrap(true);
    texts->addWidget(name);
    if (bundle.description && !bundle.description->isEmpty()) {
        auto *desc = label(QString(), card, u"color:#616161; font-size:13px;"_s);
        desc->setObjectName(u"compositeCardDescription"_s);
        // Shortened to a fixed width according to the mode, not to the card's real width, so the
        // description keeps to one line. The tooltip has the full text.
        desc->setText(desc->fontMetrics().elidedText(*bundle.description, Qt::ElideRight, compact ? 200 : 420));
        desc->setToolTip(*bundle.description);
        texts->addWidget(desc);
    }
    auto *badges = new QHBoxLayout;
    QLabel *status = badge(bundle.isActive ? u"نشط"_s : u"متوقف"_s, bundle.isActive ? kGreen : kOrange, card);
    status->setObjectName(u"compositeCardStatus"_s);
    badges->addWidget(status);
    QLabel *type = badge(pricingTypeLabel(bundle.pricingType), kBlue, card);
    type->setObjectName(u"compositeCardType"_s);
    badges->addWidget(type);
    badges->addStretch();
    texts->addLayout(badges);
    head->addLayout(texts, 1);

    auto *stock = new QFrame(card);
    stock->setObjectName(u"compositeCardAvailable"_s);
    // Less than one whole bundle in stock turns the box red.
    const bool none = f.available < 1;
    stock->setStyleSheet(none ? u"#compositeCardAvailable { background:#FFEBEE; border-radius:10px; }"_s
                              : u"#compositeCardAvailable { background:#E8F5E9; border-radius:10px; }"_s);
    auto *stockColumn = new QVBoxLayout(stock);
    stockColumn->setContentsMargins(10, 6, 10, 6);
    auto *count = label(QString::number(f.available), stock,
                        u"color:%1; font-size:%2px; font-weight:bold;"_s.arg(css(none ? kRed : kGreen)).arg(compact ? 18 : 22));
    count->setObjectName(u"compositeCardAvailableCount"_s);
    count->setAlignment(Qt::AlignCenter);
    stockColumn->addWidget(count);
    auto *word = label(u"متوفر"_s, stock, u"color:%1; font-size:12px;"_s.arg(css(none ? kRed : kGreen)));
    word->setAlignment(Qt::AlignCenter);
    stockColumn->addWidget(word);
    head->addWidget(stock, 0, Qt::AlignTop);
    column->addLayout(head);

    auto *line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color:#EEEEEE;"_s);
    column->addWidget(line);

    auto *figures = new QHBoxLayout;
    // Adds one column with the value above its caption. Each call adds the next column with equal
    // stretch, so the calls below set the order.
    const auto figure = [&](const char *key, const QString &caption, const QString &value, const QColor &colour) {
        auto *box = new QVBoxLayout;
        auto *v = label(value, card, u"color:%1; font-weight:bold; font-size:%2px;"_s.arg(css(colour)).arg(compact ? 13 : 15));
        v->setObjectName(u"compositeFigure_"_s + QString::fromUtf8(key));
        v->setAlignment(Qt::AlignCenter);
        box->addWidget(v);
        auto *c = label(caption, card, u"color:#616161; font-size:12px;"_s);
        c->setAlignment(Qt::AlignCenter);
        box->addWidget(c);
        figures->addLayout(box, 1);
    };
    figure("price", u"السعر"_s, formatAmount(f.price), kBlue);
    // Without cost access the price is the only figure, since profit and margin would let the cost
    // be worked out.
    if (costs) {
        figure("cost", u"التكلفة"_s, formatAmount(f.cost), kOrange);
        // A profit of exactly 0 is shown in red, and a margin of exactly 20 in orange: both limits
        // must be exceeded for green.
        figure("profit", u"الربح"_s, formatAmount(f.profit), f.profit > 0 ? kGreen : kRed);
        figure("margin", u"الهامش"_s, formatMargin(f.margin), f.margin > 20 ? kGreen : kOrange);
    }
    column->addLayout(figures);

    auto *parts = label(u"المكونات ("_s + QString::number(bundle.components.size()) + u")"_s, card,
                        u"color:#424242; font-size:13px; font-weight:bold;"_s);
    column->addWidget(parts);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    auto *chipColumn = new QVBoxLayout;
    int shown = 0;
    // At most four components are shown as chips; the rest are only counted below.
    for (const CompositeComponent &c : bundle.components) {
        if (shown == 4)
            break;
        auto *chip = label(componentName(c) + u" ×"_s + QString::number(c.quantity), card,
                           u"QLabel { color:#0D47A1; background:#E3F2FD; border-radius:8px; padding:2px 8px; font-size:12px; }"_s);
        chip->setObjectName(u"compositeCardChip"_s);
        chips->addWidget(chip);
        ++shown;
        // On a narrow window a new row begins after the second chip, but only if a third follows.
        // Five components give two rows of two and then "+1"; exactly two components give one row
        // and no empty one.
        if (compact && shown % 2 == 0 && shown < bundle.components.size() && shown < 4) {
            chips->addStretch();
            chipColumn->addLayout(chips);
            chips = new QHBoxLayout;
            chips->setSpacing(6);
        }
    }
    // The last row is closed here, because the loop only finishes a row when it starts another.
    chips->addStretch();
    chipColumn->addLayout(chips);
    column->addLayout(chipColumn);
    if (bundle.components.size() > 4) {
        auto *more = label(u"+"_s + QString::number(bundle.components.size() - 4) + u" أخرى"_s, card,
                           u"color:#616161; font-size:12px;"_s);
        more->setObjectName(u"compositeCardMore"_s);
        column->addWidget(more);
    }
    return card;
}

// ---- the sheet and its actions ----

QCoro::Task<void> CompositeProductsScreen::_details(CompositeProduct bundle)
{
    // The bundle came in by value, so it lives in the coroutine's frame for as long as the sheet
    // is open, whatever happens to the card that was tapped.
    QPointer<CompositeProductsScreen> self(this);
    // Prices, costs and access are fixed before the wait, so the sheet shows one consistent set of
    // figures.
    const QHash<QString, double> prices = _priceMap();
    const QHash<QString, double> costs = _costMap();
    const double price = bundle.calculatePrice(prices);
    const double cost = bundle.calculateCOGS(costs);
    const CatalogueAccess access = m_services->access();
    // Entry i belongs to component i, and the sheet relies on that when it adds the quantities. An
    // amount is price times quantity: 1500 with a quantity of 3 gives 4500. A product without a
    // known price counts as 0.
    QList<QPair<QString, QString>> lines;
    for (const CompositeComponent &c : bundle.components)
        lines.append({componentName(c), formatAmount(prices.value(c.componentProductId, 0) * c.quantity)});

    const SheetHeights heights{0.6, 0.4, 0.9};
    // Captures by reference: the locals it uses stay in the coroutine's frame while the coroutine
    // waits for the sheet.
    std::function<QWidget *(FormBottomSheet *)> build = [&](FormBottomSheet *sheet) {
        sheet->setObjectName(u"compositeDetailsSheet"_s);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *page = new QWidget;
        page->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 4, 16, 16);
        column->setSpacing(10);
        auto *name = label(bundle.name, page, u"color:#212121; font-size:20px; font-weight:bold;"_s);
        name->setObjectName(u"compositeDetailsName"_s);
        name->setWordWrap(true);
        // Room for two lines of the name plus a small margin; a longer one does not push the
        // figures down.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 8);
        column->addWidget(name);
        if (bundle.description && !bundle.description->isEmpty()) {
            auto *desc = label(*bundle.description, page, u"color:#616161; font-size:14px;"_s);
            desc->setWordWrap(true);
            column->addWidget(desc);
        }
        // Adds a titled frame to the column and returns its inner layout, which the caller then
        // fills with rows.
        const auto card = [&](const QString &title) {
            auto *frame = new QFrame(page);
            frame->setObjectName(u"compositeDetailsCard"_s);
            frame->setStyleSheet(u"#compositeDetailsCard { background:#FAFAFA; border:1px solid #E0E0E0; border-radius:10px; }"_s);
            auto *inner = new QVBoxLayout(frame);
            inner->addWidget(label(title, frame, u"color:#212121; font-weight:bold; font-size:15px;"_s));
            column->addWidget(frame);
            return inner;
        };
        // The labels are made without a parent and receive one when the row joins a layout that
        // already sits on a frame.
        const auto row = [](QVBoxLayout *into, const QString &caption, const QString &value, const QColor &colour,
                            const QString &key) {
            auto *r = new QHBoxLayout;
            r->addWidget(label(caption, nullptr, u"color:#424242; font-size:14px;"_s));
            r->addStretch();
            auto *v = label(value, nullptr, u"color:%1; font-size:14px; font-weight:bold;"_s.arg(css(colour)));
            v->setObjectName(key);
            r->addWidget(v);
            into->addLayout(r);
        };
        QVBoxLayout *money = card(u"الملخص المالي"_s);
        row(money, u"سعر البيع"_s, formatAmount(price), kBlue, u"compositeDetailsPrice"_s);
        if (access.seesCostFigures()) {
            row(money, u"التكلفة"_s, formatAmount(cost), kOrange, u"compositeDetailsCost"_s);
            // Profit is taken here as price minus cost, not from calculateGrossProfit as on the
            // card, so a change to that calculation does not reach this line by itself. Equal
            // price and cost show red.
            row(money, u"الربح"_s, formatAmount(price - cost), price > cost ? kGreen : kRed, u"compositeDetailsProfit"_s);
        }
        QVBoxLayout *parts = card(u"المكونات ("_s + QString::number(bundle.components.size()) + u")"_s);
        for (int i = 0; i < bundle.components.size(); ++i) {
            auto *r = new QHBoxLayout;
            auto *qty = label(u"×"_s + QString::number(bundle.components[i].quantity), nullptr,
                              u"QLabel { color:#0D47A1; background:#E3F2FD; border-radius:6px; padding:2px 6px; font-weight:bold; }"_s);
            r->addWidget(qty);
            auto *n = label(lines[i].first, nullptr, u"color:#212121; font-size:14px;"_s);
            n->setObjectName(u"compositeDetailsLineName"_s);
            n->setWordWrap(true);
            r->addWidget(n, 1);
            auto *v = label(lines[i].second, nullptr, u"color:#424242; font-size:14px;"_s);
            v->setObjectName(u"compositeDetailsLineAmount"_s);
            r->addWidget(v);
            parts->addLayout(r);
        }
        // The buttons only close the sheet with a key; the action itself starts after the wait,
        // when the sheet has given its answer. Each key must match a comparison at the end of this
        // method.
        if (access.changesCatalogue()) {
            auto *buttons = new QHBoxLayout;
            QPushButton *edit = sheetButton(u"تعديل"_s, u"edit"_s, kBlue, false, page);
            edit->setObjectName(u"compositeDetailsEdit"_s);
            QObject::connect(edit, &QPushButton::clicked, sheet, [sheet] { sheet->finish(u"edit"_s); });
            buttons->addWidget(edit, 1);
            QPushButton *toggle = bundle.isActive ? sheetButton(u"إيقاف"_s, u"pause"_s, kOrange, false, page)
                                                  : sheetButton(u"تفعيل"_s, u"play_arrow"_s, kGreen, false, page);
            toggle->setObjectName(u"compositeDetailsToggle"_s);
            QObject::connect(toggle, &QPushButton::clicked, sheet, [sheet] { sheet->finish(u"toggle"_s); });
            buttons->addWidget(toggle, 1);
            column->addLayout(buttons);
            QPushButton *remove = sheetButton(u"حذف الباقة نهائياً"_s, u"delete_forever"_s, kRed, true, page);
            remove->setObjectName(u"compositeDetailsDelete"_s);
            QObject::connect(remove, &QPushButton::clicked, sheet, [sheet] { sheet->finish(u"delete"_s); });
            column->addWidget(remove);
        }
        column->addStretch();
        scroll->setWidget(page);
        return scroll;
    };
    // Named before the wait: the compiler would free a temporary of the awaited call twice.
    auto sheetTask = showFormBottomSheet(this, heights, std::move(build));
    const std::optional<QVariant> answer = co_await std::move(sheetTask);
    // No answer means the sheet was left without choosing. The screen may also have gone while it
    // was open, and then no member may be touched.
    if (!self || !answer)
        co_return;
    const QString action = answer->toString();
    if (action == u"edit"_s)
        openEditor(bundle);
    else if (action == u"toggle"_s)
        co_await _toggleActive(bundle);
    else if (action == u"delete"_s)
        co_await _confirmDelete(bundle);
}

QCoro::Task<void> CompositeProductsScreen::_toggleActive(CompositeProduct bundle)
{
    const std::optional<QString> shopId = m_services->shopId();
    // One switch at a time: further requests are dropped while one is running. Access is checked
    // again, since it may have changed while the sheet was open.
    if (m_toggling || !shopId || !m_services->access().changesCatalogue())
        co_return;
    m_toggling = true;
    QPointer<CompositeProductsScreen> self(this);
    // Holding the shared pointer keeps the controller alive through the wait even if the screen
    // and its services go away.
    std::shared_ptr<CompositeProductController> controller = m_services->composites;
    // Only the active flag differs from the bundle on the card; the copy is what gets saved, and
    // it also decides which message is shown.
    const CompositeProduct copy = bundle.copyWith({.isActive = !bundle.isActive});
    // Stays false when the update throws, so an exception and a plain refusal end in the same
    // message.
    bool saved = false;
    try {
        auto update = controller->updateComposite(copy, *shopId);
        saved = co_await std::move(update);
    } catch (const std::exception &e) {
        qCWarning(lcCompositeProducts) << "bundle" << bundle.id << "not switched:" << e.what();
    }
    if (!self)
        co_return;
    // Reached after success and after a caught exception alike, so a failed switch does not block
    // the next one.
    m_toggling = false;
    // A switch that did not reach the store says so: the bundle is still as it was.
    if (!saved)
        _msg(kFailed, true);
    else
        _msg(copy.isActive ? kActivated : kDeactivated);
}

QCoro::Task<void> CompositeProductsScreen::_confirmDelete(CompositeProduct bundle)
{
    const std::optional<QString> shopId = m_services->shopId();
    if (m_deleting || !shopId || !m_services->access().changesCatalogue())
        co_return;
    // Set before the question is shown, so a second question cannot open while the first waits.
    // Each way out with the screen still alive has to reset it.
    m_deleting = true;
    QPointer<CompositeProductsScreen> self(this);
    // The dialog is a child of the screen and goes with it, so it is held by a guarded pointer and
    // checked again after the wait.
    QPointer<KitMessageDialog> question = new KitMessageDialog(
        u"حذف الباقة نهائياً؟"_s, u"هل أنت متأكد من حذف \""_s + bundle.name + u"\"؟\n\nهذا الإجراء لا يمكن التراجع عنه."_s,
        this);
    question->setObjectName(u"compositeDeleteDialog"_s);
    question->addButton(u"إلغاء"_s, KitMessageDialog::Role::reject);
    QPushButton *confirm = question->addButton(u"حذف"_s, KitMessageDialog::Role::accept);
    confirm->setObjectName(u"compositeDeleteConfirm"_s);
    confirm->setStyleSheet(u"QPushButton { color:white; background:#C62828; border:none; border-radius:8px; padding:8px 16px; }"_s);
    question->open();
    const int answer = co_await qCoro(question.data(), &QDialog::finished);
    if (question)
        question->deleteLater();
    if (!self)
        co_return;
    // Any result other than the accepting button leaves the bundle alone and frees the flag for
    // the next attempt.
    if (answer != QDialog::Accepted) {
        m_deleting = false;
        co_return;
    }
    std::shared_ptr<CompositeProductController> controller = m_services->composites;
    bool deleted = false;
    // Filled only when the removal throws; when the controller answers false, the message carries
    // no detail.
    QString error;
    try {
        auto removal = controller->deleteComposite(bundle.id, *shopId);
        deleted = co_await std::move(removal);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        qCWarning(lcCompositeProducts) << "bundle" << bundle.id << "not deleted:" << e.what();
    }
    if (!self)
        co_return;
    m_deleting = false;
    if (!deleted) {
        _msg(kDeleteFailed + error, true);
        co_return;
    }
    _msg(kDeleted);
    // The list is fetched again after a delete, whereas a switch asks for no reload of its own.
    _load();
}

void CompositeProductsScreen::_msg(const QString &message, bool failure)
{
    // Messages are kept in the order shown, failures included, in addition to the toast.
    m_messages.append(message);
    showSnackBar(this, message, failure ? ToastKind::error : ToastKind::info);
}

void CompositeProductsScreen::_showHelp()
{
    auto *help = new KitMessageDialog(kTitle,
                                      u"الباقة هي مجموعة منتجات تباع معاً بسعر واحد.\n\n"
                                      "• سعر ثابت: سعر محدد\n"
                                      "• مجموع: مجموع أسعار المكونات\n"
                                      "• مخفّض: خصم على المجموع\n\n"
                                      "المخزون يُحسب من أقل مكون متاح."_s,
                                      this);
    help->setObjectName(u"compositeHelpDialog"_s);
    // Nobody waits for this dialog, so it deletes itself when closed.
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->setDefaultButton(help->addButton(u"فهمت"_s, KitMessageDialog::Role::accept));
    help->open();
}

// Opens the editor for the given bundle, or for a new one when there is none. Inside a navigator
// the editor becomes a page on its stack, otherwise a window of its own; either way the list loads
// again once the editor is gone.
void CompositeProductsScreen::openEditor(std::optional<CompositeProduct> bundle)
{
    QWidget *page = CompositeManagerScreen::page(m_services->container, std::move(bundle));
    QPointer<CompositeProductsScreen> self(this);
    QPointer<QWidget> shown(page);
    if (Navigator *navigator = Navigator::enclosing(this)) {
        // The list follows whatever the editor did, however it was left: once the page is off the
        // stack, the list loads again.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(navigator, &Navigator::pagesChanged, this, [self, shown, navigator, connection] {
            // The signal also comes for other changes to the stack, such as a page pushed on top
            // of the editor. As long as the editor is still on the stack the wait goes on; a null
            // pointer means it was destroyed and counts as gone.
            if (shown && navigator->indexOf(shown) >= 0)
                return;
            // Disconnected first, so one editor causes one reload. The handle sits behind a shared
            // pointer because the lambda is created before connect returns it.
            QObject::disconnect(*connection);
            if (self)
                self->_load();
        });
        navigator->push(page);
        return;
    }
    // Without a navigator, the destruction of the page is the sign that the editor was left. This
    // relies on the delete-on-close attribute set below: a page merely hidden on closing would
    // never trigger the reload.
    connect(page, &QObject::destroyed, this, [self] {
        if (self)
            self->_load();
    });
    page->setAttribute(Qt::WA_DeleteOnClose);
    // The window flag keeps the editor a separate window although it has a parent, which also
    // deletes it if it is still open when the parent goes.
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

} // namespace norvale
