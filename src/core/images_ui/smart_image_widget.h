#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace norvale {

class CloudFileStore;
class LocalImageService;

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
// A picture that has to come from the store is kept on disk, so the next showing needs no network.
class SmartImageWidget : public QWidget {
    Q_OBJECT
public:
    SmartImageWidget(LocalImageService &images, CloudFileStore &fileStore, const QString &reference,
                     std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                     QWidget *parent = nullptr);
    ~SmartImageWidget() override;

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
    QCoro::Task<void> _resolve();
    QCoro::Task<std::optional<QString>> _resolveWebUrl(QString reference);
    QCoro::Task<void> loadNetwork(QString address, quint64 generation);
    void showFile(const QString &path, bool failureIsError);
    void showPlaceholder();
    void showError();
    int _iconSize() const;

    LocalImageService &m_images;
    CloudFileStore &m_fileStore;
    QString m_reference;
    std::optional<int> m_width;
    std::optional<int> m_height;
    std::optional<_ImageSource> m_source;
    bool m_resolving = false;
    // Grows with every reference change: a resolution of an older reference never sets the source.
    quint64 m_generation = 0;
    Shown m_shown = Shown::placeholder;
    QStackedLayout *m_stack;
    QLabel *m_placeholder;
    QLabel *m_picture;
    QWidget *m_error;
    QLabel *m_errorText;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
