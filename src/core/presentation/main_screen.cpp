/*
 * Builds the shell around a shop's feature screens and keeps it in step with two sources. The
 * navigation state decides which screen is built and whether the bar shows the menu button or the
 * title with a back arrow; the shop state decides whether the loading view, the error card or that
 * screen is in front. The two are independent, so a screen can be built while the loading view
 * covers it. Drawer picks go through the navigation notifier, while the guide and settings pages
 * are pushed on a navigator above the shell.
 */
#include "core/presentation/main_screen.h"

#include "core/presentation/main_drawer.h"
#include "core/presentation/placeholder_screen.h"
#include "core/routing/navigator.h"
#include "core/widgets/sync_status_indicator.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcMainScreen, "norvale.mainscreen")

namespace norvale {

namespace {
const QColor kBlue(0x19, 0x76, 0xD2);

QToolButton *barButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icon, Qt::white, 24));
    b->setIconSize({24, 24});
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setStyleSheet(u"QToolButton { border:none; padding:6px; background:transparent; }"_s);
    return b;
}

// Blocks until the question is answered. Comparing the clicked button means that dismissing the
// box in some other way counts as a refusal.
bool askToClose(QWidget *context)
{
    KitMessageDialog box(u"إغلاق التطبيق"_s, u"هل تريد إغلاق التطبيق؟"_s, context ? context->window() : nullptr);
    box.setObjectName(u"closeAppQuestion"_s);
    box.setIconPixmap(MaterialIcons::icon(u"exit_to_app"_s, QColor(0xD3, 0x2F, 0x2F), 32).pixmap(32, 32));
    QPushButton *close = box.addButton(u"إغلاق"_s, KitMessageDialog::Role::accept);
    close->setProperty("kitVariant", u"danger"_s);
    box.addButton(u"إلغاء"_s, KitMessageDialog::Role::reject);
    box.exec();
    return box.clickedButton() == close;
}
} // namespace

// The dependencies are moved into m_deps first and the guarded pointers are then read from there,
// not from the emptied parameter. This relies on m_deps being declared before them in the class.
MainScreen::MainScreen(MainScreenDeps deps, QWidget *parent)
    : QWidget(parent), m_deps(std::move(deps)), m_navigation(m_deps.navigation), m_shop(m_deps.shop)
{
    setObjectName(u"mainScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"shopLoadingBar"_s);
    // An equal minimum and maximum of zero makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setVisible(false);
    column->addWidget(m_progress);

    auto *bodyHolder = new QWidget(this);
    bodyHolder->setObjectName(u"mainScreenBody"_s);
    m_body = new QStackedLayout(bodyHolder);
    m_loadingView = buildLoadingView();
    m_errorCard = buildErrorCard();
    m_screenHolder = new QWidget(bodyHolder);
    auto *screenLayout = new QVBoxLayout(m_screenHolder);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_loadingView);
    m_body->addWidget(m_errorCard);
    m_body->addWidget(m_screenHolder);
    column->addWidget(bodyHolder, 1);

    // The assistant's layer: its button floats over the body (below the app bar), over every
    // feature screen; the layer is the body itself, so only the button takes the pointer.
    if (m_deps.assistantButton) {
        m_assistant = m_deps.assistantButton(bodyHolder);
        if (m_assistant)
            m_assistant->raise();
    }

    // The scrim and the drawer are direct children of the shell, outside its column layout, so
    // they can cover the app bar too. Their geometry must therefore be set by hand, which
    // openDrawer() does.
    m_scrim = new QWidget(this);
    m_scrim->setObjectName(u"drawerScrim"_s);
    m_scrim->setStyleSheet(u"background: rgba(0,0,0,110);"_s);
    m_scrim->setAttribute(Qt::WA_StyledBackground);
    m_scrim->hide();
    // Shared by whatever entries the drawer holds. The drawer closes first, so it is gone even
    // when there is no notifier to carry out the pick.
    auto navigate = [this](ScreenEntry screen, const QString &title) {
        closeDrawer();
        if (!m_navigation)
            return;
        // An entry without a screen of its own is the way home.
        if (!screen.build)
            m_navigation->goHome();
        else
            m_navigation->navigate(std::move(screen), title);
    };
    m_drawer = new MainDrawer(m_deps.drawerContent, navigate, this);
    m_drawer->hide();
    // A transparent button fills the whole scrim, so a click anywhere beside the drawer closes it.
    auto *scrimClose = new QPushButton(m_scrim);
    scrimClose->setFlat(true);
    scrimClose->setStyleSheet(u"background:transparent; border:none;"_s);
    scrimClose->setObjectName(u"drawerScrimButton"_s);
    connect(scrimClose, &QPushButton::clicked, this, &MainScreen::closeDrawer);
    auto *scrimLayout = new QVBoxLayout(m_scrim);
    scrimLayout->setContentsMargins(0, 0, 0, 0);
    scrimLayout->addWidget(scrimClose);

    if (m_navigation)
        connect(m_navigation, &NavigationNotifier::stateChanged, this, &MainScreen::onNavigationChanged);
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &MainScreen::onShopChanged);
    // The signals report only later changes, so both handlers run once here to show the state the
    // sources already have. They come last because they use the widgets built above.
    onNavigationChanged();
    onShopChanged();
}

