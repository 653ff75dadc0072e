/*
 * Shows one product's variants as cards, narrowed by a search text and two switches, with actions
 * to add, edit, copy, delete, apply templates and fill in barcodes. The constructor builds every
 * page up front, the first show starts a load, and the controller's change signal leads to
 * refresh, which picks the page, updates the figures and hands over to redrawList. That filters
 * the list and lets buildMoreCards add cards batch by batch as the user scrolls. The controller's
 * list is shared with other products, so its owner is checked before it is drawn. Dialogs open
 * without blocking, and their results come back through signals and detached coroutines.
 */
#include "features/products/presentation/variant_manager_screen.h"

#include "core/base/async.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/application/variant_manager_rules.h"
#include "features/products/presentation/widgets/size_color_matrix_dialog.h"
#include "features/products/presentation/widgets/variant_templates_dialog.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

using Status = ProductVariantController::State::Status;

// The values are the page indexes of m_area, so they must keep the order in which the constructor
// adds the pages, and areaState lists its names in that order too. For example kEmpty is 2: the
// third page added, named "empty".
enum Page { kLoading, kError, kEmpty, kNoResults, kList };

// Picks a chip's base colour from the attribute's name, not its value. The tests run in order and
// the first match wins, so a name that holds both a colour word and a size word gets the first
// colour. The match is case-sensitive: "Color" matches, "color" falls through to the last one.
QColor chipColour(const QString &name)
{
    if (name.contains(u"لون"_s) || name.contains(u"Color"_s))
        return QColor(0xFF7B1FA2u);
    if (name.contains(u"مقاس"_s) || name.contains(u"Size"_s))
        return QColor(0xFFE65100u);
    return QColor(0xFF1565C0u);
}

// A card that opens the edit dialog when tapped outside its menu.
class VariantCard : public QFrame {
public:
    using QFrame::QFrame;
    // Stays empty on cards drawn without the right to change the catalogue, which makes a tap on
    // them do nothing.
    std::function<void()> onTap;

protected:
    // A release over the card's labels arrives here too, because a plain label ignores the mouse
    // and Qt passes the event to its parent. The menu button handles its own clicks, so they do
    // not open the edit dialog.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Calling an empty std::function throws, so onTap is tested before the call.
        if (event->button() == Qt::LeftButton && onTap)
            onTap();
        // The card is still there at this point: onTap opens its dialog with open(), which returns
        // at once instead of waiting for the dialog to close.
        QFrame::mouseReleaseEvent(event);
    }
};

} // namespace

