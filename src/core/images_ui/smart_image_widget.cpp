#include "core/images_ui/smart_image_widget.h"

#include "core/base/async.h"
#include "core/cloud/cloud_file_store.h"
#include "core/images/local_image_reference.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/images_ui/picture_canvas.h"
#include "core/images_ui/picture_decoding.h"
#include "core/images_ui/rounded_box.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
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

// One icon of the Material font, centred, in grey 400 at the given pixel size. The size sits in
// the label's own style sheet so an application style can't override it.
QLabel *iconLabel(const QString &name, int pixelSize)
{
    auto *label = new QLabel(MaterialIcons::glyph(name));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color:%1; font-family:'%2'; font-size:%3px;"_s.arg(kGrey400, AppFonts::iconFont(pixelSize).family())
                             .arg(pixelSize));
    return label;
}
} // namespace

SmartImageWidget::SmartImageWidget(LocalImageService &images, CloudFileStore &fileStore,
                                   NetworkImageCache &networkImages, const QString &reference,
                                   std::optional<int> width, std::optional<int> height, QWidget *parent)
    : SmartImageWidget(images, fileStore, networkImages, reference, SmartImageOptions{width, height}, parent)
{
}

SmartImageWidget::SmartImageWidget(LocalImageService &images, CloudFileStore &fileStore,
                                   NetworkImageCache &networkImages, const QString &reference,
                                   const SmartImageOptions &options, QWidget *parent)
    : QWidget(parent), m_images(images), m_fileStore(fileStore), m_networkImages(networkImages),
      m_reference(reference), m_options(options), m_width(options.width), m_height(options.height),
      m_stack(new QStackedLayout(this)), m_placeholder(new RoundedBox(QColor(kGrey200))),
      m_picture(new PictureCanvas), m_error(new RoundedBox(QColor(kGrey100), QColor(kGrey300))),
      m_errorText(new QLabel(u"الصورة غير متوفرة حالياً"_s))
{
    m_options.cornerRadius = std::max<qreal>(0, m_options.cornerRadius);
    if (m_width && m_height)
        setFixedSize(*m_width, *m_height);
    else if (m_width)
        setFixedWidth(*m_width);
    else if (m_height)
        setFixedHeight(*m_height);

    m_placeholder->setObjectName(u"imagePlaceholder"_s);
    m_placeholder->setCornerRadius(m_options.cornerRadius);
    auto *placeholderLayout = new QVBoxLayout(m_placeholder);
    placeholderLayout->setContentsMargins(0, 0, 0, 0);
    auto *placeholderIcon = iconLabel(u"image"_s, _iconSize());
    placeholderIcon->setObjectName(u"imagePlaceholderIcon"_s);
    placeholderLayout->addWidget(placeholderIcon);

    m_picture->setObjectName(u"imagePicture"_s);
    m_picture->setFit(m_options.fit);
    m_picture->setCornerRadius(m_options.cornerRadius);

    m_error->setObjectName(u"imageError"_s);
    m_error->setCornerRadius(m_options.cornerRadius);
    auto *column = new QVBoxLayout(m_error);
    column->setAlignment(Qt::AlignCenter);
    auto *icon = iconLabel(u"image_not_supported"_s, _iconSize());
    icon->setObjectName(u"imageErrorIcon"_s);
    column->addWidget(icon);
    m_errorText->setObjectName(u"imageErrorText"_s);
    m_errorText->setStyleSheet(u"color:grey; font-size:10px;"_s);
    m_errorText->setAlignment(Qt::AlignCenter);
    // Below 60 pixels there is no room for a line of text under the icon; without the text the
    // icon stands alone in the middle, with no gap below it.
    const bool withText = m_height && *m_height >= 60;
    m_errorText->setVisible(withText);
    if (withText) {
        column->addSpacing(4);
        column->addWidget(m_errorText);
    } else {
        m_errorText->setParent(m_error);  // owned, never laid out
    }

    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_picture);
    m_stack->addWidget(m_error);
    scheduleResolve();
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
    scheduleResolve();
}

