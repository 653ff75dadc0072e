/*
 * Turns typed or scanned text into either a product search or a direct add to the cart. Edits
 * reach the shared query after a short wait, while Return and submitScan cancel that wait and
 * start a barcode lookup, whose result leads to a toast, the variant dialog or a plain search.
 * Changes to the query come back through syncField, so the field also follows writes made
 * elsewhere. View mode, dark mode and filter count are watched in the same way and refresh icons,
 * badge and colours. Delayed work runs on the container's clock with the bar as its context.
 */
#include "features/pos/presentation/widgets/pos_search_bar.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/pos/application/autocomplete_suggestions.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/pos_shortcut_bus.h"
#include "features/pos/presentation/widgets/pos_advanced_filters_panel.h"
#include "features/pos/presentation/widgets/variant_selection_dialog.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/pos_search_query.h"
#include "shared/features/current_shop_source_provider.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/frame_ticker.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcPosSearchBar, "norvale.pos.search_bar")

namespace norvale {

namespace {

// Before any real submit, so the first scan always passes the same-code rule.
Timestamp longAgo()
{
    return Timestamp::fromDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

} // namespace

// The initialisers depend on each other: m_services has to be set before m_container, which is
// taken from it, and m_container before the providers read from it. C++ follows the declaration
// order of the members, not the order written here, so moving a member in the class can break
// this. The container pointer is dereferenced at once and must not be null.
PosSearchBar::PosSearchBar(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_container(*m_services.container),
      m_clock(m_container.read(clockProvider).get()), m_query(m_container.read(posSearchQueryProvider)),
      m_suggestions(m_container.read(autocompleteSuggestionsProvider)),
      m_filterCount(m_container.read(activeFiltersCountProvider)), m_viewMode(m_container.read(posViewModeProvider)),
      m_dark(m_container.read(posThemeModeProvider)), m_tier(m_container.read(posSelectedPriceTypeProvider)),
      m_bus(m_container.read(posShortcutBusProvider)), m_lastSubmittedAt(longAgo())
{
    setObjectName(u"posSearchBar"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 4);
    column->setSpacing(4);

    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    m_field = new QLineEdit(m_row);
    m_field->setObjectName(u"posSearchField"_s);
    m_field->setPlaceholderText(kHint);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setLayoutDirection(Qt::RightToLeft);
    m_field->setClearButtonEnabled(false);
    m_field->setMinimumHeight(40);
    m_searchIcon = m_field->addAction(QIcon(), QLineEdit::LeadingPosition);
    row->addWidget(m_field, 1);

    // The names are chosen here (plain containment against the live text); the completer only
    // shows them, as given.
    m_offers = new QStringListModel(this);
    m_completer = new QCompleter(m_offers, this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // The completer is attached with setWidget rather than QLineEdit::setCompleter, so the field
    // does not drive it while typing. refreshSuggestions decides when the popup opens, and the
    // activated handler below has to write the chosen name into the field itself.
    m_completer->setWidget(m_field);
    m_completer->popup()->setObjectName(u"posSearchSuggestions"_s);
    m_completer->popup()->setLayoutDirection(Qt::RightToLeft);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &name) {
        m_field->setText(name);
        // A chosen name is final, so it goes to the query at once, and any wait left from the
        // typing is cancelled.
        _setSearchQuery(name, true);
    });

    m_filterButton = new QToolButton(m_row);
    m_filterButton->setObjectName(u"posFilterButton"_s);
    m_filterButton->setText(u"فلترة"_s);
    m_filterButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_filterButton->setCheckable(true);
    m_filterButton->setMinimumHeight(40);
    connect(m_filterButton, &QToolButton::clicked, this, &PosSearchBar::toggleFilters);
    // Checked, the button is filled blue: its icon turns white with its text.
    connect(m_filterButton, &QToolButton::toggled, this, &PosSearchBar::refreshFilterIcon);
    row->addWidget(m_filterButton);
    m_badge = new QLabel(m_filterButton);
    m_badge->setObjectName(u"posFilterBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(18, 18);
    m_badge->move(0, 0);

    m_viewToggle = new QToolButton(m_row);
    m_viewToggle->setObjectName(u"posViewToggle"_s);
    m_viewToggle->setMinimumHeight(40);
    connect(m_viewToggle, &QToolButton::clicked, this,
            [this] { m_viewMode->set(m_viewMode->value() == u"list"_s ? u"grid"_s : u"list"_s); });
    row->addWidget(m_viewToggle);
    column->addWidget(m_row);

    m_filtersArea = new QWidget(this);
    m_filtersArea->setObjectName(u"posFiltersArea"_s);
    // The area starts closed at height zero; stepFiltersArea is what changes this fixed height
    // later.
    m_filtersArea->setFixedHeight(0);
    auto *area = new QVBoxLayout(m_filtersArea);
    area->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_filtersArea);
    m_filtersTicker = new FrameTicker([this] { stepFiltersArea(); }, this);
    m_filtersTicker->setClock(m_clock);

    // textEdited fires for the user's edits but not for setText, so text written by syncField or
    // submitScan does not start another wait.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        _setSearchQuery(text);
        refreshSuggestions();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &PosSearchBar::onSubmitted);
    connect(m_query.get(), &PosSearchQuery::changed, this, &PosSearchBar::syncField);
    connect(m_suggestions.get(), &AutocompleteSuggestions::changed, this, &PosSearchBar::refreshSuggestions);
    connect(m_filterCount.get(), &ActiveFiltersCount::changed, this, &PosSearchBar::refreshBadge);
    connect(m_viewMode.get(), &PosSelectionBase::changed, this, &PosSearchBar::refreshViewToggle);
    connect(m_dark.get(), &PosSelectionBase::changed, this, &PosSearchBar::applyPalette);
    connect(m_bus.get(), &PosShortcutBus::fired, this, &PosSearchBar::onShortcut);

