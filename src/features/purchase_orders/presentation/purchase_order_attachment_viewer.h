#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;

namespace norvale {

class LoadingSpinner;
class NetworkImageCache;
class ZoomablePictureView;

// "صورة الفاتورة": the order's invoice photo on a black page, zoomable from half to five times.
// It loads only an https address or one the shop's file store handed out; any other address
// shows "تعذّر تحميل الصورة" without a request being made.
class PurchaseOrderAttachmentViewer : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFailed = QStringLiteral("تعذّر تحميل الصورة");

    struct Services {
        std::shared_ptr<NetworkImageCache> images;
        // Whether the file store handed out this address (its own hosts; http from loopback only).
        std::function<bool(const QString &address)> isStoreAddress;
    };

    PurchaseOrderAttachmentViewer(Services services, QString url, QWidget *parent = nullptr);
    ~PurchaseOrderAttachmentViewer() override;

    // https, or an address of the shop's file store.
    static bool mayLoad(const QString &url, const std::function<bool(const QString &)> &isStoreAddress);

    enum class Shown { loading, picture, failed };
    Shown shown() const { return m_shown; }
    ZoomablePictureView *pictureView() const { return m_picture; }
    QLabel *failureLabel() const { return m_failed; }

Q_SIGNALS:
    void backRequested();

private:
    QCoro::Task<void> load();
    void showState(Shown what);

    Services m_services;
    QString m_url;
    Shown m_shown = Shown::loading;
    QStackedLayout *m_stack;
    LoadingSpinner *m_spinner;
    ZoomablePictureView *m_picture;
    QLabel *m_failed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
