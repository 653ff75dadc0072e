#pragma once

#include "features/pos/presentation/widgets/product_card.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace norvale {

class NetworkImageCache;

// The first pictures of the products painted in the selling grid, through the shared network
// image cache; each address is asked for once, and a failure shows the broken-picture mark
// instead of asking again.
class PosCellPictures final : public QObject {
    Q_OBJECT
public:
    explicit PosCellPictures(NetworkImageCache *cache, QObject *parent = nullptr);
    ~PosCellPictures() override;

    // None when the product has no picture or the address can't be fetched here.
    ProductCard::Picture picture(const QString &address, int decodeWidth);

Q_SIGNALS:
    void arrived();

private:
    QCoro::Task<void> load(QString address, int decodeWidth);

    NetworkImageCache *m_cache;
    QHash<QString, ProductCard::Picture::State> m_states;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