// Builds all the widgets once; later changes switch pages and swap cards but never rebuild this
// frame. No variants are read here, as that waits for the first show.
VariantManagerScreen::VariantManagerScreen(VariantManagerServices services, Product product, QString shopId,
                                           QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_product(std::move(product)), m_shopId(std::move(shopId))
{
    setObjectName(u"VariantManagerScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The form gets this screen's own controller, so the dialog and the list work on the same
    // variant state.
    m_services.form.controller = m_services.controller;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    // Read once for the header and the empty page, whose buttons are fixed from here on. The cards
    // and the operations ask again each time, so they follow a later change of rights.
    const bool writes = access().changesCatalogue();
    QList<QWidget *> actions;
    // Kept in a member of its own, since refresh shows or hides it depending on whether a variant
    // lacks a barcode.
    m_backfill = TavoControlPanel::actionButton(u"qr_code"_s, u"توليد باركود للناقص"_s, [this] { _backfillBarcodes(); });
    if (writes) {
        actions.append(m_backfill);
        actions.append(TavoControlPanel::actionButton(u"auto_awesome"_s, u"قوالب سريعة"_s, [this] { _showTemplatesDialog(); }));
        actions.append(TavoControlPanel::actionButton(u"add"_s, u"إضافة متغير"_s, [this] { _showVariantDialog(); }));
        m_writeActions = actions;
    } else {
        // The button was made before the rights were checked and no panel has taken it, so it is
        // disposed of here. The null pointer is what tells refresh that there is no button to show
        // or hide.
        m_backfill->deleteLater();
        m_backfill = nullptr;
    }
    column->addWidget(new TavoControlPanel({u"إدارة المتغيرات"_s, m_product.name, u"palette"_s, actions}, m_content));

    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(12, 8, 12, 8);
    m_stats = _buildStatisticsCard();
    inner->addWidget(m_stats);
    m_search = new QLineEdit(m_content);
    m_search->setObjectName(u"variantSearch"_s);
    m_search->setPlaceholderText(u"ابحث عن متغير (الاسم، SKU، الباركود)..."_s);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Lower-cased once here, so the filter always receives the query in lower case.
        m_query = text.toLower();
        redrawList();
    });
    inner->addWidget(m_search);
    auto *chips = new QHBoxLayout;
    chips->addWidget(MaterialIcons::label(u"filter_list"_s, QColor(0xFF616161u), 20, m_content));
    m_inactive = new QPushButton(u"غير نشط"_s, m_content);
    m_low = new QPushButton(u"مخزون منخفض"_s, m_content);
    for (QPushButton *chip : {m_inactive, m_low}) {
        chip->setCheckable(true);
        chips->addWidget(chip);
    }
    chips->addStretch();
    connect(m_inactive, &QPushButton::toggled, this, [this](bool on) {
        m_inactiveOnly = on;
        redrawList();
    });
    connect(m_low, &QPushButton::toggled, this, [this](bool on) {
        m_lowOnly = on;
        redrawList();
    });
    inner->addLayout(chips);

    // The five pages are added in the order of the Page enum. Inserting one elsewhere would make
    // setCurrentIndex show the wrong page. The first page added becomes current, so the screen
    // starts on loading.
    m_area = new QStackedWidget(m_content);
    m_area->addWidget(new UnifiedLoading(m_area));
    auto *error = new QWidget(m_area);
    auto *errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch();
    errorColumn->addWidget(MaterialIcons::label(u"error_outline"_s, QColor(0xFFC62828u), 48, error), 0, Qt::AlignCenter);
    errorColumn->addWidget(new QLabel(u"⚠️ ما انتحمّلت المتغيرات"_s, error), 0, Qt::AlignCenter);
    m_errorText = new QLabel(error);
    errorColumn->addWidget(m_errorText, 0, Qt::AlignCenter);
    auto *retry = new QPushButton(u"إعادة المحاولة"_s, error);
    connect(retry, &QPushButton::clicked, this, &VariantManagerScreen::_loadVariants);
    errorColumn->addWidget(retry, 0, Qt::AlignCenter);
    errorColumn->addStretch();
    m_area->addWidget(error);
    FriendlyEmptyState::Settings empty{u"👕"_s, u"أضف موديلاتك الأولى"_s, u"اجعل متجرك أكثر تنظيماً بإضافة المقاسات والألوان"_s,
                                       QString(), {}, false};
    auto *emptyPage = new QWidget(m_area);
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addWidget(new FriendlyEmptyState(empty, emptyPage));
    if (writes) {
        auto *templates = new QPushButton(u"قوالب سريعة (مقاسات/ألوان)"_s, emptyPage);
        auto *manual = new QPushButton(u"إضافة يدوية"_s, emptyPage);
        connect(templates, &QPushButton::clicked, this, &VariantManagerScreen::_showTemplatesDialog);
        // The lambda drops the bool that clicked carries, so the dialog opens with its default
        // argument, meaning no variant.
        connect(manual, &QPushButton::clicked, this, [this] { _showVariantDialog(); });
        emptyColumn->addWidget(templates, 0, Qt::AlignCenter);
        emptyColumn->addWidget(manual, 0, Qt::AlignCenter);
    }
    emptyColumn->addStretch();
    m_area->addWidget(emptyPage);
    auto *noResults = new QWidget(m_area);
    auto *noColumn = new QVBoxLayout(noResults);
    noColumn->addStretch();
    noColumn->addWidget(MaterialIcons::label(u"search_off"_s, QColor(0xFF9E9E9Eu), 48, noResults), 0, Qt::AlignCenter);
    noColumn->addWidget(new QLabel(u"ما في نتائج"_s, noResults), 0, Qt::AlignCenter);
    noColumn->addWidget(new QLabel(u"حاول تغيير البحث أو الفلاتر"_s, noResults), 0, Qt::AlignCenter);
    auto *clear = new QPushButton(u"إزالة جميع الفلاتر"_s, noResults);
    clear->setObjectName(u"clearFilters"_s);
    connect(clear, &QPushButton::clicked, this, &VariantManagerScreen::clearFilters);
    noColumn->addWidget(clear, 0, Qt::AlignCenter);
    noColumn->addStretch();
    m_area->addWidget(noResults);
    auto *scroll = new QScrollArea(m_area);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    // This stretch remains the last item of the column for good. It keeps a short list at the top,
    // and redrawList and buildMoreCards both count on it being there.
    m_listLayout->addStretch();
    scroll->setWidget(m_list);
    m_area->addWidget(scroll);
    // The next batch is built one window height before the end, so the user seldom reaches a gap.
    // With a maximum of 2000 and a window of 600, it starts at 1400.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_scroll->verticalScrollBar()->maximum() - m_scroll->viewport()->height())
            buildMoreCards();
    });
    // A batch that does not reach past the bottom of a tall window is followed by the next at once,
    // since no scroll would ever ask for it.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &VariantManagerScreen::fillViewport);
    inner->addWidget(m_area, 1);
    column->addLayout(inner, 1);

    auto *fallback = new QWidget(this);
    auto *fallbackColumn = new QVBoxLayout(fallback);
    fallbackColumn->setContentsMargins(0, 0, 0, 0);
    fallbackColumn->addWidget(new TavoControlPanel({u"إدارة المتغيرات"_s, QString(), u"palette"_s, {}}, fallback));
    fallbackColumn->addWidget(new FriendlyEmptyState(
        {u"🔒"_s, u"هذه الميزة غير مفعّلة"_s, u"فعّل الميزة من الإعدادات → الميزات الإضافية"_s, QString(), {}, false},
        fallback), 1);
    m_gate = new FeatureGate(m_services.shop, AppFeature::advancedVariants, m_content, fallback, false, this);
    outer->addWidget(m_gate);

    // Without a controller nothing is connected and refresh returns at once, so the loading page
    // stays.
    if (m_services.controller)
        connect(m_services.controller.get(), &ProductVariantController::stateChanged, this, &VariantManagerScreen::refresh);
    // Back in the foreground, the list is read again: another till may have changed it.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The application also becomes active while it starts. Before the first show this is
        // ignored, because showEvent will do that load itself.
        if (state == Qt::ApplicationActive && m_firstShown)
            _loadVariants();
    });
    // The shared controller may already hold this product's list, which is then drawn without
    // waiting for the load.
    refresh();
}

