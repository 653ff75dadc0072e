#include "core/images_ui/smart_image_widget.h"

#include "core/base/async.h"
#include "core/cloud/cloud_file_store.h"
#include "core/images/local_image_reference.h"
#include "core/images/local_image_service.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSmartImage, "norvale.smart_image_widget")

namespace norvale {

namespace {
const QString kGrey100 = u"#F5F5F5"_s;
const QString kGrey200 = u"#EEEEEE"_s;
const QString kGrey300 = u"#E0E0E0"_s;
const QString kGrey400 = u"#BDBDBD"_s;
} // namespace

SmartImageWidget::SmartImageWidget(LocalImageService &images, CloudFileStore &fileStore, const QString &reference,
                                   std::optional<int> width, std::optional<int> height, QWidget *parent)
    : QWidget(parent), m_images(images), m_fileStore(fileStore), m_reference(reference), m_width(width),
      m_height(height), m_stack(new QStackedLayout(this)), m_placeholder(new QLabel), m_picture(new QLabel),
      m_error(new QWidget), m_errorText(new QLabel(u"الصورة غير متوفرة حالياً"_s))
{
    if (m_width && m_height)
        setFixedSize(*m_width, *m_height);
    m_placeholder->setObjectName(u"imagePlaceholder"_s);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setStyleSheet(u"background:%1; color:%2; font-family:'Material Icons'; font-size:%3px;"_s
                                     .arg(kGrey200, kGrey400)
                                     .arg(_iconSize()));
    m_placeholder->setText(u"image"_s);
    m_picture->setObjectName(u"imagePicture"_s);
    m_picture->setAlignment(Qt::AlignCenter);

    m_error->setObjectName(u"imageError"_s);
    m_error->setStyleSheet(u"#imageError { background:%1; border:1px solid %2; }"_s.arg(kGrey100, kGrey300));
    auto *column = new QVBoxLayout(m_error);
    column->setAlignment(Qt::AlignCenter);
    auto *icon = new QLabel(u"hide_image"_s);
    icon->setStyleSheet(u"color:%1; font-family:'Material Icons'; font-size:%2px;"_s.arg(kGrey400).arg(_iconSize()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    m_errorText->setStyleSheet(u"color:grey; font-size:10px;"_s);
    m_errorText->setAlignment(Qt::AlignCenter);
    // Below 60 pixels there is no room for a line of text under the icon.
    m_errorText->setVisible(m_height && *m_height >= 60);
    column->addSpacing(4);
    column->addWidget(m_errorText);

    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_picture);
    m_stack->addWidget(m_error);
    // Resolved from the event loop, so whoever made the view can listen to `resolved` first.
    QMetaObject::invokeMethod(this, [this] { startDetached(_resolve(), u"image view: resolve"_s); }, Qt::QueuedConnection);
}

SmartImageWidget::~SmartImageWidget()
{
    *m_alive = false;
}

void SmartImageWidget::setReference(const QString &reference)
{
    if (reference == m_reference)
        return;
    m_reference = reference;
    m_source.reset();
    showPlaceholder();
    ++m_generation;
    startDetached(_resolve(), u"image view: resolve"_s);
}

QString SmartImageWidget::errorText() const
{
    return m_errorText->isVisibleTo(m_error) ? m_errorText->text() : QString();
}

int SmartImageWidget::_iconSize() const
{
    if (!m_width || !m_height)
        return 40;
    return static_cast<int>(0.4 * std::min(*m_width, *m_height));
}

QCoro::Task<void> SmartImageWidget::_resolve()
{
    // A change of reference while an older resolution runs is picked up when that one ends.
    if (m_resolving)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    for (;;) {
        const quint64 generation = m_generation;
        const QString reference = m_reference;
        _ImageSource source;
        if (!reference.isEmpty()) {
            m_resolving = true;
            if (LocalImageService::isLocalPath(reference)) {
                if (auto file = m_images.getLocalImageFile(reference); file && QFileInfo::exists(*file)) {
                    source = _ImageSource::file_(*file);
                } else {
                    const auto address = co_await _resolveWebUrl(reference);
                    if (!*alive)
                        co_return;
                    if (address)
                        source = _ImageSource::network(*address);
                }
            } else if (m_images.isRemotePath(reference)) {
                if (auto copy = m_images.getLocalFileForRemoteStorageUrl(reference))
                    source = _ImageSource::file_(*copy);
                else
                    source = _ImageSource::network(reference);
            } else if (reference.startsWith(u'/') || (reference.size() > 2 && reference.at(1) == u':')) {
                if (QFileInfo(reference).isFile())
                    source = _ImageSource::file_(reference);
            }
            m_resolving = false;
        }
        if (generation != m_generation)
            continue;
        m_source = source;
        switch (source.type) {
        case _ImageType::none:
            showPlaceholder();
            break;
        case _ImageType::file:
            showFile(source.file, false);
            break;
        case _ImageType::network:
            // The network copy goes to the file the address names, so the picture is kept on disk
            // by the same download that shows it.
            co_await loadNetwork(source.address, generation);
            if (!*alive)
                co_return;
            break;
        }
        Q_EMIT resolved();
        co_return;
    }
}

QCoro::Task<std::optional<QString>> SmartImageWidget::_resolveWebUrl(QString reference)
{
    const QStringList segments = reference.mid(8).split(u'/');
    if (segments.size() < 3)
        co_return std::nullopt;
    QString objectPath;
    if (segments[1] == u"logo"_s)
        objectPath = u"shops/"_s + segments[0] + u"/logo/"_s + segments.mid(2).join(u'/');
    else if (segments[1] == u"products"_s && segments.size() >= 4)
        objectPath = u"shops/"_s + segments[0] + u"/product_images/"_s + segments[2] + u'/' + segments.mid(3).join(u'/');
    else
        co_return std::nullopt;
    // The reference may come from any record: it names an object only when each segment is safe.
    if (!LocalImageReference::parse(reference))
        co_return std::nullopt;
    try {
        const QUrl url = co_await m_fileStore.downloadUrl(objectPath);
        co_return url.toString(QUrl::FullyEncoded);
    } catch (const std::exception &e) {
        qCDebug(lcSmartImage) << "no download address for" << objectPath << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<void> SmartImageWidget::loadNetwork(QString address, quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    showPlaceholder();
    std::optional<QString> file;
    try {
        file = co_await m_images.ensureLocalCopyOfRemoteStorageUrl(address);
    } catch (const std::exception &e) {
        qCInfo(lcSmartImage) << "picture download failed:" << e.what();
    }
    if (!*alive || generation != m_generation)
        co_return;
    if (!file) {
        showError();
        co_return;
    }
    showFile(*file, true);
}

void SmartImageWidget::showFile(const QString &path, bool failureIsError)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Decoded at twice the shown width: sharp on dense screens without holding the full picture.
    if (m_width && reader.size().isValid() && reader.size().width() > 2 * *m_width)
        reader.setScaledSize(reader.size().scaled(2 * *m_width, 1 << 20, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcSmartImage) << "picture can't be decoded:" << reader.errorString();
        failureIsError ? showError() : showPlaceholder();
        return;
    }
    const QSize box(m_width.value_or(image.width()), m_height.value_or(image.height()));
    m_picture->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
    m_stack->setCurrentWidget(m_picture);
    m_shown = Shown::picture;
}

void SmartImageWidget::showPlaceholder()
{
    m_stack->setCurrentWidget(m_placeholder);
    m_shown = Shown::placeholder;
}

void SmartImageWidget::showError()
{
    m_stack->setCurrentWidget(m_error);
    m_shown = Shown::error;
}

} // namespace norvale
