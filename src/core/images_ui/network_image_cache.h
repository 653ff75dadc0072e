#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"

#include <QCache>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkDiskCache;

namespace norvale {

struct NetworkImageCacheOptions {
    QString diskCacheFolder;  // empty: defaultDiskCacheFolder()
    qint64 maxDiskCacheBytes = 200LL * 1024 * 1024;
    qint64 maxMemoryBytes = 64LL * 1024 * 1024;  // decoded pictures kept in memory
    std::chrono::milliseconds timeout{30000};
    qint64 maxDownloadBytes = 20LL * 1024 * 1024;
    Clock *clock = &Clock::system();
};

// The pictures the image views fetch from the web: one network manager for all of them, its
// answers kept on disk, and the decoded pictures kept in memory per address and decoded width,
// so a picture shown again needs no network and, at the same size, no decoding either.
//
// A picture at an address is taken to stay what it is: an answer on disk is used without asking
// the server again. A failed fetch or an undecodable answer is never kept, so the next showing
// tries again.
class NetworkImageCache : public QObject {
    Q_OBJECT
public:
    // <application cache folder>/network_images
    static QString defaultDiskCacheFolder();

    explicit NetworkImageCache(QObject *parent = nullptr);
    explicit NetworkImageCache(NetworkImageCacheOptions options, QObject *parent = nullptr);
    ~NetworkImageCache() override;

    // The picture at `url` (http or https only), decoded no wider than `decodeWidth` when one is
    // given; none when it can't be fetched in time, answers other than 200, is larger than the
    // limit or can't be decoded.
    QCoro::Task<std::optional<QImage>> load(QUrl url, std::optional<int> decodeWidth);
    // The decoded picture already in memory, if any.
    std::optional<QImage> cached(const QUrl &url, std::optional<int> decodeWidth) const;
    // Drops the decoded pictures; the answers on disk stay.
    void clearMemory();

    QNetworkAccessManager &network() { return *m_network; }

private:
    static constexpr int kFreshDays = 30;
    static QString memoryKey(const QUrl &url, std::optional<int> decodeWidth);
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    void keepFresh(const QUrl &url);

    NetworkImageCacheOptions m_options;
    QNetworkAccessManager *m_network;
    QNetworkDiskCache *m_disk;
    QCache<QString, QImage> m_memory;  // cost in KiB
};

// The application's one cache of web pictures.
extern const Provider<NetworkImageCache> networkImageCacheProvider;

} // namespace norvale