VariantManagerScreen::~VariantManagerScreen()
{
    *m_alive = false;
}

// Worked out anew on every call rather than stored, so each check sees the employee, account and
// shop as they are at that moment.
CatalogueAccess VariantManagerScreen::access() const
{
    return CatalogueAccess::current(m_services.employee, m_services.account, m_services.shop);
}

// A widget gets this event each time it is shown again, and only the first one starts a load. The
// flag is set before the timer is queued, and it also allows refresh and the return to the
// foreground to load from then on.
void VariantManagerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    // After the first frame.
    QTimer::singleShot(0, this, &VariantManagerScreen::_loadVariants);
}

// Starts the read and returns at once; the outcome arrives through stateChanged and refresh. A
// product that has no id yet has nothing to read, so it is left alone.
void VariantManagerScreen::_loadVariants()
{
    if (!m_services.controller || !m_product.id)
        return;
    startDetached(m_services.controller->loadVariants(*m_product.id, m_shopId), u"variant manager load"_s);
}

QString VariantManagerScreen::areaState() const
{
    static const QStringList names{u"loading"_s, u"error"_s, u"empty"_s, u"noResults"_s, u"list"_s};
    return names.value(m_area->currentIndex());
}

// Finds a header button by its tooltip and treats a hidden one as absent. isHidden is used rather
// than isVisible because it looks at the button's own flag, so the answer is right even while the
// whole screen is not on display. Without write access the list is empty and the result is null.
QWidget *VariantManagerScreen::actionButton(const QString &tooltip) const
{
    for (QWidget *w : m_writeActions)
        if (w && w->toolTip() == tooltip && !w->isHidden())
            return w;
    return nullptr;
}

