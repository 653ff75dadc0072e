#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace norvale {

class LocalImageService;
class PictureRecords;

// How the preloader tells the file store's download addresses from other web addresses.
struct ImagePreloaderOptions {
    // An https address that contains either of these is taken for the store's.
    QString storeHostWord = QStringLiteral("firebasestorage");
    QString apiDomain = QStringLiteral("googleapis.com");
};

// Copies the pictures a shop's records name (its products') from the cloud file store to disk, so that the image views
// show them from disk afterwards and offline. The main screen starts one run when it first knows
// the shop and does not wait for it.
//
// An address counts as the store's when it is https and holds the store's host word or the API
// domain, or when its host is one of the picture service's own store hosts (https, or http from a
// loopback host: the embedded store serves plain http on 127.0.0.1). Anything the picture service
// refuses to copy is passed over there.
class ImagePreloaderService : public QObject {
    Q_OBJECT
public:
    ImagePreloaderService(const PictureRecords &pictures, LocalImageService &images, QObject *parent = nullptr);
    ImagePreloaderService(const PictureRecords &pictures, LocalImageService &images, ImagePreloaderOptions options,
                          QObject *parent = nullptr);
    ~ImagePreloaderService() override;

    // Copies every store picture the shop's records name, one after another; ends when the run
    // ends. A call while a run is under way returns at once. Never fails: a picture that can't be
    // copied, or records that can't be read, are passed over.
    QCoro::Task<void> preloadForShop(QString shopId);
    bool isRunning() const { return m_running; }

    bool isStoreAddress(QStringView address) const;
    // The store addresses among `addresses`, in their order.
    QStringList storeAddressesOf(const QStringList &addresses) const;

private:
    const PictureRecords &m_pictures;
    LocalImageService &m_images;
    ImagePreloaderOptions m_options;
    bool m_running = false;
    // A run outlives nothing: it stops after the copy that was under way when the service went.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The application's preloader, over the records' picture addresses and the picture service.
extern const Provider<ImagePreloaderService> imagePreloaderServiceProvider;

} // namespace norvale
