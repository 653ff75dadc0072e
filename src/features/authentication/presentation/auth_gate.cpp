/*
 * Decides which page a person sees, starting from the sign-in state. A signed-in account passes
 * the administrator test, then the ownership check, then the state of its shop; m_phase records
 * the stage and showView() swaps the page. A new account, a retry or retirement raises
 * m_generation, and answers that carry an older number are dropped. Once decided, shop changes can
 * still move the gate between its shop pages, but not away from the sign-in page or the
 * administrator's dashboard.
 */
#include "features/authentication/presentation/auth_gate.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/presentation/placeholder_screen.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/shop_setup/application/has_shop.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/icon_label.h"
#include "shared/utils/error_mapper.h"

#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAuthGate, "norvale.authgate")

namespace norvale {

namespace {

const QColor kBlue(0xFF1976D2u);

} // namespace

// The test starts right here, so its answer may be in before anyone has connected to finished();
// whoever makes a check should look at value() first.
SuperAdminCheck::SuperAdminCheck(std::function<QCoro::Task<bool>()> test, QObject *parent) : QObject(parent)
{
    startDetached(run(QPointer<SuperAdminCheck>(this), std::move(test)), u"administrator check"_s);
}

// Static and with a guarded pointer, because the check may be dropped while its test is waiting.
// Taking `test` by value keeps its captures alive until then.
QCoro::Task<void> SuperAdminCheck::run(QPointer<SuperAdminCheck> self, std::function<QCoro::Task<bool>()> test)
{
    bool admin = false;
    try {
        admin = test ? co_await test() : false;
    } catch (const std::exception &e) {
        // A check that can't answer lets the account go on to its shop.
        qCWarning(lcAuthGate) << "the administrator check failed:" << e.what();
    }
    if (!self)
        co_return;
    // Stored before the signal goes out, since the gate reads value() in its slot.
    self->m_value = admin;
    Q_EMIT self->finished();
}

// The uid only keeps the answers of different accounts apart. The test itself asks the repository
// about whoever is signed in, so a check must be started while its account is the current one.
const ProviderFamily<SuperAdminCheck, QString> _superAdminCheckProvider{
    "_superAdminCheckProvider", [](ProviderContainer &c, const QString &) {
        std::shared_ptr<AuthRepository> repository = c.read(authRepositoryProvider);
        return std::make_shared<SuperAdminCheck>([repository]() { return repository->isSuperAdmin(); });
    }};

// Both functions hold the container by reference, so it must outlive the gate that uses them.
void AuthGate::Services::useContainer(ProviderContainer &container)
{
    superAdminCheck = [&container](const QString &uid) { return container.read(_superAdminCheckProvider, uid); };
    releaseSuperAdminChecks = [&container] { container.invalidate(_superAdminCheckProvider); };
}

AuthGate::AuthGate(Services services, AuthGatePages pages, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_pages(std::move(pages))
{
    Q_ASSERT(m_services.auth);
    setObjectName(u"authGate"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    showView(View::loading);
    // A router that moves on takes this page off its stack and deletes it only later; meanwhile
    // the page still hears the sign-in change that made the router move, and must not build a
    // second main screen (with a second set of shop services) beside the new page's.
    if (auto *stack = qobject_cast<QStackedWidget *>(parent)) {
        connect(stack, &QStackedWidget::currentChanged, this, [this, stack] {
            if (stack->indexOf(this) >= 0)
                m_stacked = true;
        });
        // The stack reports the removal of any page, so the gate retires only if it was seen in
        // the stack before and is no longer there.
        connect(stack, &QStackedWidget::widgetRemoved, this, [this, stack] {
            if (m_stacked && stack->indexOf(this) < 0)
                retire();
        });
    }
    if (m_services.hasShop)
        connect(m_services.hasShop, &HasShop::changed, this, &AuthGate::decideByShop);
    // Subscribed last, so that an account reported at once finds the loading page and the shop's
    // signal already in place.
    m_services.auth->subscribeAuthState(this, [this](const std::optional<CloudUser> &user) { onAccount(user); });
}

AuthGate::~AuthGate() = default;

// Raising the generation makes answers still under way stale, and m_retired stops the later entry
// points. The page goes now instead of with the gate, which the router may keep a while longer.
void AuthGate::retire()
{
    if (m_retired)
        return;
    qCDebug(lcAuthGate) << "taken off the navigator: the gate stops deciding";
    m_retired = true;
    ++m_generation;
    m_phase = Phase::decided;
    m_adminCheck.reset();
    if (QWidget *page = m_page.data()) {
        page->hide();
        page->deleteLater();
    }
}

QCoro::Task<bool> AuthGate::hasAdminClaim(CloudAuth &auth)
{
    try {
        const IdTokenResult token = co_await auth.getIdTokenResult(false);
        const QVariant admin = token.claims.value(kAdminClaim);
        // Only a real boolean true counts. toBool() alone would also accept the text "true" or the
        // number 1.
        co_return admin.typeId() == QMetaType::Bool && admin.toBool();
    } catch (const std::exception &e) {
        // Without a readable token nobody is taken for an administrator.
        qCWarning(lcAuthGate) << "the account's token could not be read:" << e.what();
        co_return false;
    }
}

void AuthGate::onAccount(const std::optional<CloudUser> &user)
{
    if (m_retired)
        return;
    std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
    // m_uid is none at the start too, so m_accountSeen is needed for a first report of nobody
    // signed in to open the sign-in page. Later reports with the same uid leave the current page
    // alone.
    if (m_accountSeen && uid == m_uid)
        return;
    m_accountSeen = true;
    m_uid = std::move(uid);
    // For example, a check started under number 4 is ignored once this makes it 5, even if the
    // same account signs in again.
    ++m_generation;
    // The previous account's administrator answer is no one's any more.
    m_adminCheck.reset();
    if (m_services.releaseSuperAdminChecks)
        m_services.releaseSuperAdminChecks();
    if (!m_uid) {
        m_phase = Phase::decided;
        showView(View::signIn);
        return;
    }
    qCDebug(lcAuthGate) << "deciding the way of a signed-in account";
    m_phase = Phase::adminCheck;
    showView(View::loading);
    // Decided on the next turn of the event loop: a navigator that moves on at this same sign-in
    // retires the gate first, so it never builds a main screen beside the new page's.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation] { checkAdministrator(generation); }, Qt::QueuedConnection);
}

void AuthGate::checkAdministrator(quint64 generation)
{
    // Another account or a retirement may have come in while this call was queued.
    if (generation != m_generation || m_retired || !m_uid)
        return;
    if (m_services.superAdminCheck) {
        m_adminCheck = m_services.superAdminCheck(*m_uid);
    } else {
        CloudAuth *auth = m_services.auth;
        // Without a provider the token's claim decides alone. The lambda takes the client and not
        // the gate, so the test can finish after the gate is gone, as long as the client lives.
        m_adminCheck = std::make_shared<SuperAdminCheck>([auth] { return hasAdminClaim(*auth); });
    }
    // An answer already in has sent its signal before the connection below, which would wait for
    // it in vain.
    if (m_adminCheck->value()) {
        onAdministratorAnswer(generation);
        return;
    }
    connect(m_adminCheck.get(), &SuperAdminCheck::finished, this,
            [this, generation] { onAdministratorAnswer(generation); });
}

void AuthGate::onAdministratorAnswer(quint64 generation)
{
    // The phase test lets one generation act on its answer once; after that the phase has moved
    // on.
    if (generation != m_generation || m_retired || m_phase != Phase::adminCheck || !m_adminCheck)
        return;
    if (m_adminCheck->value().value_or(false)) {
        m_phase = Phase::decided;
        showView(View::adminDashboard);
        return;
    }
    runShopStages(false);
}

// Needs a signed-in account, as m_uid is dereferenced: the administrator stage begins only with
// one, and retryShop() tests for it.
void AuthGate::runShopStages(bool reloadHasShop)
{
    m_phase = Phase::ownershipCheck;
    showView(View::loading);
    startDetached(checkOwnership(QPointer<AuthGate>(this), m_generation, *m_uid, reloadHasShop), u"sign-in gate"_s);
}

QCoro::Task<void> AuthGate::checkOwnership(QPointer<AuthGate> self, quint64 generation, QString uid,
                                           bool reloadHasShop)
{
    if (!self)
        co_return;
    // The function is copied out of the gate, so it stays alive during the await even if the gate
    // is destroyed.
    if (OwnershipCheck check = self->m_services.ownershipCheck) {
        try {
            // The answer changes nothing here: the check's wipe of another account's cached shop is
            // what must happen before the shop's screens open.
            co_await check(uid);
        } catch (const std::exception &e) {
            qCWarning(lcAuthGate) << "the ownership check failed:" << e.what();
        }
    }
    // The wait may have outlived the gate or its account, so both are tested again before anything
    // is touched.
    if (!self || self->m_generation != generation || self->m_retired)
        co_return;
    // Shop signals that came during the ownership check were ignored by decideByShop(), so the
    // shop's state is read afresh from here.
    self->m_phase = Phase::awaitingShop;
    if (reloadHasShop && self->m_services.hasShop)
        self->m_services.hasShop->reload();  // decides through its change signal
    else
        self->decideByShop();
}

void AuthGate::decideByShop()
{
    if (m_retired || (m_phase != Phase::awaitingShop && m_phase != Phase::decided) || !m_uid)
        return;
    // After a decision only the three shop pages follow the shop; an administrator stays on the
    // dashboard whatever the shop reports.
    if (m_phase == Phase::decided && m_view != View::shopRegistration && m_view != View::mainScreen
        && m_view != View::shopError)
        return;
    HasShop *hasShop = m_services.hasShop;
    // The shop's answer may still belong to the previous account or be loading. The gate then
    // keeps its page and waits for the next change signal.
    if (!hasShop || hasShop->accountId() != m_uid || hasShop->status() == HasShop::Status::loading)
        return;
    View next = View::mainScreen;
    if (hasShop->status() == HasShop::Status::noShop)
        next = View::shopRegistration;
    else if (hasShop->status() == HasShop::Status::failed)
        next = View::shopError;
    // A registration page that sets this property stays up although the shop now exists. Nothing
    // is recorded here, so the gate moves on only when a later change signal finds the property
    // cleared.
    if (m_view == View::shopRegistration && next != View::shopRegistration && m_page
        && m_page->property(kHoldsRegistration).toBool())
        return;
    m_phase = Phase::decided;
    // An unchanged answer does not rebuild the page, so a reload that again finds the shop leaves
    // the main screen and its state alone.
    if (next != m_view)
        showView(next);
}

// The new generation drops any earlier ownership check. The administrator test is not repeated,
// only the stages after it.
void AuthGate::retryShop()
{
    if (m_retired || !m_uid || m_view != View::shopError)
        return;
    ++m_generation;
    runShopStages(true);
}

QWidget *AuthGate::buildLoading()
{
    auto *loading = new QWidget(this);
    loading->setObjectName(u"authGateLoading"_s);
    // A plain child widget paints its palette's window colour only with this set.
    loading->setAutoFillBackground(true);
    QPalette palette = loading->palette();
    palette.setColor(QPalette::Window, Qt::white);
    loading->setPalette(palette);
    auto *column = new QVBoxLayout(loading);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(16);
    column->addStretch();
    // The icon's path is resolved against the working directory; if it can't be loaded there, a
    // drawn shop icon takes its place.
    const QPixmap icon(QDir::current().filePath(kAppIconAsset));
    if (!icon.isNull()) {
        auto *image = new QLabel(loading);
        image->setPixmap(icon.scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->setAlignment(Qt::AlignCenter);
        column->addWidget(image);
    } else {
        column->addWidget(new IconLabel(u"store"_s, 100, kBlue, loading), 0, Qt::AlignHCenter);
    }
    auto *name = new QLabel(kProductName, loading);
    name->setObjectName(u"authGateProductName"_s);
    QFont font = AppFonts::uiFont(22, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    name->setFont(font);
    name->setStyleSheet(u"color: #1976D2;"_s);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto *bar = new QProgressBar(loading);
    // An empty range turns the bar into a busy indicator, as the length of the checks isn't known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(200, 5);
    bar->setStyleSheet(u"QProgressBar { background: #E0E0E0; border: none; border-radius: 2px; }"
                       u"QProgressBar::chunk { background: #1976D2; border-radius: 2px; }"_s);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addStretch();
    return loading;
}

QWidget *AuthGate::buildShopError()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"authGateShopError"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addStretch();
    auto *title = new QLabel(kShopErrorTitle, page);
    title->setObjectName(u"authGateErrorTitle"_s);
    title->setFont(AppFonts::uiFont(18, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // With no shop service, or no error text from it, HasShop::kUndecided stands in, so the mapper
    // has something to translate.
    QString raw = m_services.hasShop ? m_services.hasShop->error() : QString();
    const AppError failure(raw.isEmpty() ? HasShop::kUndecided : raw);
    // Never the raw failure: the mapper's sentence for it.
    auto *message = new QLabel(ErrorMapper::getFriendlyMessage(failure), page);
    message->setObjectName(u"authGateErrorMessage"_s);
    message->setStyleSheet(u"color: #D32F2F;"_s);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    auto *retry = new QPushButton(kRetry, page);
    retry->setObjectName(u"authGateRetry"_s);
    retry->setMinimumSize(180, 44);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(u"QPushButton { background: #1976D2; color: white; border: none; border-radius: 10px;"
                         u" padding: 8px 20px; font-weight: 600; }"_s);
    // Queued, because retryShop() replaces this page together with the button, whose click should
    // be over by then.
    connect(retry, &QPushButton::clicked, this, &AuthGate::retryShop, Qt::QueuedConnection);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

QWidget *AuthGate::build(View view)
{
    // A factory that is missing or returns null gives a placeholder with the title, so each view
    // has a page to show. Factories get the gate as the parent.
    const auto page = [this](const AuthGatePages::Page &factory, const QString &title) -> QWidget * {
        QWidget *built = factory ? factory(this) : nullptr;
        return built ? built : new PlaceholderScreen(title, this);
    };
    switch (view) {
    case View::loading:
        return buildLoading();
    case View::shopError:
        return buildShopError();
    case View::signIn:
        return page(m_pages.signIn, u"تسجيل الدخول"_s);
    case View::adminDashboard: {
        // The administrator's dashboard the composition root builds; without one, a placeholder.
        QWidget *dashboard = page(m_pages.adminDashboard, u"لوحة الإدارة"_s);
        // Set on the placeholder as well, so the page is found under this name either way.
        dashboard->setObjectName(u"SuperAdminDashboard"_s);
        return dashboard;
    }
    case View::shopRegistration:
        return page(m_pages.shopRegistration, u"إنشاء متجر جديد"_s);
    case View::mainScreen:
        return page(m_pages.mainScreen, u"الرئيسية"_s);
    }
    return nullptr;
}

void AuthGate::showView(View view)
{
    // Only the loading page is kept when asked for again, so its bar runs on from the
    // administrator test into the shop stages. Any other view is built anew.
    if (m_page && view == m_view && view == View::loading)
        return;
    if (QWidget *old = m_page.data()) {
        // Out of sight at once, destroyed once control is back in the event loop: the change may
        // come from inside the old page (a sign-out button), which must not be deleted under its
        // own feet.
        old->hide();
        layout()->removeWidget(old);
        old->deleteLater();
    }
    m_view = view;
    m_page = build(view);
    layout()->addWidget(m_page);
    m_page->show();
    qCDebug(lcAuthGate) << "showing page" << static_cast<int>(view);
    // Sent last, when the new page is in the layout and m_view already names it.
    Q_EMIT viewChanged(view);
}

} // namespace norvale
