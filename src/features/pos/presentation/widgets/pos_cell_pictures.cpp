/*
 * Answers a painting grid at once with a cached picture or a state mark, and loads missing
 * pictures in the background. The first request for an uncached web address starts load, which
 * records the outcome and emits arrived so that the grid can ask again.
 */
#include "features/pos/presentation/widgets/pos_cell_pictures.h"

#include "core/base/async.h"
#include "core/images_ui/network_image_cache.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace norvale {

PosCellPictures::PosCellPictures(NetworkImageCache *cache, QObject *parent) : QObject(parent), m_cache(cache) {}

PosCellPictures::~PosCellPictures()
{
    *m_alive = false;
}

ProductCard::Picture PosCellPictures::picture(const QString &address, int decodeWidth)
{
    using State = ProductCard::Picture::State;
    if (address.isEmpty())
        return {};
    const QUrl url(address);
    // Only web addresses are fetched by the cache; a picture that is only on another device
    // shows the box mark.
    if (!m_cache || (url.scheme() != u"https"_s && url.scheme() != u"http"_s))
        return {};
    if (std::optional<QImage> image = m_cache->cached(url, decodeWidth))
        return {State::shown, *image};
    auto it = m_states.find(address);
    if (it == m_states.end()) {
        // Recorded before the load starts, so a repaint during the load finds the entry and starts
        // no second one, and a load that ends at once is not overwritten.
        m_states.insert(address, State::loading);
        startDetached(load(address, decodeWidth), u"grid picture"_s);
        return {State::loading, {}};
    }
    return {*it == State::shown ? State::loading : *it, {}};
}

QCoro::Task<void> PosCellPictures::load(QString address, int decodeWidth)
{
    // The coroutine can outlive this object. Its own share of the flag lets it find that out after
    // the wait, before it touches any member.
    const std::shared_ptr<bool> alive = m_alive;
    NetworkImageCache *cache = m_cache;
    std::optional<QImage> image;
    try {
        image = co_await cache->load(QUrl(address), decodeWidth);
    } catch (const std::exception &) {
        image.reset();
    }
    if (!*alive)
        co_return;
    m_states.insert(address, image ? ProductCard::Picture::State::shown : ProductCard::Picture::State::failed);
    Q_EMIT arrived();
}

} // namespace norvale
