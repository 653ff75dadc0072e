/*
 * Shows one shop as a card of fixed-height rows and passes button presses to callbacks given by
 * its owner. The constructor builds the widgets once and leaves them without data; setShop() then
 * fills them and may be called again with another shop. The handlers read m_shop at the moment of
 * the click, so they act on the shop set last. The logo arrives later from a detached coroutine,
 * and m_generation tells it whether the card still shows the shop it was started for.
 */
#include "features/admin/presentation/shop_card.h"

#include "core/base/async.h"
#include "core/images_ui/network_image_cache.h"
#include "features/admin/presentation/admin_palette.h"
#include "features/admin/presentation/mini_tag.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// These sizes feed both the rows built in the constructor and the sum in heightFor(). A row added
// or resized in one place only would be squeezed or leave a gap, since setShop() fixes the card's
// height to that sum.
constexpr int kMargin = 12;
constexpr int kSpacing = 8;
constexpr int kHeaderHeight = 56;
constexpr int kContactHeight = 22;
constexpr int kTagHeight = 24;
constexpr int kStatusHeight = 26;
constexpr int kActionHeight = 36;

// The row's layout comes back through the reference, ready for the caller to fill; the returned
// widget owns it.
QWidget *row(QWidget *parent, int height, QHBoxLayout *&layout)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(height);
    layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return w;
}

QLabel *smallText(QWidget *parent, const QColor &colour, int pixelSize = 12)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(u"color: %1; font-size: %2px;"_s.arg(colour.name()).arg(pixelSize));
    return label;
}

// Gives a circle only when the radius is half the widget's side, such as 9 for the 18 pixel badge.
// The result ends its last declaration with a semicolon with or without a border, so a caller can
// append more, as the crash badge does. An invalid border colour means no border.
QString circleSheet(const QColor &fill, int radius, const QColor &border = QColor())
{
    return u"background: %1; border-radius: %2px; %3"_s.arg(fill.name()).arg(radius).arg(
        border.isValid() ? u"border: 2px solid %1;"_s.arg(border.name()) : QString());
}

// An absent value and an empty string count alike, so neither leaves an icon standing without
// text.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}
} // namespace

