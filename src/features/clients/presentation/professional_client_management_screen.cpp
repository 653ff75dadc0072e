/*
 * Builds the screen's widgets and decides what its list area shows. The constructor stacks the app
 * bar, the search block and the list area in a column and floats the add button over them. Typing,
 * the type chips and the followed client list each end in refreshList, which reads the load state,
 * filters the clients by the applied search text and the chosen type, and picks the loading,
 * error, empty or list page. The applied text trails the field by a pause, and a timer handle
 * holds the one waiting search. Since refreshList touches widgets from the search bar and the list
 * area, both must be built before its first call.
 */
#include "features/clients/presentation/professional_client_management_screen.h"

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/presentation/account_statement_sheet.h"
#include "features/clients/presentation/client_card_delegate.h"
#include "features/clients/presentation/client_list_model.h"
#include "features/clients/presentation/client_management_views.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Connects no signal itself, so each caller wires its own click. The parent owns the button.
QToolButton *barButton(const QString &objectName, const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(22, 22));
    return button;
}

} // namespace

ProfessionalClientManagementScreen::Services ProfessionalClientManagementScreen::Services::from(
    ProviderContainer &container)
{
    // Keeps a reference to the container and asks it for the hub's services on each call, not
    // here, so the container must outlive the returned function.
    return {[&container] { return CustomerHubScreen::Services::from(container); }};
}

ProfessionalClientManagementScreen::ProfessionalClientManagementScreen(ProviderContainer &container, QWidget *parent)
    : ProfessionalClientManagementScreen(container, Services::from(container), parent)
{
}

// The clock and the client list are read from the container once and held by shared pointers for
// the life of the screen. The build calls fill the members that later handlers use without a null
// check, so they stay ahead of the connection and the first refresh.
ProfessionalClientManagementScreen::ProfessionalClientManagementScreen(ProviderContainer &container, Services services,
                                                                       QWidget *parent)
    : QWidget(parent), m_container(container), m_services(std::move(services)),
      m_clock(container.read(clockProvider)), m_clients(container.read(clientsProvider))
{
    setObjectName(u"ProfessionalClientManagementScreen"_s);
    setStyleSheet(u"#ProfessionalClientManagementScreen { background: #F5F7FA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildAppBar());
    column->addWidget(_buildSearchAndFilters());
    column->addWidget(_buildClientList(), 1);
    // Stays out of the column, because it lies over the list; placeAddButton gives it its
    // geometry. It is made last so that it starts on top of the other widgets.
    m_fab = _buildFloatingActionButton();

    // Follows later changes only, so the call after it is needed to show the state the list
    // already has.
    connect(m_clients.get(), &FilteredClients::changed, this, &ProfessionalClientManagementScreen::refreshList);
    refreshList();
}

ProfessionalClientManagementScreen::~ProfessionalClientManagementScreen()
{
    // The waiting callback reads the search field and refreshes the list, so it must not run once
    // the screen is going away.
    _searchDebounce.cancel();
}

// ---- the app bar and the search block ----

QWidget *ProfessionalClientManagementScreen::_buildAppBar()
{
    m_exportButton = barButton(u"exportButton"_s, u"file_download"_s, u"تصدير Excel"_s, this);
    connect(m_exportButton, &QToolButton::clicked, this, &ProfessionalClientManagementScreen::_exportToExcel);
    m_filterButton = barButton(u"filterButton"_s, u"filter_list"_s, u"تصفية"_s, this);
    connect(m_filterButton, &QToolButton::clicked, this, [this] {
        // Only the chips hide: a chosen type stays in force.
        _showFilters = !_showFilters;
        // m_chips is still null while the app bar is built. The handler reads it at click time,
        // when _buildSearchAndFilters has set it.
        m_chips->setVisible(_showFilters);
    });
    m_searchButton = barButton(u"searchButton"_s, u"search"_s, u"بحث"_s, this);
    connect(m_searchButton, &QToolButton::clicked, this, &ProfessionalClientManagementScreen::_toggleSearch);
    auto *gap = new QWidget(this);
    gap->setFixedWidth(4);
    TavoControlPanel::Settings settings;
    settings.title = kTitle;
    settings.icon = u"people"_s;
    settings.actions = {m_exportButton, m_filterButton, m_searchButton, gap};
    auto *bar = new TavoControlPanel(settings, this);
    bar->setObjectName(u"clientsAppBar"_s);
    return bar;
}

QWidget *ProfessionalClientManagementScreen::_buildSearchAndFilters()
{
    auto *block = new QWidget(this);
    block->setObjectName(u"searchAndFilters"_s);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(12, 8, 12, 0);
    column->setSpacing(8);
    m_searchBar = _buildSearchBar();
    // The two flags are the source of the visibility, here and in the toggles: the search bar
    // starts hidden and the chips start shown.
    m_searchBar->setVisible(_isSearchVisible);
    column->addWidget(m_searchBar);
    m_chips = _buildFilterChips();
    m_chips->setVisible(_showFilters);
    column->addWidget(m_chips);
    return block;
}

QWidget *ProfessionalClientManagementScreen::_buildSearchBar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(u"clientSearchBar"_s);
    bar->setStyleSheet(u"#clientSearchBar { background: white; border: 1px solid #E0E0E0; border-radius: 22px; }"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 2, 6, 2);
    auto *icon = new QLabel(bar);
    icon->setPixmap(MaterialIcons::icon(u"search"_s, QColor(0x75, 0x75, 0x75), 20).pixmap(20, 20));
    row->addWidget(icon);
    _searchController = new QLineEdit(bar);
    _searchController->setObjectName(u"clientSearchField"_s);
    _searchController->setPlaceholderText(u"البحث عن عميل..."_s);
    _searchController->setFrame(false);
    _searchController->setMinimumHeight(40);
    row->addWidget(_searchController, 1);
    m_clearSearch = new QToolButton(bar);
    m_clearSearch->setObjectName(u"clearSearchButton"_s);
    m_clearSearch->setToolTip(u"مسح"_s);
    m_clearSearch->setIcon(MaterialIcons::icon(u"clear"_s, QColor(0x75, 0x75, 0x75), 20));
    m_clearSearch->setAutoRaise(true);
    // refreshList shows it again by the applied query, not by the field's text, so it appears
    // after the typing pause and not with the first key.
    m_clearSearch->setVisible(false);
    row->addWidget(m_clearSearch);
    // textEdited reports only the user's edits. With textChanged, each clear() made from code
    // would start another delayed search.
    connect(_searchController, &QLineEdit::textEdited, this, &ProfessionalClientManagementScreen::onSearchEdited);
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        // Clearing takes effect at once instead of after the pause. As clear() sends no
        // textEdited, the applied query has to be emptied by hand and the list refreshed here.
        _searchDebounce.cancel();
        _searchController->clear();
        _searchQuery.clear();
        refreshList();
    });
    return bar;
}

