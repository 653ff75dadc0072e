/*
 * Shows a shop's brands as a searchable list of cards and opens the dialogs that add, edit, delete
 * or browse them. The brand controller holds the data: its stateChanged signal and each change of
 * the search text lead to refresh(), which filters the brands and picks one of four stacked pages
 * (loading, error, empty or list). Cards are rebuilt from scratch each time, so their callbacks
 * carry their own copy of the brand. The dialogs go through openModal, and deletion runs as a
 * coroutine that can outlive both its dialog and the screen.
 */
#include "features/brands/presentation/brand_management_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "features/brands/application/brand_controller.h"
#include "features/brands/presentation/brand_card_parts.h"
#include "features/brands/presentation/brand_delete_dialog.h"
#include "features/brands/presentation/brand_form_dialog.h"
#include "features/brands/presentation/brand_products_dialog.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/named_sizes.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/tavo_search_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBrandScreen, "norvale.brands.screen")

namespace norvale {

namespace {

const QColor kBrandBlue(0xFF1976D2u);

// A card that opens something when it is clicked anywhere but on its own buttons.
class TappableCard : public QFrame {
public:
    TappableCard(std::function<void()> onTap, QWidget *parent = nullptr) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position is relative to the card, so a press that is dragged off the card before
        // release opens nothing. An empty callback is tolerated.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// A bold title of at most two lines; what does not fit ends the second line in an ellipsis.
class TwoLineTitle : public QLabel {
public:
    // m_full keeps the uncut name, because text() may later hold the shortened two-line version
    // and cannot serve as the source for the next cut.
    TwoLineTitle(QString text, QWidget *parent) : QLabel(parent), m_full(std::move(text))
    {
        setWordWrap(true);
        brand_cards::alignToStart(this);
        setText(m_full);
    }

    QString fullText() const { return m_full; }

protected:
    // Lays the full name out anew for the current width, so a label that grows wider gets back
    // words that an earlier, narrower layout had cut.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const int width = contentsRect().width();
        if (width <= 0)
            return;
        QTextLayout layout(m_full, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        QList<QTextLine> lines;
        // A third line is enough to prove that the name does not fit in two, so longer names are
        // not laid out to their end.
        for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 3; line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append(line);
        }
        layout.endLayout();
        QString shown = m_full;
        if (lines.size() > 2) {
            // The first line keeps its natural break and everything after it is squeezed into the
            // second. If a 30-character name breaks after 12 and 22 characters, the first line is
            // characters 0 to 11, and characters 12 to 29 are elided to one line width.
            const QString first = m_full.mid(lines[0].textStart(), lines[0].textLength()).trimmed();
            const QString rest = m_full.mid(lines[1].textStart());
            shown = first + u'\n' + fontMetrics().elidedText(rest, Qt::ElideRight, width);
        }
        // setText and setMaximumHeight can make the layout resize this label again, which leads
        // back here. Setting them only when the value differs lets that cycle come to rest.
        if (shown != text())
            setText(shown);
        // Never taller than the two lines, whatever height the layout asked for before the cut.
        const int twoLines = 2 * fontMetrics().lineSpacing() + 4;
        if (maximumHeight() != twoLines)
            setMaximumHeight(twoLines);
    }

private:
    QString m_full;
};

} // namespace

// Collects the services from the container and delegates to the constructor below. Only raw
// pointers are passed on, so the container's objects and the file store must outlive the screen.
BrandManagementScreen::BrandManagementScreen(ProviderContainer &container, CloudFileStore &fileStore, QWidget *parent)
    : BrandManagementScreen(BrandScreenServices{container.read(brandControllerProvider).get(),
                                                container.read(baseProductsProvider).get(),
                                                container.read(localImageServiceProvider).get(), &fileStore,
                                                container.read(networkImageCacheProvider).get()},
                            parent)
{
}

BrandManagementScreen::BrandManagementScreen(BrandScreenServices services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(u"brandManagementScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TavoControlPanel::Settings panel;
    panel.title = kTitle;
    panel.icon = u"branding_watermark"_s;
    QWidget *add = TavoControlPanel::actionButton(u"add_business"_s, kAddTooltip, [this] { showAddDialog(); });
    add->setObjectName(u"brandPanelAdd"_s);
    panel.actions = {add};
    column->addWidget(new TavoControlPanel(panel, this));

    // Clearing the box is reported by a separate callback, which is treated as a search for empty
    // text and so brings back the full list.
    m_search = new TavoSearchBox(kSearchHint, [this](const QString &text) { onSearchChanged(text); },
                                 [this] { onSearchChanged(QString()); }, this);
    m_search->setObjectName(u"brandSearch"_s);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 8);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_content = new QStackedWidget(this);
    m_loading = new QWidget(m_content);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addWidget(new LoadingSpinner(m_loading), 0, Qt::AlignCenter);
    m_content->addWidget(m_loading);
    m_error = buildErrorView();
    m_content->addWidget(m_error);
    // This page starts with an empty layout; refresh() fills it, because the wording depends on
    // whether a search is active.
    m_emptyPage = new QWidget(m_content);
    new QVBoxLayout(m_emptyPage);
    m_emptyPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_emptyPage);