// The image cache may be null, in which case the card keeps the shop's first letter. Each callback
// in the actions may be empty too; its button then does nothing.
ShopCard::ShopCard(Actions actions, Clock &clock, NetworkImageCache *images, QWidget *parent)
    : QFrame(parent), m_actions(std::move(actions)), m_clock(clock), m_images(images)
{
    setObjectName(u"ShopCard"_s);
    // paintEvent() draws the rounded panel itself, with a red edge when there are crashes.
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);

    // 1. Header: avatar with presence dot and crash badge, then name, e-mail and id.
    QHBoxLayout *header = nullptr;
    column->addWidget(row(this, kHeaderHeight, header));
    m_avatar = new QWidget(this);
    // The 4 extra pixels leave a 2 pixel rim around the letter, which is placed at (2, 2). Dot and
    // badge are positioned in setShop(), as their sides depend on the layout direction.
    m_avatar->setFixedSize(2 * kAvatarRadius + 4, 2 * kAvatarRadius + 4);
    m_letter = new QLabel(m_avatar);
    m_letter->setObjectName(u"ShopAvatar"_s);
    m_letter->setGeometry(2, 2, 2 * kAvatarRadius, 2 * kAvatarRadius);
    m_letter->setAlignment(Qt::AlignCenter);
    m_dot = new QLabel(m_avatar);
    m_dot->setObjectName(u"PresenceDot"_s);
    m_dot->setFixedSize(12, 12);
    m_badge = new QLabel(m_avatar);
    m_badge->setObjectName(u"CrashBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(18, 18);
    m_badge->setStyleSheet(circleSheet(admin_palette::red, 9) + u"color: white; font-size: 10px; font-weight: bold;"_s);
    header->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *who = new QVBoxLayout;
    who->setSpacing(1);
    m_name = new QLabel(this);
    m_name->setStyleSheet(u"color: %1; font-weight: bold; font-size: 14px;"_s.arg(admin_palette::text.name()));
    m_email = smallText(this, admin_palette::grey);
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(4);
    idRow->addWidget(MaterialIcons::label(u"folder"_s, admin_palette::grey, 14, this));
    m_id = smallText(this, admin_palette::grey, 11);
    m_id->setObjectName(u"ShopIdLabel"_s);
    m_id->setFont(QFont(u"monospace"_s));
    m_id->setCursor(Qt::PointingHandCursor);
    // The label and the copy icon share eventFilter(), which treats a mouse release on whatever it
    // watches as a request to copy. Install it only on widgets meant for that.
    m_id->installEventFilter(this);
    idRow->addWidget(m_id);
    auto *copy = MaterialIcons::label(u"content_copy"_s, admin_palette::grey, 14, this);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setObjectName(u"CopyIdIcon"_s);
    copy->installEventFilter(this);
    idRow->addWidget(copy);
    idRow->addStretch();
    who->addWidget(m_name);
    who->addWidget(m_email);
    who->addLayout(idRow);
    header->addLayout(who, 1);

    // 2. Contact row, only with a phone or a city.
    QHBoxLayout *contact = nullptr;
    // Kept as a member so that the whole row can be hidden; the column then drops its spacing too,
    // which heightFor() counts on.
    m_contactRow = row(this, kContactHeight, contact);
    column->addWidget(m_contactRow);
    m_phoneIcon = MaterialIcons::label(u"phone"_s, admin_palette::grey, 14, m_contactRow);
    m_phone = smallText(m_contactRow, admin_palette::grey);
    m_cityIcon = MaterialIcons::label(u"location_on"_s, admin_palette::grey, 14, m_contactRow);
    m_city = smallText(m_contactRow, admin_palette::grey);
    for (QWidget *w : {static_cast<QWidget *>(m_phoneIcon), static_cast<QWidget *>(m_phone),
                       static_cast<QWidget *>(m_cityIcon), static_cast<QWidget *>(m_city)})
        contact->addWidget(w);
    contact->addStretch();

    // 3. Tags: the business type, and the day the shop was made.
    QHBoxLayout *tags = nullptr;
    column->addWidget(row(this, kTagHeight, tags));
    m_businessType = new MiniTag(QString(), admin_palette::indigoTag, this);
    tags->addWidget(m_businessType);
    tags->addStretch();
    tags->addWidget(MaterialIcons::label(u"calendar_today"_s, admin_palette::grey, 13, this));
    m_created = smallText(this, admin_palette::grey, 11);
    tags->addWidget(m_created);

    // 4. Status: presence, today's sales, crashes.
    QHBoxLayout *status = nullptr;
    column->addWidget(row(this, kStatusHeight, status));
    m_presenceDot = new QLabel(this);
    m_presenceDot->setFixedSize(8, 8);
    status->addWidget(m_presenceDot);
    m_presence = smallText(this, admin_palette::grey);
    m_presence->setObjectName(u"PresenceText"_s);
    status->addWidget(m_presence);
    status->addSpacing(10);
    status->addWidget(MaterialIcons::label(u"receipt"_s, admin_palette::grey, 14, this));
    m_sales = smallText(this, admin_palette::text);
    m_sales->setObjectName(u"SalesText"_s);
    status->addWidget(m_sales);
    status->addStretch();
    m_crashChip = new QPushButton(this);
    m_crashChip->setObjectName(u"CrashChip"_s);
    m_crashChip->setIcon(MaterialIcons::icon(u"bug_report"_s, admin_palette::red, 14));
    m_crashChip->setCursor(Qt::PointingHandCursor);
    m_crashChip->setStyleSheet(u"QPushButton { color: %1; background: %2; border: 1px solid %1; border-radius: 10px; padding: 2px 8px; font-size: 11px; }"_s
                                   .arg(admin_palette::red.name(), admin_palette::rgba(admin_palette::red, 0.12)));
    // The chip opens the same logs as the history button below, but is shown only when there are
    // crashes.
    connect(m_crashChip, &QPushButton::clicked, this, [this] {
        if (m_actions.openLogs)
            m_actions.openLogs(m_shop);
    });
    status->addWidget(m_crashChip);

    // 5. Actions: the two labelled buttons share the width, the icon buttons keep their size.
    QHBoxLayout *actionsRow = nullptr;
    column->addWidget(row(this, kActionHeight, actionsRow));
    m_features = new QPushButton(MaterialIcons::icon(u"tune"_s, admin_palette::text, 16), u"ميزات"_s, this);
    m_features->setObjectName(u"AdminAction"_s);
    m_message = new QPushButton(MaterialIcons::icon(u"campaign"_s, admin_palette::amber, 16), u"إشعار"_s, this);
    m_message->setObjectName(u"AdminAction"_s);
    m_message->setStyleSheet(u"QPushButton { color: %1; }"_s.arg(admin_palette::amber.name()));
    m_logs = new QToolButton(this);
    m_logs->setObjectName(u"ShopLogsButton"_s);
    m_logs->setIcon(MaterialIcons::icon(u"history"_s, admin_palette::text, 20));
    m_logs->setToolTip(u"سجل النشاط"_s);
    m_sync = new QToolButton(this);
    m_sync->setObjectName(u"MirrorSyncButton"_s);
    m_sync->setIcon(MaterialIcons::icon(u"sync"_s, admin_palette::text, 20));
    m_sync->setToolTip(u"مزامنة مرايا المنتجات العامة"_s);
    actionsRow->addWidget(m_features, 1);
    actionsRow->addWidget(m_message, 1);
    actionsRow->addWidget(m_logs);
    actionsRow->addWidget(m_sync);
    connect(m_features, &QPushButton::clicked, this, [this] {
        if (m_actions.openFeatures)
            m_actions.openFeatures(m_shop);
    });
    connect(m_message, &QPushButton::clicked, this, [this] {
        if (m_actions.openMessage)
            m_actions.openMessage(m_shop);
    });
    connect(m_logs, &QToolButton::clicked, this, [this] {
        if (m_actions.openLogs)
            m_actions.openLogs(m_shop);
    });
    // Takes only the id, unlike the other callbacks, and is the one button that setShop() disables
    // while busy.
    connect(m_sync, &QToolButton::clicked, this, [this] {
        if (m_actions.rebuildMirrors)
            m_actions.rebuildMirrors(m_shop.id);
    });
}

