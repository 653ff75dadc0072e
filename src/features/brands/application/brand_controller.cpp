/*
 * Turns the current shop's brand stream into one loading, data or error state, and checks role and
 * name before a write goes to the repository. build() drops the old subscription and opens a new
 * one for the current shop id; both stream callbacks end in setState, which signals the screens.
 * The write methods leave the state alone, so a changed list arrives only through the
 * subscription.
 */
#include "features/brands/application/brand_controller.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "features/brands/data/brand_repository.h"
#include "features/employees/application/employee_providers.h"
#include "shared/features/access_rules.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/white_space.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBrandController, "norvale.brands.controller")

namespace norvale {

BrandController::BrandController(std::shared_ptr<BrandRepository> repository, CurrentShopSource *shop, Access access,
                                 QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_shop(shop), m_access(std::move(access))
{
    // The shop source can signal without the shop being another one. Rebuilding only on a
    // different id keeps the list from falling back to loading and reopening its stream each time.
    if (m_shop) {
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, [this] {
            if (currentShopId(m_shop) != m_shopId)
                build();
        });
    }
    build();
}

// Members go in reverse order of declaration, so the subscription and the stream are released
// before this controller's hold on the repository, which the stream's callbacks point into.
BrandController::~BrandController() = default;

void BrandController::build()
{
    // The old stream is let go first, so a late list of the previous shop can't land in the new
    // shop's state. m_shopId is set before any signal because listeners may read shopId() in their
    // handler.
    m_subscription.cancel();
    m_stream.reset();
    m_shopId = currentShopId(m_shop);
    if (!m_shopId) {
        setState(BrandsState{BrandsState::Status::data, {}, {}});
        return;
    }
    // Set before listen, so a list that arrives at once is not overwritten by the loading state.
    setState(BrandsState{BrandsState::Status::loading, {}, {}});
    std::shared_ptr<BrandRepository::BrandsStream> stream = m_repository->getBrands(*m_shopId);
    m_stream = stream;
    m_subscription = stream->listen(
        this, [this](const QList<Brand> &brands) { setState(BrandsState{BrandsState::Status::data, brands, {}}); },
        [this](std::exception_ptr error) {
            QString message;
            try {
                // An exception_ptr can't be read directly; rethrowing it is the way to its text.
                // The pointer itself goes into the state as well, for a message chosen by type.
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                message = QString::fromUtf8(e.what());
            }
            qCWarning(lcBrandController) << "brand list failed:" << message;
            setState(BrandsState{BrandsState::Status::error, {}, message, error});
        });
}

void BrandController::setState(BrandsState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

bool BrandController::isNameExists(const QString &name) const
{
    // While loading or after an error the list is not known, so no name counts as taken.
    if (m_state.status != BrandsState::Status::data)
        return false;
    const QString wanted = name.toLower();
    for (const Brand &brand : m_state.brands)
        if (brand.name.toLower() == wanted)
            return true;
    return false;
}

bool BrandController::mayManage() const
{
    // The QPointers turn null when their source is destroyed, so a vanished shop or employee
    // source means no permission rather than a dangling read.
    if (!m_shop || !m_access.employee || !m_access.accountId)
        return false;
    const std::optional<QString> account = m_access.accountId();
    if (!account)
        return false;
    // Worked out anew on each call, so a changed role or shop counts from the next call on.
    const std::optional<EmployeeRole> role =
        resolveEmployeeRole(m_access.employee->employeeState(), account, m_shop->shopState());
    return role == EmployeeRole::owner || role == EmployeeRole::manager;
}

void BrandController::ensureMayManage() const
{
    if (!mayManage())
        throw AppError(kNotAllowed);
}

std::optional<QString> BrandController::createBrand(const QString &name, const std::optional<QString> &description,
                                                    const std::optional<QString> &logoUrl)
{
    // Checked before the role: without a shop the caller gets the shop message, not kNotAllowed.
    if (!m_shopId)
        throw AppError(kShopRequiredToCreate);
    ensureMayManage();
    const QString trimmed = white_space::trim(name);
    if (isNameExists(trimmed))
        throw AppError(u"اسم العلامة التجارية \""_s + name + u"\" موجود بالفعل. اختار اسم آخر."_s);
    // A blank logo becomes none. A blank description stays as empty text here and is left out of
    // the cloud record by toFirestore.
    std::optional<QString> logo;
    if (logoUrl && !white_space::trim(*logoUrl).isEmpty())
        logo = white_space::trim(*logoUrl);
    // One clock reading serves both times. addBrand sets its own times and the id on its copy, so
    // these only complete the record.
    const QDateTime now = m_repository->clock().now().toDateTime();
    const Brand brand = Brand::forController(trimmed, description ? std::optional(white_space::trim(*description)) : std::nullopt,
                                             logo, *m_shopId, now, now);
    return m_repository->addBrand(brand);
}

void BrandController::updateBrand(const Brand &brand)
{
    ensureMayManage();
    if (!m_repository->updateBrand(brand))
        throw AppError(u"the brand change was not stored: "_s + brand.id);
}

// The id is taken by value because a coroutine can outlive the caller's argument. What is thrown
// inside reaches the caller when the task is awaited.
QCoro::Task<void> BrandController::deleteBrand(QString brandId)
{
    if (!m_shopId)
        throw AppError(kShopRequiredToDelete);
    ensureMayManage();
    co_await m_repository->deleteBrand(*m_shopId, brandId);
}

const Provider<BrandController> brandControllerProvider{
    "brandControllerProvider", [](ProviderContainer &c) {
        auto shop = c.read(currentShopSourceProvider);
        auto employee = c.read(currentEmployeeProvider);
        auto auth = c.read(firebaseAuthProvider);
        // The sign-in is asked on each call, so a sign-out takes effect without rebuilding the
        // controller.
        BrandController::Access access{employee.get(), [auth]() -> std::optional<QString> {
                                           const std::optional<CloudUser> user = auth->currentUser();
                                           if (!user)
                                               return std::nullopt;
                                           return user->uid;
                                       }};
        // The controller watches shop and employee only through QPointers. The deleter holds their
        // handles, so both stay alive until the controller is gone.
        return std::shared_ptr<BrandController>(
            new BrandController(c.read(brandRepositoryProvider), shop.get(), std::move(access)),
            [shop, employee](BrandController *controller) { delete controller; });
    }};

} // namespace norvale