void ProfessionalClientManagementScreen::onSearchEdited(const QString &)
{
    // The list follows the typing once it pauses, not on every key.
    _searchDebounce.cancel();
    // Each edit replaces the waiting timer: keys at 0, 100 and 200 ms give one search at 500 ms.
    // The text is read from the field when the timer fires, which is why the signal's argument
    // goes unused.
    _searchDebounce = m_clock->callAfter(kSearchDebounce, this, [this] {
        _searchQuery = _searchController->text();
        refreshList();
    });
}

QWidget *ProfessionalClientManagementScreen::_buildFilterChips()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"clientTypeChips"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The strip has a fixed height, so it can only scroll sideways when the chips are wider than
    // the screen.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(46);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_buildFilterChip(u"الكل"_s, std::nullopt));
    row->addWidget(_buildFilterChip(u"عادي"_s, ClientType::normal));
    row->addWidget(_buildFilterChip(u"مميز"_s, ClientType::vip));
    row->addWidget(_buildFilterChip(u"جملة"_s, ClientType::wholesale));
    row->addStretch();
    scroll->setWidget(strip);
    // Needs the chips registered by the calls above. With no type chosen yet, it marks the first
    // chip, whose type is empty.
    refreshChips();
    return scroll;
}

QPushButton *ProfessionalClientManagementScreen::_buildFilterChip(const QString &label, std::optional<ClientType> type)
{
    auto *chipButton = new QPushButton(label, this);
    chipButton->setObjectName(u"typeChip_"_s + (type ? clientTypeName(*type) : u"all"_s));
    chipButton->setCheckable(true);
    chipButton->setStyleSheet(u"QPushButton { background: white; border: 1px solid #BBDEFB; border-radius: 16px;"
                              " padding: 6px 16px; color: #1565C0; }"
                              " QPushButton:checked { background: #1976D2; color: white; border-color: #1976D2; }"_s);
    // A checkable button flips itself before this runs, and refreshChips then sets every chip from
    // _selectedType. With vip chosen, a tap on vip clears the type and marks the chip of all
    // clients. A tap on that chip while it is already marked unchecks it for a moment, and the
    // refresh marks it again.
    connect(chipButton, &QPushButton::clicked, this, [this, type] {
        // Tapping the selected chip again clears the filter; "الكل" is the cleared filter itself.
        selectType(type && _selectedType == type ? std::nullopt : type);
    });
    // The pairs let chip() and refreshChips find a button by its type; an empty type stands for
    // all clients.
    m_chipButtons.append({type, chipButton});
    return chipButton;
}