// Makes the card with its four figures at "0"; setFigures fills them in later. The order of
// captions, icons and m_figures must agree, because setFigures addresses the labels by index.
QWidget *VariantManagerScreen::_buildStatisticsCard()
{
    auto *card = new QFrame(m_content);
    card->setObjectName(u"variantStats"_s);
    card->setStyleSheet(u"QFrame#variantStats { background: #1565C0; border-radius: 12px; } QLabel { color: white; }"_s);
    auto *column = new QVBoxLayout(card);
    auto *row = new QHBoxLayout;
    const QStringList captions{u"إجمالي المتغيرات"_s, u"نشط"_s, u"المخزون الكلي"_s, u"مخزون منخفض"_s};
    const QStringList icons{u"style"_s, u"check_circle"_s, u"inventory"_s, u"warning"_s};
    for (int i = 0; i < 4; ++i) {
        // A divider goes before every cell but the first, giving three lines between four cells.
        if (i > 0) {
            auto *divider = new QFrame(card);
            divider->setFrameShape(QFrame::VLine);
            divider->setStyleSheet(u"color: rgba(255,255,255,80);"_s);
            row->addWidget(divider);
        }
        auto *cell = new QVBoxLayout;
        cell->addWidget(MaterialIcons::label(icons[i], Qt::white, 20, card), 0, Qt::AlignCenter);
        auto *figure = new QLabel(u"0"_s, card);
        figure->setObjectName(u"statFigure_%1"_s.arg(i));
        figure->setStyleSheet(u"font-size: 16pt; font-weight: bold; color: white;"_s);
        cell->addWidget(figure, 0, Qt::AlignCenter);
        cell->addWidget(new QLabel(captions[i], card), 0, Qt::AlignCenter);
        m_figures.append(figure);
        row->addLayout(cell, 1);
    }
    column->addLayout(row);
    m_range = new QLabel(card);
    m_range->setObjectName(u"priceRange"_s);
    column->addWidget(m_range);
    return card;
}

QStringList VariantManagerScreen::statisticFigures() const
{
    QStringList out;
    for (QLabel *l : m_figures)
        out.append(l->text());
    return out;
}

// Expects a controller, which refresh has checked before calling. The figures come from the
// product's whole list, not from what the search and the switches leave, so they hold still while
// the user types.
void VariantManagerScreen::setFigures()
{
    const ProductVariantController::State &state = m_services.controller->state();
    const VariantManagerRules::Statistics s = VariantManagerRules::statistics(state.variants);
    m_figures[0]->setText(QString::number(s.total));
    m_figures[1]->setText(QString::number(s.active));
    m_figures[1]->setStyleSheet(u"font-size: 16pt; font-weight: bold; color: #A5D6A7;"_s);
    m_figures[2]->setText(QString::number(s.activeStock));
    m_figures[3]->setText(QString::number(s.lowStock));
    // One low variant is enough to turn the figure amber; at 0 it returns to white.
    m_figures[3]->setStyleSheet(u"font-size: 16pt; font-weight: bold; color: %1;"_s.arg(s.lowStock > 0 ? u"#FFB74D"_s : u"white"_s));
    const QString range = VariantManagerRules::_formatPriceRange(s.activePrices);
    m_range->setText(range.isEmpty() ? QString() : u"نطاق السعر: "_s + range);
    // With no price range to show, the line is hidden so that it takes no room in the card.
    m_range->setVisible(!range.isEmpty());
}

// Decides what the screen shows after each change in the controller. Ownership and loading are
// tested first, then errors, so the figures and cards are never drawn from another product's list
// or from a failed read.
void VariantManagerScreen::refresh()
{
    if (!m_services.controller)
        return;
    const ProductVariantController::State &state = m_services.controller->state();
    const bool own = state.belongsTo(m_product.id.value_or(QString()), m_shopId);
    if (!own || state.status == Status::Loading) {
        // The shared list is another product's: this page shows loading and reads its own.
        m_area->setCurrentIndex(kLoading);
        m_stats->setVisible(false);
        if (m_backfill)
            m_backfill->hide();
        // Asks for this product's list when the shared one belongs to another. If the list is its
        // own and still loading, a read is already under way and a second is not needed. The timer
        // lets the controller finish sending its signal before it is called again.
        if (!own && m_firstShown)
            QTimer::singleShot(0, this, &VariantManagerScreen::_loadVariants);
        return;
    }
    if (state.status == Status::Error) {
        m_errorText->setText(state.error.isEmpty() ? u"صار خطأ — حاول مرة ثانية"_s : u"صار خطأ — حاول مرة ثانية"_s);
        m_area->setCurrentIndex(kError);
        m_stats->setVisible(false);
        if (m_backfill)
            m_backfill->hide();
        return;
    }
    m_stats->setVisible(true);
    // The list changed: every kept card may show an old copy of its variant.
    m_cards.clear();
    setFigures();
    // The barcode action appears just while at least one variant in the whole list has no barcode.
    if (m_backfill)
        m_backfill->setVisible(VariantManagerRules::anyLacksBarcode(state.variants));
    redrawList();
}

