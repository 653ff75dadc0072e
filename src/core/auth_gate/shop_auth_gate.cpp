#include "core/auth_gate/shop_auth_gate.h"

#include "features/shop_setup/application/shop_controller.h"
#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/presentation/placeholder_screen.h"
#include "shared/widgets/unified_loading.h"

#include <QLoggingCategory>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAuthGate, "norvale.authgate")

namespace norvale {

ShopAuthGate::ShopAuthGate(CloudAuth &auth, ShopController &shop, OwnershipCheck ownershipCheck,
                           ShopAuthGatePages pages, QWidget *parent)
    : QWidget(parent), m_auth(&auth), m_shop(&shop), m_ownershipCheck(std::move(ownershipCheck)),
      m_pages(std::move(pages))
{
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
        connect(stack, &QStackedWidget::widgetRemoved, this, [this, stack] {
            if (m_stacked && stack->indexOf(this) < 0)
                retire();
        });
    }
    connect(&shop, &CurrentShopSource::shopStateChanged, this, &ShopAuthGate::decideByShop);
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) { onAccount(user); });
}

ShopAuthGate::~ShopAuthGate() = default;

void ShopAuthGate::retire()
{
    if (m_retired)
        return;
    qCDebug(lcAuthGate) << "taken off the navigator: the gate stops deciding";
    m_retired = true;
    ++m_generation;
    m_phase = Phase::decided;
    if (QWidget *page = m_page.data()) {
        page->hide();
        page->deleteLater();
    }
}

void ShopAuthGate::onAccount(const std::optional<CloudUser> &user)
{
    if (m_retired)
        return;
    std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
    if (m_accountSeen && uid == m_uid)
        return;
    m_accountSeen = true;
    m_uid = std::move(uid);
    ++m_generation;
    if (!m_uid) {
        m_phase = Phase::decided;
        showView(View::signIn);
        return;
    }
    qCDebug(lcAuthGate) << "deciding the way of a signed-in account";
    m_phase = Phase::checking;
    showView(View::loading);
    // Decided on the next turn of the event loop: a navigator that moves on at this same sign-in
    // retires the gate first, so it never builds a main screen beside the new page's.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, uid = *m_uid] {
            if (generation == m_generation && !m_retired)
                startDetached(admit(QPointer<ShopAuthGate>(this), generation, uid), u"sign-in gate"_s);
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> ShopAuthGate::isAdministrator(CloudAuth &auth)
{
    try {
        const IdTokenResult token = co_await auth.getIdTokenResult(false);
        const QVariant admin = token.claims.value(kAdminClaim);
        co_return admin.typeId() == QMetaType::Bool && admin.toBool();
    } catch (const std::exception &e) {
        // Without a readable token nobody is taken for an administrator.
        qCWarning(lcAuthGate) << "the account's token could not be read:" << e.what();
        co_return false;
    }
}

QCoro::Task<void> ShopAuthGate::admit(QPointer<ShopAuthGate> self, quint64 generation, QString uid)
{
    if (!self || !self->m_auth)
        co_return;
    const bool admin = co_await isAdministrator(*self->m_auth);
    if (!self || self->m_generation != generation || self->m_retired)
        co_return;
    if (admin) {
        self->m_phase = Phase::decided;
        self->showView(View::adminDashboard);
        co_return;
    }
    if (self->m_ownershipCheck) {
        try {
            // The answer changes nothing here: the check's wipe of another account's cached shop is
            // what must happen before the shop's screens open.
            co_await self->m_ownershipCheck(uid);
        } catch (const std::exception &e) {
            qCWarning(lcAuthGate) << "the ownership check failed:" << e.what();
        }
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_phase = Phase::awaitingShop;
    self->decideByShop();
}

void ShopAuthGate::decideByShop()
{
    if (m_retired || (m_phase != Phase::awaitingShop && m_phase != Phase::registration))
        return;
    if (!m_shop || !m_uid || m_shop->accountId() != m_uid)
        return;
    const ShopState state = m_shop->shopState();
    if (state.status == LoadStatus::loading)
        return;
    if (state.status == LoadStatus::loaded && !state.shop) {
        if (m_phase != Phase::registration) {
            m_phase = Phase::registration;
            showView(View::shopRegistration);
        }
        return;
    }
    if (m_phase == Phase::registration && m_page && m_page->property(kHoldsRegistration).toBool())
        return;
    // A shop, or a failed read: the main screen shows the shop or its error card with a retry.
    m_phase = Phase::decided;
    showView(View::mainScreen);
}

QWidget *ShopAuthGate::build(View view)
{
    const auto page = [this](const ShopAuthGatePages::Page &factory, const QString &title) -> QWidget * {
        QWidget *built = factory ? factory(this) : nullptr;
        return built ? built : new PlaceholderScreen(title, this);
    };
    switch (view) {
    case View::loading: {
        auto *loading = new UnifiedLoading(this);
        loading->setObjectName(u"authGateLoading"_s);
        return loading;
    }
    case View::signIn:
        return page(m_pages.signIn, u"تسجيل الدخول"_s);
    case View::adminDashboard:
        return page(m_pages.adminDashboard, u"لوحة الإدارة"_s);
    case View::shopRegistration:
        return page(m_pages.shopRegistration, u"إنشاء متجر جديد"_s);
    case View::mainScreen:
        return page(m_pages.mainScreen, u"الرئيسية"_s);
    }
    return nullptr;
}

void ShopAuthGate::showView(View view)
{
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
    Q_EMIT viewChanged(view);
}

} // namespace norvale