MainScreen::~MainScreen() = default;

// Widgets are added in reading order: under the right-to-left layout the first one lands at the
// right edge. The stretches on both sides of the title keep it between the two groups of buttons.
QWidget *MainScreen::buildAppBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"mainAppBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#mainAppBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1565C0, "
                       "stop:1 #1E88E5); border-bottom:1px solid #0D47A1; }"_s);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    m_menu = barButton(u"menu"_s, u"القائمة"_s, bar);
    m_menu->setObjectName(u"drawerButton"_s);
    connect(m_menu, &QToolButton::clicked, this, &MainScreen::openDrawer);
    m_back = barButton(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), u"العودة للرئيسية"_s, bar);
    m_back->setObjectName(u"homeBackButton"_s);
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_navigation)
            m_navigation->goHome();
    });
    row->addWidget(m_menu);
    row->addWidget(m_back);
    row->addStretch();
    // One line, ending in an ellipsis when a long title meets a narrow window.
    m_title = new ElidedLabel(QString(), bar);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setObjectName(u"appBarTitle"_s);
    m_title->setStyleSheet(u"color:white; font-size:18px; font-weight:900; padding:4px 12px;"
                           "background: rgba(255,255,255,38); border:1px solid rgba(255,255,255,90); border-radius:10px;"_s);
    m_title->setMaximumWidth(480);
    row->addWidget(m_title);
    row->addStretch();
    m_indicator = new SyncStatusIndicator(m_deps.online, m_deps.sync, bar);
    row->addWidget(m_indicator);
    if (m_deps.orderBell) {
        // The factory may return null, in which case the bar simply has no bell.
        if (QWidget *bell = m_deps.orderBell(bar))
            row->addWidget(bell);
    }
    m_help = barButton(u"help_outline"_s, u"دليل التطبيق"_s, bar);
    m_help->setObjectName(u"guideButton"_s);
    // The factory is read from m_deps at the click, so each click builds a new page.
    connect(m_help, &QToolButton::clicked, this, [this] { pushPage(m_deps.guidePage, u"دليل التطبيق"_s); });
    row->addWidget(m_help);
    m_settings = barButton(u"settings"_s, u"الإعدادات"_s, bar);
    m_settings->setObjectName(u"settingsButton"_s);
    connect(m_settings, &QToolButton::clicked, this, [this] { pushPage(m_deps.settingsPage, u"الإعدادات"_s); });
    row->addWidget(m_settings);
    m_account = barButton(u"account_circle"_s, u"الحساب"_s, bar);
    m_account->setObjectName(u"accountButton"_s);
    // A plain click opens the menu at once, which is why this button has no clicked handler.
    m_account->setPopupMode(QToolButton::InstantPopup);
    auto *accountMenu = new QMenu(m_account);
    accountMenu->setObjectName(u"accountMenu"_s);
    m_signOut = accountMenu->addAction(MaterialIcons::icon(u"logout"_s, QColor(0xC6, 0x28, 0x28), 20), u"تسجيل الخروج"_s);
    m_signOut->setObjectName(u"signOutAction"_s);
    connect(m_signOut, &QAction::triggered, this, [this] {
        if (m_deps.signOut)
            m_deps.signOut(this);
    });
    m_account->setMenu(accountMenu);
    m_account->setVisible(static_cast<bool>(m_deps.signOut));
    row->addWidget(m_account);
    return bar;
}