// Must use the same contact test as setShop(). Without a phone or a city the card is 24 + 56 + 24
// + 26 + 36 + 24 = 190 high; either one adds 22 + 8, giving 220.
int ShopCard::heightFor(const AdminShopSummary &shop)
{
    const bool contact = hasText(shop.phone1) || hasText(shop.city);
    return 2 * kMargin + kHeaderHeight + kTagHeight + kStatusHeight + kActionHeight + 3 * kSpacing
        + (contact ? kContactHeight + kSpacing : 0);
}

// Each division drops the remainder and the largest fitting unit wins: 59 minutes stay minutes,
// 150 minutes become 2 hours, 50 hours become 2 days. Less than a minute shows as 0 minutes.
QString ShopCard::timeAgo(const QDateTime &then, const Timestamp &now)
{
    const qint64 minutes = then.msecsTo(now.toDateTime()) / 60000;
    if (minutes < 60)
        return u"منذ "_s + QString::number(minutes) + u"د"_s;
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return u"منذ "_s + QString::number(hours) + u"س"_s;
    return u"منذ "_s + QString::number(hours / 24) + u"ي"_s;
}

// For display only: the tooltip and copyId() use the whole id. The ellipsis comes on top of the
// kept characters, and an id of exactly the limit is left whole.
QString ShopCard::shownId(const QString &id)
{
    return id.size() > kShownIdLength ? id.left(kShownIdLength) + u"…"_s : id;
}

// The comparison is case sensitive, and an empty or relative address fails it, so the card stays
// with the letter.
bool ShopCard::isWebAddress(const QString &url)
{
    return url.startsWith(u"http://"_s) || url.startsWith(u"https://"_s);
}