    auto *scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = scroll;
    auto *cards = new QWidget(scroll);
    cards->setObjectName(u"brandCards"_s);
    m_cards = new QVBoxLayout(cards);
    // Room under the last card for the floating button.
    m_cards->setContentsMargins(16, 4, 16, 88);
    m_cards->setSpacing(10);
    // The cards keep their own height; the rest of the page stays empty under them.
    m_cards->addStretch(1);
    scroll->setWidget(cards);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);

    // The button belongs to no layout, so it can float over the list. placeFab() positions it, and
    // raise() keeps it above the stacked pages.
    m_fab = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 22), kAddButton, this);
    m_fab->setObjectName(u"brandAddFab"_s);
    m_fab->setIconSize(QSize(22, 22));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setStyleSheet(u"QPushButton#brandAddFab { background:#1976D2; color:white; border-radius:24px;"
                         " padding:0 20px; min-height:48px; font-size:15px; font-weight:bold; }"
                         " QPushButton#brandAddFab:hover { background:#1565C0; }"_s);
    connect(m_fab, &QPushButton::clicked, this, [this] { showAddDialog(); });
    m_fab->raise();

    // Without a controller there is nothing to listen to, and refresh() then leaves the spinner
    // showing.
    if (m_services.brands)
        connect(m_services.brands, &BrandController::stateChanged, this, &BrandManagementScreen::refresh);
    // Shows the state the controller already has, since stateChanged only reports later changes.
    // It must come after the pages and m_errorText are built, because refresh() uses them.
    refresh();
}

BrandManagementScreen::~BrandManagementScreen() = default;

// Expects a query already in lower case, as onSearchChanged provides: "sam" finds "Samsung", but
// "Sam" would not, since only the brand's texts are lowered here. A brand without a description is
// matched by name alone.
bool BrandManagementScreen::matchesQuery(const Brand &brand, const QString &query)
{
    if (query.isEmpty())
        return true;
    return brand.name.toLower().contains(query) || (brand.description && brand.description->toLower().contains(query));
}

// Also sets m_errorText, which refresh() fills with the message of the current failure before this
// page is shown.
QWidget *BrandManagementScreen::buildErrorView()
{
    auto *view = new QWidget(m_content);
    view->setObjectName(u"brandLoadError"_s);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(new IconLabel(u"error_outline"_s, UnifiedIconSizes::xxl(this), QColor(0xFFF44336u), view), 0,
                      Qt::AlignCenter);
    auto *title = new QLabel(kLoadFailedTitle, view);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(u"font-size:18px; font-weight:bold; color:#212121;"_s);
    column->addWidget(title);
    m_errorText = new QLabel(view);
    m_errorText->setObjectName(u"brandLoadErrorText"_s);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(u"font-size:14px; color:#757575;"_s);
    column->addWidget(m_errorText);
    auto *retry = new QPushButton(MaterialIcons::icon(u"refresh"_s, Qt::white, 20), kRetry, view);
    retry->setObjectName(u"brandRetry"_s);
    connect(retry, &QPushButton::clicked, this, [this] {
        // Builds the list again: the controller opens its stream anew.
        if (m_services.brands)
            m_services.brands->build();
    });
    column->addWidget(retry, 0, Qt::AlignCenter);
    column->addStretch();
    return view;
}

