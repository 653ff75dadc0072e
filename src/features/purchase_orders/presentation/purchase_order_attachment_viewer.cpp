/*
 * Shows one invoice photo on a black page under a bar with a back button. The constructor builds
 * three stacked pages (spinner, picture, failure text), and showState picks the visible one. An
 * address that mayLoad refuses, or a missing image source, goes straight to the failure page;
 * otherwise the load coroutine starts and later switches to the picture or the failure page. The
 * destructor clears a shared flag that the coroutine reads after its wait, so a load may outlast
 * the widget.
 */
#include "features/purchase_orders/presentation/purchase_order_attachment_viewer.h"

#include "core/images_ui/network_image_cache.h"
#include "core/images_ui/zoomable_picture_view.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPurchaseOrderPhoto, "norvale.purchase_orders.photo")

namespace norvale {

bool PurchaseOrderAttachmentViewer::mayLoad(const QString &url,
                                            const std::function<bool(const QString &)> &isStoreAddress)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    // Strict parsing leaves a malformed address invalid. One without a host, such as a bare file
    // path, or one carrying a user name or password is refused before its scheme is looked at.
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty())
        return false;
    if (address.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0)
        return true;
    // Any scheme other than https, plain http included, needs the callback's consent. An unset
    // callback means refusal; calling an empty std::function would throw.
    return isStoreAddress && isStoreAddress(url.trimmed());
}

PurchaseOrderAttachmentViewer::PurchaseOrderAttachmentViewer(Services services, QString url, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_url(url.trimmed())
{
    setObjectName(u"PurchaseOrderAttachmentViewer"_s);
    // A QWidget subclass needs this attribute to paint its style sheet background. The selector
    // names this object, so the black doesn't cascade to the children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"QWidget#PurchaseOrderAttachmentViewer { background:black; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    auto *back = new QToolButton(this);
    back->setObjectName(u"purchaseOrderPhotoBack"_s);
    back->setToolTip(u"رجوع"_s);
    back->setAutoRaise(true);
    back->setIcon(MaterialIcons::icon(u"arrow_forward"_s, QColor(Qt::white), 24));
    connect(back, &QToolButton::clicked, this, &PurchaseOrderAttachmentViewer::backRequested);
    bar->addWidget(back);
    auto *title = new QLabel(u"صورة الفاتورة"_s, this);
    title->setStyleSheet(u"color:white; font-size:18px; font-weight:bold;"_s);
    bar->addWidget(title, 1);
    column->addLayout(bar);
    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    auto *waiting = new QWidget(body);
    auto *waitingColumn = new QVBoxLayout(waiting);
    m_spinner = new LoadingSpinner(waiting);
    m_spinner->setColor(Qt::white);
    waitingColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    m_picture = new ZoomablePictureView(body);
    m_picture->setObjectName(u"purchaseOrderPhoto"_s);
    m_stack->addWidget(m_picture);
    m_failed = new QLabel(kFailed, body);
    m_failed->setObjectName(u"purchaseOrderPhotoFailed"_s);
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->setStyleSheet(u"color:white; font-size:16px;"_s);
    m_stack->addWidget(m_failed);
    column->addWidget(body, 1);

    if (!mayLoad(m_url, m_services.isStoreAddress) || !m_services.images) {
        // Never fetched: an address from outside could reach any host on the shop's network.
        qCInfo(lcPurchaseOrderPhoto) << "not loading an invoice photo from outside the file store";
        showState(Shown::failed);
        return;
    }
    // Must come before load(): the coroutine runs at once up to its first suspension, and a result
    // that is ready early would otherwise be covered by the spinner again.
    showState(Shown::loading);
    load();
}

PurchaseOrderAttachmentViewer::~PurchaseOrderAttachmentViewer()
{
    *m_alive = false;
}

void PurchaseOrderAttachmentViewer::showState(Shown what)
{
    m_shown = what;
    switch (what) {
    case Shown::loading:
        // The waiting page has no member of its own and is found as the first one added, so the
        // order of the addWidget calls matters.
        m_stack->setCurrentIndex(0);
        break;
    case Shown::picture:
        m_stack->setCurrentWidget(m_picture);
        break;
    case Shown::failed:
        m_stack->setCurrentWidget(m_failed);
        break;
    }
}

QCoro::Task<void> PurchaseOrderAttachmentViewer::load()
{
    // The coroutine's own copy keeps the flag readable after the widget, and m_alive with it, is
    // gone.
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QImage> picture;
    try {
        auto loading = m_services.images->load(QUrl(m_url, QUrl::StrictMode), std::nullopt);
        picture = co_await std::move(loading);
    } catch (const std::exception &e) {
        qCWarning(lcPurchaseOrderPhoto) << "invoice photo not loaded:" << e.what();
    }
    // Nothing from here on may touch a member unless the widget still exists.
    if (!*alive)
        co_return;
    // A caught exception leaves the optional empty, so it ends on the same failure page as a null
    // image.
    if (!picture || picture->isNull()) {
        showState(Shown::failed);
        co_return;
    }
    m_picture->setPicture(*picture);
    showState(Shown::picture);
}

} // namespace norvale