// Redraws from the list already in memory, without a read. It runs after every keystroke and
// switch change, so it leaves at once while the list is loading, failed or another product's;
// otherwise typing would replace the loading or error page.
void VariantManagerScreen::redrawList()
{
    const ProductVariantController::State &state = m_services.controller->state();
    if (!state.belongsTo(m_product.id.value_or(QString()), m_shopId) || state.status != Status::Data)
        return;
    // The cards of the last list leave the column but are kept: a search that narrows or widens
    // the list shows most of them again, and making a styled card costs far more than showing it.
    while (m_listLayout->count() > 1) {
        // takeAt hands over the layout item but not the widget inside it. Deleting the item
        // therefore leaves the card alive for reuse. The loop stops at one item, the stretch.
        QLayoutItem *item = m_listLayout->takeAt(0);
        if (QWidget *card = item->widget())
            card->hide();
        delete item;
    }
    // Menus and taps are fixed when a card is made. If the right to change the catalogue has come
    // or gone since then, the kept cards are wrong and must be made again.
    if (const bool writes = access().changesCatalogue(); writes != m_cardsWrite) {
        m_cards.clear();
        m_cardsWrite = writes;
    }
    // Tested on the unfiltered list, so a product without variants gets the page that invites
    // adding some, while a search that matches nothing gets the one that offers to clear the
    // filters.
    if (state.variants.isEmpty()) {
        m_listed.clear();
        m_area->setCurrentIndex(kEmpty);
        return;
    }
    m_listed = VariantManagerRules::_filterVariants(state.variants, m_query, m_inactiveOnly, m_lowOnly);
    if (m_listed.isEmpty()) {
        m_area->setCurrentIndex(kNoResults);
        return;
    }
    // m_built is both the number of cards in the column and the place of the next one, so it goes
    // back to 0 once the column has been emptied.
    m_built = 0;
    buildMoreCards();
    // A new result starts at the top rather than at the position the old list was scrolled to.
    m_scroll->verticalScrollBar()->setValue(0);
    m_area->setCurrentIndex(kList);
    m_cards.trim();
}

// Adds a batch when the end of the list is less than a window away. For a list that fits its
// window, both value and maximum are 0, so the test holds and batches keep coming until there is
// enough to scroll or nothing is left.
void VariantManagerScreen::fillViewport()
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (m_area->currentIndex() == kList && bar->value() >= bar->maximum() - m_scroll->viewport()->height())
        buildMoreCards();
}

void VariantManagerScreen::buildMoreCards()
{
    // Scrolling, range changes and timers can all call this close together; once every listed
    // variant has its card, the extra calls do nothing.
    if (m_built >= m_listed.size())
        return;
    // The last batch stops at the end of the list: with 50 listed, 40 built and a batch of 20, it
    // ends at 50 and not 60.
    const int until = std::min<int>(static_cast<int>(m_listed.size()), m_built + kCardBatch);
    // Painting is held back until the batch is complete, so the list is not redrawn for each card.
    m_list->setUpdatesEnabled(false);
    for (; m_built < until; ++m_built) {
        const ProductVariant &v = m_listed[m_built];
        // A kept card with this variant's id is taken back if there is one; otherwise the lambda
        // makes it.
        QWidget *card = m_cards.take(v.id.value_or(QString()), [&] { return _buildVariantCard(v); });
        // Inserting at m_built keeps the cards in list order and above the stretch.
        m_listLayout->insertWidget(m_built, card);
        // A reused card was hidden by redrawList, and a new child of a visible parent starts
        // hidden as well, so both need this.
        card->show();
    }
    m_list->setUpdatesEnabled(true);
    // Once the list is laid out: a list shorter than its window moves no scroll range.
    if (m_built < m_listed.size())
        QTimer::singleShot(0, this, &VariantManagerScreen::fillViewport);
}