QPushButton *ProfessionalClientManagementScreen::chip(std::optional<ClientType> type) const
{
    // Two empty optionals compare equal, so std::nullopt finds the chip of all clients. A type
    // without a chip gives null.
    for (const auto &[chipType, button] : m_chipButtons) {
        if (chipType == type)
            return button;
    }
    return nullptr;
}

void ProfessionalClientManagementScreen::selectType(std::optional<ClientType> type)
{
    // Set first, because both refreshes read it.
    _selectedType = type;
    refreshChips();
    refreshList();
}

// At most one chip ends up checked. setChecked sends no clicked signal, so this does not lead back
// into selectType.
void ProfessionalClientManagementScreen::refreshChips()
{
    for (const auto &[chipType, button] : std::as_const(m_chipButtons))
        button->setChecked(chipType == _selectedType);
}

void ProfessionalClientManagementScreen::_toggleSearch()
{
    _isSearchVisible = !_isSearchVisible;
    m_searchBar->setVisible(_isSearchVisible);
    m_searchButton->setIcon(MaterialIcons::icon(_isSearchVisible ? u"close"_s : u"search"_s, Qt::white, 22));
    m_searchButton->setToolTip(_isSearchVisible ? u"إغلاق"_s : u"بحث"_s);
    // Opening leaves the results alone: the query is empty whenever the bar is closed, so there is
    // nothing to refresh yet.
    if (_isSearchVisible) {
        _searchController->setFocus();
        return;
    }
    // A closed bar searches nothing, also what was still waiting for its pause.
    _searchDebounce.cancel();
    _searchController->clear();
    _searchController->clearFocus();
    _searchQuery.clear();
    refreshList();
}

// ---- the list area ----

QWidget *ProfessionalClientManagementScreen::_buildClientList()
{
    // The stack shows its first page, the loading one, until refreshList chooses. The error and
    // empty pages are bare holders whose content is built when it is needed, since their texts
    // depend on the state.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(u"clientListArea"_s);

    m_loading = new QWidget(m_body);
    m_loading->setObjectName(u"clientsLoading"_s);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *spinner = new LoadingSpinner(m_loading);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);

    m_errorHolder = new QWidget(m_body);
    auto *errorColumn = new QVBoxLayout(m_errorHolder);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_errorHolder);

    m_emptyHolder = new QWidget(m_body);
    auto *emptyColumn = new QVBoxLayout(m_emptyHolder);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_emptyHolder);

    m_listPage = new QWidget(m_body);
    m_listPage->setObjectName(u"clientListPage"_s);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(12, 8, 12, 0);
    listColumn->setSpacing(8);
    listColumn->addWidget(_buildClientsSummaryCard());
    m_model = new ClientListModel(this);
    m_delegate = new ClientCardDelegate(this);
    m_list = new QListView(m_listPage);
    m_list->setObjectName(u"clientList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The view measures one row and uses that size for all of them, which keeps long lists quick
    // but requires the delegate to give every card the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A click opens something through the delegate's signals instead of selecting a row.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    listColumn->addWidget(m_list, 1);
    // Room under the last card so the add button never hides its buttons.
    listColumn->addSpacing(64);
    m_body->addWidget(m_listPage);

    // The delegate reports a row number, which is checked against the model's present rows; one
    // outside them is ignored. The client is returned by value, so a handler keeps its own copy
    // even if a refresh refills the model meanwhile.
    const auto clientOf = [this](int row) -> std::optional<Client> {
        if (row < 0 || row >= m_model->rowCount())
            return std::nullopt;
        return m_model->clientAt(row);
    };
    connect(m_delegate, &ClientCardDelegate::payClicked, this, [this, clientOf](int row) {
        if (const auto client = clientOf(row))
            _quickPayment(*client);
    });
    connect(m_delegate, &ClientCardDelegate::moreClicked, this, [this, clientOf](int row) {
        if (const auto client = clientOf(row))
            _showClientOptions(*client);
    });
    connect(m_delegate, &ClientCardDelegate::cardClicked, this, [this, clientOf](int row) {
        if (const auto client = clientOf(row))
            _showClientDetails(*client);
    });
    return m_body;
}

