#pragma once

#include "core/providers/provider_container.h"
#include "features/products/domain/composite_product.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CompositeProductRepository;

// The bundle list the composite screens and the point-of-sale grid show, reloaded after every
// successful change.
class CompositeProductController : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Status { Loading, Data, Error };
        Status status = Status::Loading;
        QList<CompositeProduct> composites;
        QString error;
    };

    explicit CompositeProductController(std::shared_ptr<CompositeProductRepository> repository,
                                        QObject *parent = nullptr);

    const State &state() const { return m_state; }

    QCoro::Task<void> loadComposites(QString shopId);
    // Virtual so that the screens' tests can make a write fail the way the store would.
    virtual QCoro::Task<std::optional<CompositeProduct>> addComposite(CompositeProduct composite, QString shopId);
    virtual QCoro::Task<bool> updateComposite(CompositeProduct composite, QString shopId);
    virtual QCoro::Task<bool> deleteComposite(QString compositeId, QString shopId);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(State state);

    std::shared_ptr<CompositeProductRepository> m_repository;
    State m_state;
};

extern const Provider<CompositeProductController> compositeProductControllerProvider;

} // namespace norvale