void SmartImageWidget::scheduleResolve()
{
    // Resolved from the event loop, so whoever made or changed the view can listen to `resolved`
    // (and give its own placeholder and error view) first; changes in one turn resolve once.
    if (m_resolveQueued)
        return;
    m_resolveQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_resolveQueued = false;
        startDetached(_resolve(), u"image view: resolve"_s);
    }, Qt::QueuedConnection);
}

QString SmartImageWidget::errorText() const
{
    if (m_callerError)
        return {};
    return m_errorText->isVisibleTo(m_error) ? m_errorText->text() : QString();
}

void SmartImageWidget::setPlaceholder(QWidget *placeholder)
{
    replaceCallerView(m_callerPlaceholder, placeholder, Shown::placeholder);
}

void SmartImageWidget::setErrorWidget(QWidget *errorWidget)
{
    replaceCallerView(m_callerError, errorWidget, Shown::error);
}

void SmartImageWidget::replaceCallerView(QPointer<QWidget> &slot, QWidget *view, Shown whenShown)
{
    if (view == slot.data())
        return;
    if (QWidget *old = slot.data()) {
        m_stack->removeWidget(old);
        delete old;
    }
    slot = view;
    if (view)
        m_stack->addWidget(view);  // reparents it to this view, which now owns it
    // The view in place now takes over at once when its kind is the one showing.
    if (m_shown == whenShown)
        m_stack->setCurrentWidget(whenShown == Shown::placeholder ? placeholderView() : errorView());
}

QWidget *SmartImageWidget::placeholderView() const
{
    return m_callerPlaceholder ? m_callerPlaceholder.data() : m_placeholder;
}

QWidget *SmartImageWidget::errorView() const
{
    return m_callerError ? m_callerError.data() : m_error;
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
            showFile(source.file);
            break;
        case _ImageType::network:
            // A picture of the store is copied to the file its address names while it shows, so
            // the next showing comes from disk; the copy is not waited for, and a failed one is
            // tried again at the next showing. Other web addresses are not copied.
            startDetached(keepLocalCopy(source.address), u"image view: local copy"_s);
            co_await loadNetwork(source.address, generation);
            if (!*alive)
                co_return;
            break;
        }
        // A load that ended after the reference moved on says nothing: the newer resolution speaks.
        if (generation == m_generation)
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
    std::optional<QImage> image;
    try {
        image = co_await m_networkImages.load(QUrl(address), decodeWidth());
    } catch (const std::exception &e) {
        qCInfo(lcSmartImage) << "web picture failed:" << e.what();
    }
    if (!*alive || generation != m_generation)
        co_return;
    if (!image) {
        showError();
        co_return;
    }
    showImage(*image);
}

QCoro::Task<void> SmartImageWidget::keepLocalCopy(QString address)
{
    // The picture service outlives every view; it never fails and leaves no file on failure.
    co_await m_images.ensureLocalCopyOfRemoteStorageUrl(std::move(address));
}

std::optional<int> SmartImageWidget::decodeWidth() const
{
    if (!m_width)
        return std::nullopt;
    return 2 * *m_width;
}

void SmartImageWidget::showFile(const QString &path)
{
    QImageReader reader(path);
    const QImage image = decodePicture(reader, decodeWidth());
    if (image.isNull()) {
        qCDebug(lcSmartImage) << "picture can't be decoded:" << reader.errorString();
        showPlaceholder();
        return;
    }
    showImage(image);
}

void SmartImageWidget::showImage(const QImage &image)
{
    // What the picture asks for where the view's size is open: a given side, and the other one
    // from the picture's proportions (it may have been decoded at twice the width).
    QSize natural = image.size();
    if (m_width && m_height)
        natural = QSize(*m_width, *m_height);
    else if (m_width)
        natural = QSize(*m_width, qRound(qreal(*m_width) * image.height() / std::max(1, image.width())));
    else if (m_height)
        natural = QSize(qRound(qreal(*m_height) * image.width() / std::max(1, image.height())), *m_height);
    m_picture->setPicture(image, natural);
    m_stack->setCurrentWidget(m_picture);
    m_shown = Shown::picture;
}

void SmartImageWidget::showPlaceholder()
{
    m_stack->setCurrentWidget(placeholderView());
    m_shown = Shown::placeholder;
}

void SmartImageWidget::showError()
{
    m_stack->setCurrentWidget(errorView());
    m_shown = Shown::error;
}

} // namespace norvale
