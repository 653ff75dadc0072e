#pragma once

#include "core/images_ui/image_fit.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QImage;
class QLabel;
class QStackedLayout;

namespace norvale {

class CloudFileStore;
class LocalImageService;
class NetworkImageCache;
class PictureCanvas;
class RoundedBox;

// How an image view is laid out. An absent width or height fills the parent in that direction.
struct SmartImageOptions {
    std::optional<int> width;
    std::optional<int> height;
    ImageFit fit = ImageFit::cover;
    // Rounds the picture and the built-in placeholder and error view; 0 keeps square corners.
    qreal cornerRadius = 0;
};

// Where a shown picture comes from, once its reference is resolved.
enum class _ImageType { none, file, network };

struct _ImageSource {
    _ImageType type = _ImageType::none;
    QString file;
    QString address;

    static _ImageSource none() { return {}; }
    static _ImageSource file_(QString path) { return {_ImageType::file, std::move(path), {}}; }
    static _ImageSource network(QString url) { return {_ImageType::network, {}, std::move(url)}; }
};

// Shows a record's picture from wherever it is: a "local://" reference's file, the local copy of
// a file-store address, or the file store itself, and a placeholder or an error view otherwise.
// Web pictures come through the shared network image cache; a picture of the store is also kept
// on disk in the background, so the next showing needs no network.
class SmartImageWidget : public QWidget {
    Q_OBJECT
public:
    SmartImageWidget(LocalImageService &images, CloudFileStore &fileStore, NetworkImageCache &networkImages,
                     const QString &reference, std::optional<int> width = std::nullopt,
                     std::optional<int> height = std::nullopt, QWidget *parent = nullptr);
    SmartImageWidget(LocalImageService &images, CloudFileStore &fileStore, NetworkImageCache &networkImages,
                     const QString &reference, const SmartImageOptions &options, QWidget *parent = nullptr);
    ~SmartImageWidget() override;

    const SmartImageOptions &options() const { return m_options; }
    // Shown instead of the built-in placeholder (while resolving or loading, and when there is no
    // picture), or instead of the built-in error view (when a web picture can't be loaded). The
    // view takes ownership and deletes the one it replaces; nullptr brings back the built-in one.
    // A caller's view is shown as it is: it draws its own corners.
    void setPlaceholder(QWidget *placeholder);
    void setErrorWidget(QWidget *errorWidget);

    // Shows the placeholder at once and resolves the new reference from the event loop.
    void setReference(const QString &reference);
    QString reference() const { return m_reference; }
    // Absent until the first resolution has ended.
    std::optional<_ImageSource> source() const { return m_source; }
    bool isResolving() const { return m_resolving; }
    enum class Shown { placeholder, picture, error };
    Shown shown() const { return m_shown; }
    QString errorText() const;

Q_SIGNALS:
    void resolved();

private:
    void scheduleResolve();
    QCoro::Task<void> _resolve();
    QCoro::Task<std::optional<QString>> _resolveWebUrl(QString reference);
    QCoro::Task<void> loadNetwork(QString address, quint64 generation);
    QCoro::Task<void> keepLocalCopy(QString address);
    // Twice the shown width when the width is given: sharp on dense screens, never full size.
    std::optional<int> decodeWidth() const;
    void showFile(const QString &path);
    void showImage(const QImage &image);
    void showPlaceholder();
    void showError();
    QWidget *placeholderView() const;
    QWidget *errorView() const;
    void replaceCallerView(QPointer<QWidget> &slot, QWidget *view, Shown whenShown);
    int _iconSize() const;

    LocalImageService &m_images;
    CloudFileStore &m_fileStore;
    NetworkImageCache &m_networkImages;
    QString m_reference;
    SmartImageOptions m_options;
    std::optional<int> m_width;
    std::optional<int> m_height;
    std::optional<_ImageSource> m_source;
    bool m_resolving = false;
    bool m_resolveQueued = false;
    // Grows with every reference change: a resolution of an older reference never sets the source.
    quint64 m_generation = 0;
    Shown m_shown = Shown::placeholder;
    QStackedLayout *m_stack;
    RoundedBox *m_placeholder;
    PictureCanvas *m_picture;
    RoundedBox *m_error;
    QLabel *m_errorText;
    QPointer<QWidget> m_callerPlaceholder;
    QPointer<QWidget> m_callerError;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