// The menu actions and the tap each hold their own copy of the variant, so they act on it as it
// was drawn. That is why refresh drops the kept cards when the list changes.
QWidget *VariantManagerScreen::_buildVariantCard(const ProductVariant &v)
{
    auto *card = new VariantCard(m_list);
    card->setObjectName(u"variantCard"_s);
    card->setStyleSheet(u"QFrame#variantCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"_s);
    auto *row = new QHBoxLayout(card);
    // The two icons every card shows are drawn once for the screen.
    if (m_cardIcon.isNull())
        m_cardIcon = MaterialIcons::icon(u"checkroom"_s, QColor(0xFF9E9E9Eu), 40).pixmap(40, 40);
    auto *icon = new QLabel(card);
    icon->setPixmap(m_cardIcon);
    icon->setFixedSize(40, 40);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    auto *name = new QLabel(v.displayName(), card);
    name->setObjectName(u"variantName"_s);
    name->setWordWrap(true);
    name->setStyleSheet(u"font-weight: bold;"_s);
    nameRow->addWidget(name, 1);
    if (!v.isActive) {
        auto *archive = new QLabel(u"أرشيف"_s, card);
        archive->setStyleSheet(u"background: #EEEEEE; color: #424242; border-radius: 8px; padding: 1px 8px;"_s);
        nameRow->addWidget(archive);
    }
    texts->addLayout(nameRow);
    auto *chips = new QHBoxLayout;
    for (const auto &[key, value] : v.attributes) {
        auto *chip = new QLabel(key + u": "_s + value, card);
        const QColor c = chipColour(key);
        // Both shades come from the one base colour: a much lighter one for the background and a
        // slightly darker one for the text, which keeps the text readable.
        chip->setStyleSheet(u"background: %1; color: %2; border-radius: 8px; padding: 1px 8px;"_s.arg(c.lighter(185).name(), c.darker(120).name()));
        chips->addWidget(chip);
    }
    chips->addStretch();
    texts->addLayout(chips);
    row->addLayout(texts, 1);
    auto *prices = new QVBoxLayout;
    prices->addWidget(new QLabel(u"سعر البيع"_s, card));
    auto *retail = new QLabel(VariantManagerRules::retailText(v), card);
    retail->setObjectName(u"variantRetail"_s);
    retail->setStyleSheet(u"font-weight: bold; color: #1565C0;"_s);
    prices->addWidget(retail);
    auto *wholesale = new QLabel(VariantManagerRules::wholesaleText(v), card);
    wholesale->setObjectName(u"variantWholesale"_s);
    wholesale->setStyleSheet(u"color: #616161;"_s);
    prices->addWidget(wholesale);
    row->addLayout(prices);
    const bool low = VariantManagerRules::isLowStock(v);
    auto *stock = new QLabel((low ? u"⚠ "_s : u"📦 "_s) + QString::number(v.stock), card);
    stock->setObjectName(u"variantStock"_s);
    stock->setStyleSheet(low ? u"background: #FFEBEE; color: #C62828; border-radius: 8px; padding: 2px 8px;"_s
                             : u"background: #E8F5E9; color: #2E7D32; border-radius: 8px; padding: 2px 8px;"_s);
    row->addWidget(stock);
    // Without this right the card gets neither a menu nor a tap action and is for reading alone.
    if (access().changesCatalogue()) {
        auto *menuButton = new QToolButton(card);
        menuButton->setObjectName(u"variantMenu"_s);
        if (m_menuIcon.isNull())
            m_menuIcon = MaterialIcons::icon(u"more_vert"_s, QColor(0xFF616161u), 20);
        menuButton->setIcon(m_menuIcon);
        menuButton->setToolTip(u"خيارات"_s);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(menuButton);
        menu->addAction(u"تعديل سريع"_s, this, [this, v] { _showVariantDialog(v); });
        menu->addAction(u"نسخ البيانات"_s, this, [this, v] { _duplicateVariant(v); });
        menu->addAction(u"حذف"_s, this, [this, v] { _confirmDelete(v); });
        menuButton->setMenu(menu);
        row->addWidget(menuButton);
        card->onTap = [this, v] { _showVariantDialog(v); };
    }
    return card;
}