// Created under the shell, then moved under the body holder when the stacked layout takes it in.
QWidget *MainScreen::buildLoadingView()
{
    auto *view = new QWidget(this);
    view->setObjectName(u"shopLoadingView"_s);
    auto *column = new QVBoxLayout(view);
    column->addStretch();
    auto *ring = new QProgressBar(view);
    ring->setRange(0, 0);
    ring->setTextVisible(false);
    ring->setFixedWidth(160);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *text = new QLabel(u"جاري تحميل بيانات المتجر..."_s, view);
    text->setStyleSheet(u"color:%1; font-size:16px; font-weight:600;"_s.arg(kBlue.name()));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch();
    return view;
}

QWidget *MainScreen::buildErrorCard()
{
    auto *view = new QWidget(this);
    auto *outer = new QVBoxLayout(view);
    outer->addStretch();
    auto *card = new QFrame(view);
    card->setObjectName(u"shopErrorCard"_s);
    card->setStyleSheet(u"#shopErrorCard { background:#FFEBEE; border:1px solid #E53935; border-radius:16px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    auto *icon = new QLabel(card);
    icon->setPixmap(MaterialIcons::icon(u"error"_s, QColor(0xE5, 0x39, 0x35), 48).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = new QLabel(u"فشل تحميل بيانات المتجر"_s, card);
    title->setStyleSheet(u"color:#E53935; font-weight:bold; font-size:16px; border:none;"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *hint = new QLabel(u"يرجى المحاولة مرة أخرى"_s, card);
    hint->setStyleSheet(u"color:#757575; border:none;"_s);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    auto *retry = new QPushButton(u"إعادة المحاولة"_s, card);
    retry->setObjectName(u"shopRetryButton"_s);
    retry->setStyleSheet(u"QPushButton { background:#1976D2; color:white; border-radius:10px; padding:8px 20px; }"_s);
    // The card isn't hidden here; it leaves the front when the shop state read by onShopChanged()
    // is no longer failed.
    connect(retry, &QPushButton::clicked, this, &MainScreen::retryShopLoad);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
    return view;
}

QString MainScreen::appBarTitle() const
{
    return m_title->text();
}

bool MainScreen::appBarTitleVisible() const
{
    // isHidden() tells whether the title itself was hidden, so the answer is right even before the
    // window is on screen, when isVisible() would be false.
    return !m_title->isHidden();
}

// Rebuilds the body's screen on every state change, even when the new state names the same screen,
// so whatever the old widget held in memory goes with it.
void MainScreen::onNavigationChanged()
{
    if (!m_navigation)
        return;
    const NavigationState &state = m_navigation->state();
    const bool home = m_navigation->isAtHome();
    m_title->setText(state.title);
    m_title->setVisible(!home);
    m_back->setVisible(!home);
    m_menu->setVisible(home);
    // Deletion waits for the event loop because the change may have been started by a slot of the
    // old screen, which must be able to finish.
    if (m_screen)
        m_screen->deleteLater();
    m_screen = state.screen.build ? state.screen.build(m_screenHolder) : new PlaceholderScreen(state.title, m_screenHolder, false);
    m_screenHolder->layout()->addWidget(m_screen);
}

// Maps the load status to one page of the stack. Without a shop source it uses the state that
// stands for no shop.
void MainScreen::onShopChanged()
{
    const ShopState state = m_shop ? m_shop->shopState() : ShopState::none();
    m_isLoading = state.status == LoadStatus::loading;
    m_progress->setVisible(m_isLoading);
    switch (state.status) {
    case LoadStatus::loading:
        m_content = Content::loading;
        m_body->setCurrentWidget(m_loadingView);
        break;
    case LoadStatus::failed:
        m_content = Content::failed;
        m_body->setCurrentWidget(m_errorCard);
        break;
    case LoadStatus::loaded:
        m_content = Content::screen;
        m_body->setCurrentWidget(m_screenHolder);
        break;
    }
    // Changing the stack's page can bring that page above its siblings, so the assistant's button
    // is lifted again after each switch.
    if (m_assistant)
        m_assistant->raise();
    // The status isn't consulted: a shop with a non-empty id is enough, whichever view is in
    // front. The flag is set before the hook runs, so a state change raised from within the hook
    // can't start the services twice, and a later shop with another id doesn't start them again.
    if (state.shop && !state.shop->id.isEmpty() && !_shopServicesStarted) {
        _shopServicesStarted = true;
        qCDebug(lcMainScreen) << "starting the shop's services";
        if (m_deps.startShopServices)
            m_deps.startShopServices(state.shop->id);
    }
}

void MainScreen::retryShopLoad()
{
    if (m_deps.reloadShop)
        m_deps.reloadShop();
    // Reads the state again at once instead of waiting for the source's signal.
    onShopChanged();
}

// Opens a page above the shell on the given navigator or, failing that, on the one enclosing this
// widget. A missing factory and a factory that returns null both lead to a placeholder with the
// title.
void MainScreen::pushPage(const std::function<QWidget *(QWidget *)> &factory, const QString &title)
{
    Navigator *navigator = m_deps.navigator ? m_deps.navigator : Navigator::enclosing(this);
    if (!navigator) {
        qCWarning(lcMainScreen) << "no navigator to open a page on";
        return;
    }
    QWidget *page = factory ? factory(navigator) : nullptr;
    if (!page) {
        auto *placeholder = new PlaceholderScreen(title, navigator);
        // Back to the shell the page was opened from.
        placeholder->setBackAction([nav = QPointer<Navigator>(navigator)] {
            if (nav)
                nav->pop();
        });
        page = placeholder;
    }
    navigator->push(page);
}

// Also called by resizeEvent() while the drawer is open, so it must stay repeatable: it lays out
// the scrim and drawer afresh from the current size. The scrim is raised before the drawer; the
// other order would put the scrim over the entries.
void MainScreen::openDrawer()
{
    m_scrim->setGeometry(rect());
    m_scrim->show();
    m_scrim->raise();
    // The width is capped by the window: at 1000 wide the drawer takes 304 and starts at x = 696;
    // at 280 it takes all 280 and starts at 0.
    m_drawer->setFixedSize(std::min(MainDrawer::kWidth, width()), height());
    // The drawer opens on the reading side: the right edge in Arabic.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - m_drawer->width() : 0;
    m_drawer->move(x, 0);
    m_drawer->show();
    m_drawer->raise();
}

void MainScreen::closeDrawer()
{
    m_drawer->hide();
    m_scrim->hide();
}

bool MainScreen::isDrawerOpen() const
{
    // Tests the drawer's own hidden flag, so it still counts as open while the shell itself is off
    // screen.
    return !m_drawer->isHidden();
}

// Undoes one layer per call: an open drawer first, then a feature screen, and only on the
// dashboard the question about closing. Without a notifier it stops after the drawer step.
void MainScreen::handleBack()
{
    if (isDrawerOpen()) {
        closeDrawer();
        return;
    }
    if (!m_navigation)
        return;
    if (!m_navigation->isAtHome()) {
        m_navigation->goHome();
        return;
    }
    // The question may run its own event loop, during which this screen can be deleted or hidden.
    // The guard is tested before any member is touched, and in either case a yes no longer closes
    // the application.
    QPointer<MainScreen> self(this);
    const bool close = m_deps.confirmExit ? m_deps.confirmExit(this) : askToClose(this);
    if (!close || !self || !self->isVisible())
        return;
    if (m_deps.exitApplication)
        m_deps.exitApplication();
    else
        QCoreApplication::exit(0);
}

void MainScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout doesn't manage the drawer or scrim, so they are fitted to the new size here.
    if (isDrawerOpen())
        openDrawer();
}

void MainScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the shell is shown anew, for instance after being hidden;
    // the flag limits the update check to the first.
    if (!m_updateAsked) {
        m_updateAsked = true;
        if (m_deps.checkForUpdates)
            m_deps.checkForUpdates(this);
    }
}

void MainScreen::keyPressEvent(QKeyEvent *event)
{
    // Only the platform's back key is the shell's back action. Escape is not: pressed in any
    // field of a feature screen it would reach here and throw away the screen with its
    // half-entered work. A dialog's own Escape never gets here.
    if (event->key() == Qt::Key_Back) {
        handleBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace norvale