// Every field is written or hidden on each call, so nothing of an earlier shop remains when the
// card is reused.
void ShopCard::setShop(const AdminShopSummary &shop, bool busy)
{
    // Must change before loadLogo() is called: a load still running for the earlier shop then
    // finds a different number and drops its image.
    ++m_generation;
    m_shop = shop;
    // Read once, so the online state and the "last seen" text are judged against the same moment.
    const Timestamp now = m_clock.now();
    setFixedHeight(heightFor(shop));

    // Goes back to the letter first, so an earlier shop's logo doesn't stay while the new one
    // loads or when there is none.
    m_letter->setPixmap(QPixmap());
    m_letter->setText(shop.name.isEmpty() ? u"؟"_s : shop.name.left(1));
    m_letter->setStyleSheet(u"background: %1; border-radius: %2px; color: %3; font-size: 18px; font-weight: bold;"_s.arg(
        admin_palette::rgba(admin_palette::accent, 0.2)).arg(kAvatarRadius).arg(admin_palette::accent.name()));
    const bool online = shop.isOnline(now);
    m_dot->setStyleSheet(circleSheet(online ? admin_palette::green : admin_palette::grey, 6, admin_palette::surface));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int side = 2 * kAvatarRadius + 4;
    // move() takes physical coordinates that Qt doesn't mirror, so the sides are swapped by hand:
    // left to right, the dot sits bottom left and the badge top right; right to left, they trade
    // sides.
    m_dot->move(rtl ? side - 12 : 0, side - 12);
    m_badge->move(rtl ? 0 : side - 18, 0);
    m_badge->setVisible(shop.recentCrashCount > 0);
    m_badge->setText(QString::number(shop.recentCrashCount));
    if (shop.logoUrl && isWebAddress(*shop.logoUrl))
        loadLogo();

    // Aligned to the reading side whatever the script of the name: a Latin name in an Arabic
    // card would otherwise sit at the far end.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    // AlignAbsolute stops Qt from swapping left and right a second time in a right-to-left layout.
    m_name->setAlignment(start);
    m_email->setAlignment(start);
    m_name->setText(shop.name);
    m_email->setVisible(hasText(shop.email));
    m_email->setText(shop.email.value_or(QString()));
    m_id->setText(shownId(shop.id));
    m_id->setToolTip(shop.id);

    // The same condition as in heightFor(); if the two differ, the fixed height no longer fits the
    // visible rows.
    m_contactRow->setVisible(hasText(shop.phone1) || hasText(shop.city));
    m_phoneIcon->setVisible(hasText(shop.phone1));
    m_phone->setVisible(hasText(shop.phone1));
    m_phone->setText(shop.phone1.value_or(QString()));
    m_cityIcon->setVisible(hasText(shop.city));
    m_city->setVisible(hasText(shop.city));
    m_city->setText(shop.city.value_or(QString()));

    m_businessType->setVisible(hasText(shop.businessType));
    m_businessType->setLabel(shop.businessType.value_or(QString()));
    m_created->setText(u"إنشاء: "_s + ShopDateUtils::toIraqTime(shop.createdAt).toString(u"dd/MM/yyyy"_s));

    const QColor presence = online ? admin_palette::green : admin_palette::grey;
    m_presenceDot->setStyleSheet(circleSheet(presence, 4));
    m_presence->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(presence.name()));
    // Three cases: online, offline with a known last time, which shows its age, and offline with
    // none.
    m_presence->setText(online ? u"نشط"_s : (shop.lastSeen ? timeAgo(*shop.lastSeen, now) : u"غير متصل"_s));
    m_sales->setText(u"اليوم: "_s + QString::number(shop.todaySalesCount));
    m_crashChip->setVisible(shop.recentCrashCount > 0);
    m_crashChip->setText(QString::number(shop.recentCrashCount) + u" أعطال"_s);
    m_sync->setEnabled(!busy);
    // The red edge depends on m_shop, which no child widget's change would make the card repaint.
    update();
}

// Expects m_shop.logoUrl to hold a value; setShop() checks that before calling.
void ShopCard::loadLogo()
{
    if (!m_images)
        return;
    QPointer<ShopCard> self(this);
    const quint64 generation = m_generation;
    const QUrl url(*m_shop.logoUrl);
    // Captures nothing on purpose: parameters are copied into the coroutine's frame, while
    // captures would die with this lambda when loadLogo() returns, before the image arrives.
    auto load = [](QPointer<ShopCard> card, quint64 forGeneration, NetworkImageCache *images, QUrl address) -> QCoro::Task<void> {
        std::optional<QImage> image;
        try {
            image = co_await images->load(address, 2 * kAvatarRadius * 2);
        } catch (const std::exception &) {
            co_return;  // a logo that can't be loaded leaves the letter
        }
        // While the load was waiting, the card may have been destroyed, which clears the QPointer,
        // or given another shop, which changes the generation. Both must be checked before any
        // member is touched.
        if (!card || card->m_generation != forGeneration || !image || image->isNull())
            co_return;
        const int d = 2 * kAvatarRadius;
        QPixmap round(d, d);
        round.fill(Qt::transparent);
        QPainter p(&round);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addEllipse(0, 0, d, d);
        // Set before drawing, so the corners outside the circle keep the transparent fill.
        p.setClipPath(clip);
        p.drawImage(QRect(0, 0, d, d), image->scaled(d, d, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        // The painter has to let go of the pixmap before the label takes it.
        p.end();
        // A QLabel shows either text or a pixmap, and the later call wins, so the text is cleared
        // first.
        card->m_letter->setText(QString());
        card->m_letter->setPixmap(round);
    };
    // Nothing waits for the load; the card is usable with its letter meanwhile.
    startDetached(load(self, generation, m_images, url), u"shop logo"_s);
}

void ShopCard::copyId()
{
    QApplication::clipboard()->setText(m_shop.id);
    showSnackBar(this, u"تم نسخ المعرف: "_s + m_shop.id, ToastKind::info, std::chrono::seconds(2));
}

// Returning true ends the event here, so the label never sees the release; everything else goes on
// as usual.
bool ShopCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        copyId();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void ShopCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5 pixel pen is centred on the edge and reaches 0.75 outwards, so an inset of 1 keeps
    // it from being clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(admin_palette::surface);
    if (m_shop.recentCrashCount > 0)
        p.setPen(QPen(admin_palette::red, 1.5));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, 14, 14);
}

} // namespace norvale