QWidget *ProfessionalClientManagementScreen::_buildClientsSummaryCard()
{
    // Made with the screen as parent; adding it to the list page's layout moves it under that
    // page.
    m_summary = new ClientsSummaryCard(this);
    return m_summary;
}

// Reads _searchQuery when it is called, so refreshList builds a new one for each empty result.
// Only the state without a search gets a button, which adds a client.
FriendlyEmptyState *ProfessionalClientManagementScreen::_buildEmptyState()
{
    FriendlyEmptyState::Settings settings;
    settings.emoji = u"👥"_s;
    // Only the search decides which of the two: a type with no client is still "no clients yet".
    if (_searchQuery.isEmpty()) {
        settings.title = u"ما في زبائن بعد"_s;
        settings.message = u"ابدأ بإضافة زبون جديد لتتبع مشترياته وديونه"_s;
        settings.actionLabel = u"إضافة زبون جديد"_s;
        settings.action = [this] { _addNewClient(); };
    } else {
        settings.title = u"ما في نتائج"_s;
        settings.message = u"جرب البحث بكلمات مختلفة"_s;
    }
    auto *empty = new FriendlyEmptyState(settings, m_emptyHolder);
    empty->setObjectName(u"clientsEmptyState"_s);
    return empty;
}

QWidget *ProfessionalClientManagementScreen::_buildErrorState(const QString &message)
{
    auto *view = new QWidget(m_errorHolder);
    view->setObjectName(u"clientsErrorState"_s);
    auto *column = new QVBoxLayout(view);
    column->addStretch();
    auto *icon = new QLabel(view);
    icon->setPixmap(MaterialIcons::icon(u"error_outline"_s, QColor(0xE5, 0x39, 0x35), 56).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = new QLabel(u"خطأ في تحميل البيانات"_s, view);
    title->setObjectName(u"clientsErrorTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-weight: bold; font-size: 17px;"_s);
    column->addWidget(title);
    auto *text = new QLabel(message, view);
    text->setObjectName(u"clientsErrorMessage"_s);
    // The message can be raw error text, so any markup in it is shown as typed and not rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(u"color: #757575;"_s);
    column->addWidget(text);
    auto *retryButton = new QPushButton(MaterialIcons::icon(u"refresh"_s, Qt::white, 18), u"إعادة المحاولة"_s, view);
    retryButton->setObjectName(u"clientsRetryButton"_s);
    retryButton->setStyleSheet(u"background: #1E88E5; color: white; border-radius: 8px; padding: 8px 18px;"_s);
    connect(retryButton, &QPushButton::clicked, this, &ProfessionalClientManagementScreen::reloadClients);
    column->addWidget(retryButton, 0, Qt::AlignCenter);
    column->addStretch();
    return view;
}

// Changes no widget itself: the screen is redrawn when the followed list reports a change.
void ProfessionalClientManagementScreen::reloadClients()
{
    // Drops the followed stream and follows a new one of the same shop.
    m_container.read(_baseClientsProvider)->rebuild();
}

QList<Client> ProfessionalClientManagementScreen::_filterClients(const QList<Client> &clients)
{
    // Uses the applied query, not what is being typed. The keys are asked for the same list that
    // is filtered, so that clients and keys belong together; m_index is kept between calls.
    return ClientListFilter(_searchQuery, _selectedType).apply(clients, m_index.keysFor(clients));
}

QString ProfessionalClientManagementScreen::bodyState() const
{
    // Compares the current page with the three special ones; whatever else is current counts as
    // the list.
    const QWidget *page = m_body->currentWidget();
    if (page == m_loading)
        return u"loading"_s;
    if (page == m_errorHolder)
        return u"error"_s;
    if (page == m_emptyHolder)
        return u"empty"_s;
    return u"list"_s;
}

// The one place that picks the visible page, called for every change of the data, the search or
// the type. It can run at any time after construction, because it works everything out again from
// the members and the list's state.
void ProfessionalClientManagementScreen::refreshList()
{
    m_clearSearch->setVisible(!_searchQuery.isEmpty());
    const ClientListState &state = m_clients->state();
    // An error view lasts only until the next refresh, so errorState() is null unless the load has
    // failed. Setting the pointer to null keeps a later refresh from deleting it twice.
    if (m_error) {
        delete m_error;
        m_error = nullptr;
    }
    // Loading and failure return before the model is touched, so it keeps its former rows behind
    // the other page.
    if (state.status == LoadStatus::loading) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (state.status == LoadStatus::failed) {
        // A stored failure is turned into a friendly text; without one, the state's own error text
        // is shown.
        const QString message = state.failure ? ErrorMapper::getFriendlyMessage(state.failure) : state.error;
        m_error = _buildErrorState(message);
        m_errorHolder->layout()->addWidget(m_error);
        m_body->setCurrentWidget(m_errorHolder);
        return;
    }
    QList<Client> shown = _filterClients(state.clients);
    if (shown.isEmpty()) {
        // Deleting null is harmless the first time. The view is replaced only at the next empty
        // result, so emptyState() may still return the last one while another page is showing.
        delete m_empty;
        m_empty = _buildEmptyState();
        m_emptyHolder->layout()->addWidget(m_empty);
        m_body->setCurrentWidget(m_emptyHolder);
        // Drops the former rows, so that listModel() agrees with the empty page.
        m_model->setClients({});
        return;
    }
    // Must come before the move below, which empties the list. The figures cover only the clients
    // that passed the filter: with 3 of 40 shown, they are those of the 3.
    m_summary->setSummary(ClientsSummary::of(shown));
    m_model->setClients(std::move(shown));
    m_body->setCurrentWidget(m_listPage);
}

// ---- the add button ----

QPushButton *ProfessionalClientManagementScreen::_buildFloatingActionButton()
{
    auto *fab = new QPushButton(MaterialIcons::icon(u"person_add"_s, Qt::white, 22), u"عميل جديد"_s, this);
    fab->setObjectName(u"addClientButton"_s);
    fab->setStyleSheet(u"QPushButton { background: #1976D2; color: white; border-radius: 26px; padding: 0 20px;"
                       " font-weight: bold; font-size: 15px; }"_s);
    fab->setCursor(Qt::PointingHandCursor);
    connect(fab, &QPushButton::clicked, this, &ProfessionalClientManagementScreen::_addNewClient);
    // It grows in when the screen opens.
    _fabAnimation = new QVariantAnimation(this);
    _fabAnimation->setDuration(300);
    _fabAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    _fabAnimation->setStartValue(0.0);
    _fabAnimation->setEndValue(1.0);
    // Connected before the start so that the first values are not missed. Every step lays the
    // button out again at its new scale.
    connect(_fabAnimation, &QVariantAnimation::valueChanged, this, [this] { placeAddButton(); });
    _fabAnimation->start();
    fab->raise();
    return fab;
}

double ProfessionalClientManagementScreen::addButtonScale() const
{
    return _fabAnimation->currentValue().toDouble();
}

void ProfessionalClientManagementScreen::placeAddButton()
{
    // The animation starts before the constructor has stored the button in m_fab, so a value
    // reported by then finds null here.
    if (!m_fab)
        return;
    // For a size hint 130 wide the full size is 150 by 52. At scale 0.5 the button is 75 by 26,
    // and the lower bound of 1 keeps it from having no size at scale 0.
    const QSize full(std::max(150, m_fab->sizeHint().width()), 52);
    const double scale = addButtonScale();
    const QSize size(std::max(1, int(full.width() * scale)), std::max(1, int(full.height() * scale)));
    // At the start side: the right in a right-to-left layout.
    const int margin = 16;
    // The centre comes from the full size, not the scaled one, so the button grows around a fixed
    // point. In a 400 by 600 screen laid out left to right, the centre is at 91, 558, and at half
    // scale the corner is at 54, 545. Laid out right to left, the centre is at 309 across.
    const int centreX = layoutDirection() == Qt::RightToLeft ? width() - margin - full.width() / 2
                                                             : margin + full.width() / 2;
    const int centreY = height() - margin - full.height() / 2;
    m_fab->setGeometry(centreX - size.width() / 2, centreY - size.height() / 2, size.width(), size.height());
    m_fab->raise();
}

void ProfessionalClientManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the button, so it has to be moved by hand to keep its distance from the
    // corner.
    placeAddButton();
}

// Sets the flag and the button's look together so that they cannot disagree. The icon passed is
// the same one, in colour and size, that the app bar first gave the button.
void ProfessionalClientManagementScreen::setExporting(bool exporting)
{
    _isExporting = exporting;
    LoadingSpinner::showOnButton(*m_exportButton, exporting, MaterialIcons::icon(u"file_download"_s, Qt::white, 22));
}

} // namespace norvale