    // The signals above report only later changes, so the current values are applied once here.
    // setScreenWidth comes before applyPalette because it may create the scan button that the
    // palette then colours.
    syncField();
    refreshBadge();
    setScreenWidth(m_screenWidth);
    applyPalette();
}

PosSearchBar::~PosSearchBar()
{
    // A query still waiting to be written is dropped, not flushed.
    m_debounce.cancel();
}

QString PosSearchBar::shopId() const
{
    // Without a current shop this is an empty string, which lookUp takes as a reason not to open
    // the variant dialog.
    return currentShopId(m_container.read(currentShopSourceProvider).get()).value_or(QString());
}

void PosSearchBar::setScreenWidth(int width)
{
    m_screenWidth = width;
    const bool wide = width >= kNarrowWidth;
    // The scan button exists only on wide screens. Both branches test the pointer too, so repeated
    // calls at the same width neither add a second button nor delete one twice.
    if (wide && !m_scanButton) {
        m_scanButton = new QToolButton(m_row);
        m_scanButton->setObjectName(u"posSearchScanButton"_s);
        m_scanButton->setText(u"مسح"_s);
        m_scanButton->setIcon(MaterialIcons::icon(u"qr_code_scanner"_s, PosPalette{m_dark->value()}.accent(), 20));
        m_scanButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_scanButton->setMinimumHeight(40);
        connect(m_scanButton, &QToolButton::clicked, this, &PosSearchBar::onScanPressed);
        m_row->layout()->addWidget(m_scanButton);
    } else if (!wide && m_scanButton) {
        delete m_scanButton;
        m_scanButton = nullptr;
    }
    // The view toggle drops its text below the same width limit, so it is refreshed on every call.
    refreshViewToggle();
}

QLabel *PosSearchBar::filterBadge() const
{
    // isVisibleTo asks whether the badge would show if its button did, so the answer depends on
    // the filter count and not on whether the bar itself is on screen.
    return m_badge->isVisibleTo(m_filterButton) ? m_badge : nullptr;
}

QStringList PosSearchBar::offeredSuggestions() const
{
    return m_completer->popup()->isVisible() ? m_offers->stringList() : QStringList();
}

void PosSearchBar::_setSearchQuery(const QString &text, bool immediate)
{
    // Each edit replaces the one still waiting: typing "ab" quickly cancels the write of "a" and
    // only "ab" reaches the query. An empty text skips the wait, so clearing the field restores
    // the list at once.
    m_debounce.cancel();
    if (!immediate && !text.isEmpty()) {
        // The context ends the wait with the bar: a bar that has gone writes nothing.
        m_debounce = m_clock->callAfter(kQueryDelay, this, [this, text] { m_query->setText(text); });
        return;
    }
    m_query->setText(text);
}

void PosSearchBar::_playScanBeep()
{
}

void PosSearchBar::_refocusForNextScan()
{
    m_clock->callAfter(kRefocusDelay, this, [this] {
        // The field is tested when the delay ends, since the bar may have been hidden or disabled
        // meanwhile.
        if (m_field->isEnabled() && m_field->isVisible())
            m_field->setFocus(Qt::OtherFocusReason);
    });
}

void PosSearchBar::syncField()
{
    // A text cleared or set elsewhere (the screen leaving, a chosen suggestion) shows in the field.
    if (m_field->text() != m_query->text()) {
        m_field->setText(m_query->text());
        m_field->deselect();
    }
    refreshSuggestions();
}

void PosSearchBar::refreshSuggestions()
{
    const QString live = m_field->text();
    QStringList offers;
    if (!live.isEmpty()) {
        // Plain lower-case containment, without the catalogue's Arabic normalisation: a name that
        // matches only once normalised is in the grid but not offered here.
        const QString needle = live.toLower();
        for (const QString &name : m_suggestions->value()) {
            if (name.toLower().contains(needle))
                offers.append(name);
        }
    }
    // The list is replaced only when the names differ, because setStringList resets the model and
    // with it the popup's current row.
    if (offers != m_offers->stringList())
        m_offers->setStringList(offers);
    QAbstractItemView *popup = m_completer->popup();
    // Without focus the popup stays closed, so a query changed elsewhere does not open suggestions
    // over the screen.
    if (offers.isEmpty() || !m_field->hasFocus()) {
        popup->hide();
        return;
    }
    QRect under = m_field->rect();
    under.setWidth(kSuggestionsWidth);
    // Right to left: the list starts under the field's right edge.
    under.moveRight(m_field->rect().right());
    m_completer->complete(under);
}

void PosSearchBar::submitScan(const QString &code)
{
    // A scan takes the same path as typed text followed by Return, including the same-code rule.
    // setText emits no textEdited, so the code does not start a delayed search first.
    m_field->setText(code);
    onSubmitted();
}

void PosSearchBar::onSubmitted()
{
    // Without this, the delayed write of the typed code could filter the grid while the lookup is
    // running or after the field was cleared.
    m_debounce.cancel();
    const QString submitted = m_field->text();
    const QString code = submitted.trimmed();
    if (code.isEmpty())
        return;
    const Timestamp now = m_clock->now();
    // A reader that sends the same code twice in a row: the second is no new unit.
    if (m_lastCode == code && now.millisSince(m_lastSubmittedAt) < kSameCodeWindow.count()) {
        clearForNextScan();
        return;
    }
    startDetached(lookUp(submitted, code, now), u"search bar scan"_s);
}

// The parameters are taken by value because the coroutine goes on after onSubmitted has returned
// and its local strings are gone. The bar may be destroyed during the wait, so no member may be
// touched after co_await until self has been checked.
QCoro::Task<void> PosSearchBar::lookUp(QString submitted, QString code, Timestamp submittedAt)
{
    QPointer<PosSearchBar> self(this);
    ProviderContainer *container = &m_container;
    const BarcodeLookupResult result = co_await resolveBarcode(*container, code);
    // The bar has gone: the answer changes nothing on screen.
    if (!self)
        co_return;
    switch (result.status) {
    case BarcodeLookupStatus::added:
        // The added status alone does not prove that the cart took the product; gainedLine does.
        // Only then is the code remembered, so a refused one can be scanned again at once without
        // being dropped as a repeat.
        if (result.gainedLine()) {
            m_lastCode = code;
            m_lastSubmittedAt = submittedAt;
            _playScanBeep();
            showSnackBar(this, kAdded, ToastKind::success, 600ms);
        } else {
            // Nothing was added: the cart's refusal is told, never the confirmation.
            showSnackBar(this, result.refusalMessage,
                         result.refusal == CartRefusal::stock ? ToastKind::warning : ToastKind::error, 2s);
        }
        clearForNextScan();
        break;
    case BarcodeLookupStatus::needsVariantSelector: {
        m_lastCode = code;
        m_lastSubmittedAt = submittedAt;
        _playScanBeep();
        // The field is cleared directly as well as through the query: onSubmitted cancelled the
        // wait, so the query may never have held this code and cannot be relied on to signal a
        // change.
        m_field->clear();
        _setSearchQuery(QString(), true);
        const QString shop = shopId();
        if (!shop.isEmpty() && result.product) {
            QWidget *dialog = m_services.chooseVariant
                                  ? m_services.chooseVariant(this, *result.product, m_tier->value(), shop)
                                  : showVariantSelectionDialog(this, *result.product, m_container, m_tier->value(), shop);
            // With a QDialog, focus returns to the field once the dialog has finished. The break
            // leaves the switch, so submitHandled is emitted without waiting for that signal. Any
            // other widget, no widget, or a missing shop or product leads to the refocus below.
            if (auto *modal = qobject_cast<QDialog *>(dialog)) {
                connect(modal, &QDialog::finished, this, [this] { _refocusForNextScan(); });
                break;
            }
        }
        _refocusForNextScan();
        break;
    }
    case BarcodeLookupStatus::notFound:
        // No product carries it: it was a search, typed or scanned, and stays one.
        _setSearchQuery(submitted, true);
        m_completer->popup()->hide();
        _refocusForNextScan();
        break;
    case BarcodeLookupStatus::loading:
        showSnackBar(this, kStillLoading, ToastKind::warning, 1s);
        clearForNextScan();
        break;
    }
    Q_EMIT submitHandled(result.status);
}

void PosSearchBar::clearForNextScan()
{
    m_field->clear();
    _setSearchQuery(QString(), true);
    _refocusForNextScan();
}

void PosSearchBar::onShortcut(const PosShortcutEvent &event)
{
    if (event.shortcut == PosShortcut::focusSearch && m_field->isEnabled() && m_field->isVisible())
        m_field->setFocus(Qt::ShortcutFocusReason);
}

void PosSearchBar::toggleFilters()
{
    // The flag is the source of truth and the button is set to match it. The panel is built anew
    // on each opening and deleted on closing, so while the area shrinks it is already empty.
    m_filtersOpen = !m_filtersOpen;
    m_filterButton->setChecked(m_filtersOpen);
    if (m_filtersOpen) {
        PosAdvancedFiltersPanel::Services services;
        services.container = &m_container;
        m_panel = new PosAdvancedFiltersPanel(std::move(services), m_filtersArea);
        m_filtersArea->layout()->addWidget(m_panel);
    } else if (m_panel) {
        // Closed: nothing in the area, and the typed prices go with the panel.
        delete m_panel;
    }
    // The animation starts from the present height, not from an end position, so a click halfway
    // through turns it round without a jump.
    m_filtersFrom = m_filtersArea->height();
    m_filtersTicker->start();
    stepFiltersArea();
}

void PosSearchBar::stepFiltersArea()
{
    const int target = m_filtersOpen ? kFiltersHeight : 0;
    const double t = std::min(1.0, double(m_filtersTicker->elapsedMs()) / double(kFiltersAnimation.count()));
    // Ease in and out over the 300 ms.
    const double eased = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    m_filtersArea->setFixedHeight(int(std::lround(m_filtersFrom + (target - m_filtersFrom) * eased)));
    if (t >= 1.0)
        m_filtersTicker->stop();
}

void PosSearchBar::refreshBadge()
{
    const int count = m_filterCount->value();
    m_badge->setText(QString::number(count));
    m_badge->setVisible(count > 0);
}

void PosSearchBar::refreshViewToggle()
{
    const bool list = m_viewMode->value() == u"list"_s;
    const QColor colour = PosPalette{m_dark->value()}.text();
    // Icon and text name the mode a click switches to, not the present one: in list mode the
    // button offers the grid. Any value other than "list" counts as grid.
    m_viewToggle->setIcon(MaterialIcons::icon(list ? u"grid_view"_s : u"view_list"_s, colour, 20));
    const bool narrow = m_screenWidth < kNarrowWidth;
    m_viewToggle->setText(narrow ? QString() : list ? u"شبكة"_s : u"قائمة"_s);
    m_viewToggle->setToolButtonStyle(narrow ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void PosSearchBar::onScanPressed()
{
    if (m_services.phonePlatform) {
        // The owner is asked for the opposite of isScannerOpen, and the flag is not changed here.
        // Without a callback the press does nothing.
        if (m_services.onScannerToggle)
            m_services.onScannerToggle(!m_services.isScannerOpen);
        return;
    }
    showSnackBar(this, kScannerOnPhones, ToastKind::warning, 4s);
}

void PosSearchBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once in the bar's life, so a cashier who moved the focus elsewhere keeps it there.
    if (!m_autofocusDone && !m_field->hasFocus()) {
        m_autofocusDone = true;
        // The focus is asked for after the show event has been handled, and the field is tested
        // again because it may be hidden or disabled by then.
        m_clock->callAfter(0ms, this, [this] {
            if (m_field->isEnabled() && m_field->isVisible())
                m_field->setFocus(Qt::OtherFocusReason);
        });
    }
}

void PosSearchBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The popup is a window of its own, so disabling the bar would leave it open.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_completer->popup()->hide();
}

void PosSearchBar::applyPalette()
{
    const PosPalette palette{m_dark->value()};
    const QString background = PosPalette::css(palette.card());
    const QString fieldBackground = PosPalette::css(palette.page());
    const QString text = PosPalette::css(palette.text());
    const QString border = PosPalette::css(palette.outline());
    const QString selected = PosPalette::css(PosPalette::blue());
    // Adjacent literals are joined before the suffix and arg apply, so %1 to %6 are filled across
    // the whole sheet. The order of the arguments has to match those numbers.
    setStyleSheet(
        u"QWidget#posSearchBar { background:%1; }"
        " QLineEdit#posSearchField { background:%2; color:%3; border:1px solid %4; border-radius:10px; padding:0 8px;"
        " font-size:15px; }"
        " QToolButton#posFilterButton, QToolButton#posViewToggle, QToolButton#posSearchScanButton { background:%2;"
        " color:%3; border:1px solid %4; border-radius:10px; padding:0 10px; }"
        " QToolButton#posFilterButton:checked { background:%5; color:white; border-color:%5; }"
        " QLabel#posFilterBadge { background:%6; color:white; border-radius:9px; font-size:10px; font-weight:bold; }"_s.arg(
            background, fieldBackground, text, border, selected, PosPalette::css(PosPalette::red())));
    m_searchIcon->setIcon(MaterialIcons::icon(u"search"_s, palette.muted(), 20));
    if (m_scanButton)
        m_scanButton->setIcon(MaterialIcons::icon(u"qr_code_scanner"_s, palette.accent(), 20));
    refreshFilterIcon();
    // The popup is a separate top-level window and does not inherit the bar's style sheet, so it
    // gets its own.
    m_completer->popup()->setStyleSheet(u"QListView { background:%1; color:%2; border:1px solid %3; font-size:14px; }"
                                        " QListView::item { padding:6px 10px; }"_s.arg(background, text, border));
    refreshViewToggle();
}

void PosSearchBar::refreshFilterIcon()
{
    // An icon is a finished picture that the style sheet's colour does not reach, so it is made
    // again whenever the checked state or the palette changes.
    const QColor colour = m_filterButton->isChecked() ? QColor(Qt::white) : PosPalette{m_dark->value()}.text();
    m_filterButton->setIcon(MaterialIcons::icon(u"filter_list"_s, colour, 20));
}

} // namespace norvale
