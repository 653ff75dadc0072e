/*
 * Loads and changes a shop's composite products through the repository and publishes the outcome
 * as state. A write that succeeds reloads the whole list before it returns, instead of editing the
 * list held. A failed write is logged and told by the return value alone, with the state left as
 * it was; a failed load is told by the state alone.
 */
#include "features/products/application/composite_product_controller.h"

#include "features/products/data/composite_product_repository.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCompositeController, "norvale.products.composite_controller")

namespace norvale {

CompositeProductController::CompositeProductController(std::shared_ptr<CompositeProductRepository> repository,
                                                       QObject *parent)
    : QObject(parent), m_repository(std::move(repository))
{
}

void CompositeProductController::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// The shop id is taken by value because the coroutine still needs it after it has been suspended.
QCoro::Task<void> CompositeProductController::loadComposites(QString shopId)
{
    State loading;
    // The list already held is carried along, so a view can keep showing it during a reload.
    loading.composites = m_state.composites;
    setState(std::move(loading));
    try {
        State data;
        data.status = State::Status::Data;
        data.composites = co_await m_repository->getAll(shopId);
        setState(std::move(data));
    } catch (const std::exception &e) {
        // Built afresh, so the list held before isn't carried into the error state.
        State error;
        error.status = State::Status::Error;
        error.error = QString::fromUtf8(e.what());
        setState(std::move(error));
    }
}

QCoro::Task<std::optional<CompositeProduct>> CompositeProductController::addComposite(CompositeProduct composite,
                                                                                      QString shopId)
{
    try {
        std::optional<CompositeProduct> stored = co_await m_repository->add(composite, shopId);
        // The caller gets the same empty answer here as after an exception; only the exception is
        // logged.
        if (!stored)
            co_return std::nullopt;
        // The composite is stored by now. loadComposites turns its own failure into the error
        // state, so a failed reload still returns the stored composite.
        co_await loadComposites(shopId);
        co_return stored;
    } catch (const std::exception &e) {
        qCWarning(lcCompositeController) << "add failed:" << e.what();
        co_return std::nullopt;
    }
}

// False covers both a repository that answered no and one that threw, and in neither case is the
// list reloaded.
QCoro::Task<bool> CompositeProductController::updateComposite(CompositeProduct composite, QString shopId)
{
    try {
        const bool done = co_await m_repository->update(composite, shopId);
        if (done)
            co_await loadComposites(shopId);
        co_return done;
    } catch (const std::exception &e) {
        qCWarning(lcCompositeController) << "update failed:" << e.what();
        co_return false;
    }
}

QCoro::Task<bool> CompositeProductController::deleteComposite(QString compositeId, QString shopId)
{
    try {
        const bool done = co_await m_repository->remove(compositeId, shopId);
        // The answer is fixed before the reload, so true means the composite was removed, even if
        // the state then shows a load error.
        if (done)
            co_await loadComposites(shopId);
        co_return done;
    } catch (const std::exception &e) {
        qCWarning(lcCompositeController) << "delete failed:" << e.what();
        co_return false;
    }
}

const Provider<CompositeProductController> compositeProductControllerProvider{
    "compositeProductControllerProvider", [](ProviderContainer &c) {
        return std::make_shared<CompositeProductController>(c.read(compositeProductRepositoryProvider));
    }};

} // namespace norvale