// Returns a card without a parent; the list layout gives it one when refresh() inserts it. The
// click and menu callbacks capture the brand by value, because the reference passed in points into
// m_shown, which the next refresh clears.
QWidget *BrandManagementScreen::buildCard(const Brand &brand)
{
    auto *card = new TappableCard([this, brand] { showProductsDialog(brand); });
    card->setObjectName(u"brandCard_"_s + brand.id);
    // The id selector limits the border and white background to the card itself; a bare rule would
    // also reach the labels inside. card() looks cards up by this same object name, so both must
    // use the same prefix.
    card->setStyleSheet(u"#%1 { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s.arg(card->objectName()));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(12);

    QLabel *avatar = brand_cards::roundIcon(u"branding_watermark"_s, kBrandBlue, QColor(0xFFE3F2FDu), 44, card);
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *name = new TwoLineTitle(brand.name, card);
    name->setObjectName(u"brandName"_s);
    name->setStyleSheet(u"font-weight:bold; font-size:16px; background:transparent;"_s);
    texts->addWidget(name);
    // An absent description and an empty one look the same to the user: the placeholder text in
    // lighter italics.
    const bool hasDescription = brand.description && !brand.description->isEmpty();
    auto *description = new QLabel(hasDescription ? *brand.description : kNoDescription, card);
    description->setObjectName(u"brandDescription"_s);
    description->setWordWrap(true);
    brand_cards::alignToStart(description);
    description->setStyleSheet(hasDescription ? u"color:#616161; font-size:13px; background:transparent;"_s
                                              : u"color:#9E9E9E; font-size:13px; font-style:italic; background:transparent;"_s);
    texts->addWidget(description);
    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(4);
    hintRow->addWidget(new IconLabel(u"touch_app"_s, 14, kBrandBlue, card));
    auto *hint = new QLabel(kTapForProducts, card);
    hint->setStyleSheet(u"color:#1976D2; font-size:12px; background:transparent;"_s);
    hintRow->addWidget(hint);
    hintRow->addStretch();
    texts->addLayout(hintRow);
    texts->addStretch();
    row->addLayout(texts, 1);

    auto *more = new QToolButton(card);
    more->setObjectName(u"brandMenu"_s);
    more->setIcon(MaterialIcons::icon(u"more_vert"_s, QColor(0xFF616161u), 22));
    more->setIconSize(QSize(22, 22));
    more->setAutoRaise(true);
    // InstantPopup opens the menu on the press. The tool button handles its own mouse events, so
    // using the menu does not also count as a tap on the card.
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    auto *menu = new QMenu(more);
    menu->setObjectName(u"brandMenuEntries"_s);
    menu->setLayoutDirection(Qt::RightToLeft);
    QAction *products = menu->addAction(MaterialIcons::icon(u"inventory_2"_s, kBrandBlue, 18), u"عرض المنتجات"_s);
    // The data strings identify the entries independently of their Arabic labels; the handlers
    // connected below do not read them.
    products->setData(u"products"_s);
    QAction *edit = menu->addAction(MaterialIcons::icon(u"edit"_s, QColor(0xFF616161u), 18), u"تعديل"_s);
    edit->setData(u"edit"_s);
    QAction *remove = menu->addAction(MaterialIcons::icon(u"delete"_s, QColor(0xFFF44336u), 18), u"حذف"_s);
    remove->setData(u"delete"_s);
    connect(products, &QAction::triggered, this, [this, brand] { showProductsDialog(brand); });
    connect(edit, &QAction::triggered, this, [this, brand] { showEditDialog(brand); });
    connect(remove, &QAction::triggered, this, [this, brand] { showDeleteConfirmation(brand); });
    more->setMenu(menu);
    row->addWidget(more, 0, Qt::AlignTop);
    return card;
}

void BrandManagementScreen::onSearchChanged(const QString &text)
{
    // Lowered once here instead of for each brand, which is the form matchesQuery relies on.
    m_query = text.toLower();
    refresh();
}

// Redraws the content area from the controller's state and m_query. Loading and error return early
// and leave the old cards in their layout, hidden behind another page; the ready state rebuilds
// the cards and then shows either the list or the empty page.
void BrandManagementScreen::refresh()
{
    if (!m_services.brands) {
        m_content->setCurrentWidget(m_loading);
        return;
    }
    const BrandController::BrandsState &state = m_services.brands->state();
    if (state.status == BrandController::BrandsState::Status::loading) {
        m_content->setCurrentWidget(m_loading);
        return;
    }
    if (state.status == BrandController::BrandsState::Status::error) {
        // Drops the shown brands, so a failed load does not leave m_shown holding results from
        // before it.
        m_shown.clear();
        m_errorText->setText(state.exception ? ErrorMapper::getFriendlyMessage(state.exception)
                                             : FriendlyEmptyState::defaultErrorMessage());
        m_content->setCurrentWidget(m_error);
        return;
    }

    m_shown.clear();
    for (const Brand &brand : state.brands)
        if (matchesQuery(brand, m_query))
            m_shown.append(brand);
    // The last item is the stretch added in the constructor and must survive, hence the limit of
    // 1: three cards and the stretch count 4, and three rounds leave the stretch alone. takeAt
    // hands the item over without deleting its widget, so both are deleted here.
    while (m_cards->count() > 1) {
        QLayoutItem *item = m_cards->takeAt(0);
        delete item->widget();
        delete item;
    }
    if (m_shown.isEmpty()) {
        // The previous empty view is replaced, not updated, since its texts and its button depend
        // on the query. On the first run the pointer is null and the delete does nothing.
        delete m_empty;
        FriendlyEmptyState::Settings empty;
        empty.emoji = u"🏷️"_s;
        // An active search gets the "no results" texts and no button, even when there are no
        // brands at all; the add button is offered only with an empty query.
        if (!m_query.isEmpty()) {
            empty.title = kNoResultsTitle;
            empty.message = kNoResultsMessage;
        } else {
            empty.title = kNoBrandsTitle;
            empty.message = u"اضغط على زر \"+\" لإضافة علامة تجارية جديدة"_s;
            empty.actionLabel = kNoBrandsAction;
            empty.action = [this] { showAddDialog(); };
        }
        m_empty = new FriendlyEmptyState(empty, m_emptyPage);
        m_emptyPage->layout()->addWidget(m_empty);
        m_content->setCurrentWidget(m_emptyPage);
        return;
    }
    // Index i keeps the order of m_shown and puts each card before the stretch: two brands take
    // places 0 and 1, and the stretch moves to 2.
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        m_cards->insertWidget(int(i), buildCard(m_shown.at(i)));
    m_content->setCurrentWidget(m_list);
}

// The view object stays alive after another page has taken over, so the current page decides, not
// the pointer.
FriendlyEmptyState *BrandManagementScreen::emptyState() const
{
    return m_content->currentWidget() == m_emptyPage ? m_empty.data() : nullptr;
}

QWidget *BrandManagementScreen::errorView() const
{
    return m_content->currentWidget() == m_error ? m_error : nullptr;
}

// Gives null for a brand that the search has filtered out, and also while another page is showing,
// when cards from an earlier refresh may still exist.
QWidget *BrandManagementScreen::card(const QString &brandId) const
{
    return m_content->currentWidget() == m_list ? m_list->findChild<QWidget *>(u"brandCard_"_s + brandId) : nullptr;
}

void BrandManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

// Works out the position by hand from the bottom edge. On a screen 400 wide and 800 high, a button
// of 120 by 48 goes to x = 16 in right-to-left, or 400 - 120 - 16 = 264 otherwise, with y = 800 -
// 48 - 16 = 736. adjustSize() comes first because the sums use the button's final size.
void BrandManagementScreen::placeFab()
{
    m_fab->adjustSize();
    const int margin = 16;
    // The floating button sits at the end of the reading line: bottom left in right-to-left.
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - m_fab->width() - margin;
    m_fab->move(x, height() - m_fab->height() - margin);
    m_fab->raise();
}

// The argument must be a QDialog, as the cast below is unchecked. open() returns at once, so the
// show functions can hand the dialog back while it is still up. That pointer is good only until
// the dialog closes, because closing deletes it.
void BrandManagementScreen::openModal(QWidget *dialog)
{
    // One dialog at a time: a second one is not opened over the first.
    if (m_dialog)
        m_dialog->close();
    m_dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    static_cast<QDialog *>(dialog)->open();
}

// The form stores the brand itself, and accepted arrives only after a successful save. The handler
// just shows the message; the cards are redrawn through stateChanged.
BrandFormDialog *BrandManagementScreen::showAddDialog()
{
    auto *dialog = new BrandFormDialog(m_services, std::nullopt, this);
    connect(dialog, &QDialog::accepted, this, [this] { showSnackBar(this, kAdded, ToastKind::success, kMessageFor); });
    openModal(dialog);
    return dialog;
}

// The form gets its own copy of the brand, so a refresh that replaces the cards does not disturb
// an open edit.
BrandFormDialog *BrandManagementScreen::showEditDialog(const Brand &brand)
{
    auto *dialog = new BrandFormDialog(m_services, brand, this);
    connect(dialog, &QDialog::accepted, this, [this] { showSnackBar(this, kUpdated, ToastKind::success, kMessageFor); });
    openModal(dialog);
    return dialog;
}

BrandProductsDialog *BrandManagementScreen::showProductsDialog(const Brand &brand)
{
    auto *dialog = new BrandProductsDialog(brand, m_services.products, this);
    openModal(dialog);
    return dialog;
}

BrandDeleteDialog *BrandManagementScreen::showDeleteConfirmation(const Brand &brand)
{
    auto *dialog = new BrandDeleteDialog(brand, this);
    // The dialog sends this signal itself, so it exists when its id is read. The id is passed as a
    // copy, which stays valid after the dialog is gone.
    connect(dialog, &BrandDeleteDialog::deleteRequested, this, [this, dialog] {
        startDetached(runDelete(this, dialog, m_services.brands, dialog->brand().id), u"brand delete"_s);
    });
    openModal(dialog);
    return dialog;
}

// Takes its parameters by value, so they live in the coroutine across the wait. The user can close
// the dialog or leave the screen meanwhile, and the QPointers then read as null. The controller is
// a raw pointer and must outlive the call.
QCoro::Task<void> BrandManagementScreen::runDelete(QPointer<BrandManagementScreen> self, QPointer<BrandDeleteDialog> dialog,
                                                   BrandController *brands, QString brandId)
{
    bool deleted = false;
    try {
        if (!brands)
            throw AppError(u"no brand controller"_s);
        co_await brands->deleteBrand(brandId);
        // Reached only when the awaited delete ends without an exception; otherwise the flag stays
        // false and selects the failure message.
        deleted = true;
    } catch (const std::exception &e) {
        qCWarning(lcBrandScreen) << "brand delete failed:" << e.what();
    }
    if (dialog)
        dialog->close();
    // Checked apart from the dialog, since either can be gone without the other: a dialog closed
    // early still gets its outcome shown on the screen.
    if (self)
        showSnackBar(self, deleted ? kDeleted : kFailed, deleted ? ToastKind::success : ToastKind::error, kMessageFor);
}

} // namespace norvale
