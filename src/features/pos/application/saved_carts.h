#pragma once

#include "core/providers/provider_container.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace norvale {

// A shop's parked carts as the parked-carts dialog lists them, read again on refresh() (after a
// park or a restore, and by the dialog after a deletion). A list that can't be read is empty and
// marked failed, so the dialog can tell it from a shop with nothing parked.
class SavedCarts final : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<QList<QVariantMap>()>;

    explicit SavedCarts(Reader reader, QObject *parent = nullptr);

    const QList<QVariantMap> &carts() const { return m_carts; }
    bool hasError() const { return m_failed; }
    void refresh();

Q_SIGNALS:
    void changed();

private:
    void read();

    Reader m_reader;
    QList<QVariantMap> m_carts;
    bool m_failed = false;
};

// How many carts the shop has parked, following its SavedCarts.
class SavedCartsCount final : public QObject {
    Q_OBJECT
public:
    explicit SavedCartsCount(std::shared_ptr<SavedCarts> carts, QObject *parent = nullptr);

    int value() const { return int(m_carts->carts().size()); }

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<SavedCarts> m_carts;
};

// By shop id, over the cart's readSavedCarts.
extern const ProviderFamily<SavedCarts, QString> savedCartsProvider;
extern const ProviderFamily<SavedCartsCount, QString> savedCartsCountProvider;

} // namespace norvale