// Each control that really changes fires its own handler and redraws. The call at the end covers
// the case in which none of them changed.
void VariantManagerScreen::clearFilters()
{
    m_search->clear();
    m_query.clear();
    m_inactive->setChecked(false);
    m_low->setChecked(false);
    redrawList();
}

// Opens the form to add or edit. It returns while the dialog is still open, so the message about a
// save hangs on saveFinished.
void VariantManagerScreen::_showVariantDialog(std::optional<ProductVariant> variant)
{
    if (!access().changesCatalogue() || !m_product.id)
        return;
    // A variant without an id counts as an addition in the message. This is worked out before the
    // variant is moved into the dialog, after which it can no longer be read.
    const bool editing = variant && variant->id;
    // The rate is fetched on every opening, so a form never starts from the one left by an earlier
    // opening.
    if (m_services.currentRate)
        std::tie(m_services.form.usdRate, m_services.form.isShopRate) = m_services.currentRate();
    auto *dialog = new VariantFormDialog(m_services.form, m_shopId, *m_product.id, m_product.retailPriceIqd(),
                                         std::move(variant), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<VariantManagerScreen> self(this);
    connect(dialog, &VariantFormDialog::saveFinished, this, [self, editing](bool saved) {
        if (self && saved)
            showSnackBar(self, editing ? u"✅ انحدّث المتغير"_s : u"✅ انضاف المتغير"_s, ToastKind::success);
    });
    m_dialog = dialog;
    dialog->open();
}

// Writes nothing by itself: the copy goes to the form, where the user can still change or drop it.
void VariantManagerScreen::_duplicateVariant(const ProductVariant &variant)
{
    _showVariantDialog(VariantManagerRules::duplicateOf(variant));
}

// Deletes in two steps: a check of the rule on stock, then a question to the user. The controller
// is called after the second has been answered with the delete button.
void VariantManagerScreen::_confirmDelete(const ProductVariant &variant)
{
    if (!access().changesCatalogue() || !variant.id || !m_product.id)
        return;
    if (!VariantManagerRules::mayDelete(variant)) {
        // Stock on the shelf is never deleted without a trace.
        showSnackBar(this,
                     u"ما ينمسح \"%1\" وعنده مخزون %2 — نزّل مخزونه لـ 0 من شاشات المخزون أو أطفئه من مفتاح \"نشط\""_s
                         .arg(variant.displayName())
                         .arg(variant.stock),
                     ToastKind::warning, std::chrono::seconds(5));
        return;
    }
    auto *dialog = new KitMessageDialog(u"🗑️ تأكيد الحذف"_s, u"هل تريد حذف المتغير \"%1\"؟"_s.arg(variant.displayName()), this);
    dialog->setObjectName(u"variantDeleteConfirm"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->addButton(u"ارجع"_s, KitMessageDialog::Role::reject);
    QPushButton *erase = dialog->addButton(u"امسح"_s, KitMessageDialog::Role::accept);
    erase->setStyleSheet(u"background: #C62828; color: white;"_s);
    // The ids are copied because the variant may belong to a card's menu action, and that card can
    // be dropped by a refresh while the question is still open.
    const QString productId = *m_product.id;
    const QString variantId = *variant.id;
    QPointer<VariantManagerScreen> self(this);
    connect(dialog, &QDialog::finished, this, [self, dialog, erase, productId, variantId](int) {
        // finished arrives however the dialog closes, Escape included, so the button that was
        // clicked decides.
        if (!self || dialog->clickedButton() != erase)
            return;
        // The lambda captures nothing and takes everything as parameters. A coroutine copies its
        // parameters into its own frame, whereas captures would die with the temporary lambda at
        // the first suspension. The shared pointer also keeps the controller alive until the
        // delete is done.
        startDetached(
            [](QPointer<VariantManagerScreen> screen, std::shared_ptr<ProductVariantController> controller,
               QString product, QString shop, QString id) -> QCoro::Task<void> {
                const bool deleted = co_await controller->deleteVariant(product, shop, id);
                // The screen may have been closed during the wait, so it is checked again before
                // the message is shown on it.
                if (!screen)
                    co_return;
                showSnackBar(screen, deleted ? u"✅ انمسح المتغير"_s : u"❌ ما انمسح — جرب مرة ثانية"_s,
                             deleted ? ToastKind::success : ToastKind::error);
            }(self, self->m_services.controller, productId, self->m_shopId, variantId),
            u"variant delete"_s);
    });
    m_dialog = dialog;
    dialog->open();
}

void VariantManagerScreen::_showTemplatesDialog()
{
    if (!access().changesCatalogue())
        return;
    auto *dialog = new TemplatesDialog(m_services.controller, m_product, m_shopId, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<VariantManagerScreen> self(this);
    // The size and colour dialog takes over as the open dialog.
    connect(dialog, &TemplatesDialog::matrixRequested, this, [self] {
        if (!self)
            return;
        self->m_dialog = showSizeColorMatrixDialog(self, self->m_services.controller, self->m_product, self->m_shopId,
                                                   [self](std::optional<int> created) {
                                                       // The list is read again just when variants were
                                                       // created; a cancelled dialog or a count of 0 leaves
                                                       // it as it is.
                                                       if (self && created && *created > 0)
                                                           self->_loadVariants();
                                                   });
    });
    connect(dialog, &TemplatesDialog::templateChosen, this, [self](VariantTemplate chosen) {
        if (!self)
            return;
        // The work runs in its own coroutine with its own copies, so it does not depend on the
        // templates dialog, which deletes itself on closing. If the screen goes too, the template
        // is still applied and just the message is left out.
        startDetached(
            [](QPointer<VariantManagerScreen> screen, std::shared_ptr<ProductVariantController> controller,
               Product product, QString shop, VariantTemplate t) -> QCoro::Task<void> {
                const VariantBatchResultMessage message = co_await TemplatesDialog::applyTemplate(controller, product, shop, t);
                if (screen)
                    showSnackBar(screen, message.text, message.failed ? ToastKind::error : ToastKind::success);
            }(self, self->m_services.controller, self->m_product, self->m_shopId, chosen),
            u"variant template"_s);
    });
    m_dialog = dialog;
    dialog->open();
}

// Asks first, then lets the controller fill in the missing barcodes for this product.
void VariantManagerScreen::_backfillBarcodes()
{
    if (!access().changesCatalogue() || !m_product.id)
        return;
    auto *dialog = new KitMessageDialog(
        u"توليد باركود للناقص"_s,
        u"سيتم توليد باركود تلقائي لكل متغير لا يملك باركوداً، حتى يمكن مسحه في نقطة البيع. لن يتغيّر أي باركود موجود ولا السعر/المخزون."_s,
        this);
    dialog->setObjectName(u"backfillConfirm"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->addButton(u"إلغاء"_s, KitMessageDialog::Role::reject);
    QPushButton *go = dialog->addButton(u"توليد"_s, KitMessageDialog::Role::accept);
    QPointer<VariantManagerScreen> self(this);
    const QString productId = *m_product.id;
    connect(dialog, &QDialog::finished, this, [self, dialog, go, productId](int) {
        if (!self || dialog->clickedButton() != go)
            return;
        startDetached(
            [](QPointer<VariantManagerScreen> screen, std::shared_ptr<ProductVariantController> controller,
               QString product, QString shop) -> QCoro::Task<void> {
                const std::optional<int> count = co_await controller->backfillMissingBarcodes(product, shop);
                if (!screen)
                    co_return;
                // No value means the run failed, 0 means no barcode had to be made, and a larger
                // number is how many were made. The test for no value must come first, since the
                // next branch reads the count.
                if (!count)
                    showSnackBar(screen, u"صار خطأ — حاول مرة ثانية"_s, ToastKind::error);
                else if (*count < 1)
                    showSnackBar(screen, u"كل المتغيّرات لديها باركود"_s, ToastKind::info);
                else
                    showSnackBar(screen, u"✅ تم توليد باركود لـ %1 متغير"_s.arg(*count), ToastKind::success);
            }(self, self->m_services.controller, productId, self->m_shopId),
            u"variant barcodes"_s);
    });
    m_dialog = dialog;
    dialog->open();
}

} // namespace norvale
