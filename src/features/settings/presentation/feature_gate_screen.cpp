/*
 * Draws one screen from the shop as its controller publishes it: a loading, error or no-shop
 * notice, or else two cards that open the shop editor and one card for each group of optional
 * features. The whole body is thrown away and built again on each state change and around each
 * save, so no widget in it holds state worth keeping. What lasts between builds is the set of
 * features being saved and the queue of changes. A moved switch goes into both, and a single
 * detached coroutine then saves the queue in order, one change at a time.
 */
#include "features/settings/presentation/feature_gate_screen.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/business_type.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFeatureGateScreen, "norvale.settings.features")

namespace norvale {

namespace {

// A feature missing from the map counts as off, so a shop saved before a feature existed needs no
// entry for it.
bool isOn(const QMap<QString, bool> &features, const QString &id)
{
    return features.value(id, false);
}

QLabel *textLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// A card the whole of which answers a click.
class ClickCard : public QFrame {
public:
    // The callback is a plain function rather than a signal, so the class needs no Q_OBJECT in
    // this source file.
    ClickCard(std::function<void()> onClick, QWidget *parent) : QFrame(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release counts when it is the left button and still inside the card, so pressing and
        // then dragging off the card cancels the click. An empty callback is skipped, since
        // calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// Bare declarations without a selector: each user wraps them in its own, which decides how far the
// border and background reach into child widgets.
const QString kCardStyle = u"background:#FFFFFF; border:1px solid #E0E0E0; border-radius:12px;"_s;

} // namespace

// Counts over the features visible for this kind of shop, not over the map. With visible ids a, b,
// c and a map of a on, b off, d on, the result reads 1 of 3: c is missing and so off, and d is not
// visible and so not counted.
QString FeatureGateScreen::countText(const QMap<QString, bool> &features, bool isJewelry, bool isAutoSpare)
{
    const QStringList ids = visibleOptionalFeatureIds(isJewelry, isAutoSpare);
    int on = 0;
    for (const QString &id : ids)
        on += isOn(features, id) ? 1 : 0;
    return u"%1 من %2 مفعّلة"_s.arg(on).arg(ids.size());
}

QString FeatureGateScreen::switchedOnMessage(const OptionalFeatureTile &tile)
{
    // A tile that names no place gets the short message, without the half sentence that would lead
    // to it.
    if (tile.messagePlace.isEmpty())
        return u"✅ تم التفعيل"_s;
    return u"✅ تم التفعيل — ستجدها في "_s + tile.messagePlace;
}

FeatureGateScreen::FeatureGateScreen(Services services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"featureGateScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#featureGateScreen { background:#F5F6FA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new TavoControlPanel({kTitle, {}, u"toggle_on"_s, {}, nullptr, QColor(0xFF1565C0u), nullptr}, this);
    column->addWidget(m_header);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    // The shop is a guarded pointer and may be null; the screen then has nothing to listen to and
    // rebuild shows the spinner.
    if (m_services.shop)
        connect(m_services.shop.data(), &ShopController::stateChanged, this, &FeatureGateScreen::rebuild);
    // The first drawing doesn't wait for a signal. It must come after the header and the scroll
    // area are made, because rebuild uses both.
    rebuild();
}

void FeatureGateScreen::rebuild()
{
    // These point into the body about to be dropped, so they are cleared first. On the early
    // returns below they stay empty, and the accessors give null instead of a widget on its way
    // out.
    m_switches.clear();
    m_templateCard = nullptr;
    m_typeCard = nullptr;
    auto *body = new QWidget;
    body->setObjectName(u"featureGateBody"_s);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);
    // The old body is taken out before the new one goes in, because QScrollArea::setWidget deletes
    // the widget it replaces at once. A rebuild can start inside the click of a check box in that
    // very body, so its deletion has to wait for the event loop.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // Set before the cards are built: buildCard takes its parent from the scroll area's current
    // widget.
    m_scroll->setWidget(body);

    const ShopController *controller = m_services.shop;
    // The order of these checks matters: loading, then error, then a missing shop. Below the third
    // one the shop can be dereferenced. Each early return also clears the subtitle, so no count
    // from an earlier build stays in the header.
    if (!controller || controller->state().status == ShopController::Status::loading) {
        m_header->setSubtitle({});
        auto *spinner = new LoadingSpinner(body);
        list->addStretch(1);
        list->addWidget(spinner, 0, Qt::AlignCenter);
        list->addStretch(1);
        return;
    }
    if (controller->state().status == ShopController::Status::error) {
        m_header->setSubtitle({});
        list->addWidget(new FriendlyEmptyState({u"⚠️"_s, u"صار خطأ"_s, FriendlyEmptyState::defaultErrorMessage(), {}, {}, false}, body));
        return;
    }
    if (!controller->state().shop) {
        m_header->setSubtitle({});
        list->addWidget(FriendlyEmptyState::error(kNoShop, body));
        return;
    }
    const Shop &shop = *controller->state().shop;
    const bool isJewelry = shop.businessType == BusinessType::jewelry;
    const bool isAutoSpare = shop.businessType == BusinessType::autoSpare;
    // Every tile of this build reads the same copy of the map.
    const QMap<QString, bool> features = shop.shopFeatures;
    m_header->setSubtitle(countText(features, isJewelry, isAutoSpare));

    list->addWidget(textLabel(kNote, u"color:#37474F; font-size:14px;"_s, body));
    const QString label = businessTypeArabicName(shop.businessType);
    m_templateCard = buildCard(u"✨"_s, u"تطبيق قالب حسب نوع المحل"_s, u"فعّل الميزات الموصى بها لـ "_s + label + u" بضغطة واحدة"_s);
    m_templateCard->setObjectName(u"featureTemplateCard"_s);
    list->addWidget(m_templateCard);
    m_typeCard = buildCard(businessTypeEmoji(shop.businessType), u"نوع النشاط التجاري"_s, label);
    m_typeCard->setObjectName(u"featureBusinessTypeCard"_s);
    list->addWidget(m_typeCard);

    for (const OptionalFeatureGroup &group : optionalFeatureGroups(isJewelry, isAutoSpare)) {
        auto *card = new QFrame(body);
        card->setObjectName(u"featureGroupCard"_s);
        card->setStyleSheet(u"#featureGroupCard { "_s + kCardStyle + u" }"_s);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 12, 14, 12);
        auto *head = new QHBoxLayout;
        head->addWidget(new IconLabel(group.icon, 22, QColor(0xFF1565C0u), card));
        head->addWidget(textLabel(group.title, u"color:#1F2937; font-size:16px; font-weight:bold;"_s, card), 1);
        // The group's own count, taken from its tiles and the same map as the header's total.
        int enabled = 0;
        for (const OptionalFeatureTile &t : group.tiles)
            enabled += isOn(features, t.id) ? 1 : 0;
        head->addWidget(textLabel(u"%1 من %2 مفعّلة"_s.arg(enabled).arg(group.tiles.size()), u"color:#455A64;"_s, card));
        cardColumn->addLayout(head);
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(u"color:#E0E0E0;"_s);
        cardColumn->addWidget(line);
        for (const OptionalFeatureTile &t : group.tiles)
            cardColumn->addWidget(buildTile(t, features));
        list->addWidget(card);
    }
    list->addStretch(1);
}

QWidget *FeatureGateScreen::buildCard(const QString &emoji, const QString &caption, const QString &line)
{
    auto *card = new ClickCard([this] { openEditor(); }, m_scroll->widget());
    // QLabel is itself a QFrame, so the first rule would also put a border and white background on
    // the labels inside the card; the second rule takes them off again.
    card->setStyleSheet(u"QFrame { "_s + kCardStyle + u" } QLabel { border:none; background:transparent; }"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(textLabel(emoji, u"font-size:26px;"_s, card));
    auto *texts = new QVBoxLayout;
    texts->addWidget(textLabel(caption, u"color:#1F2937; font-size:15px; font-weight:bold;"_s, card));
    texts->addWidget(textLabel(line, u"color:#455A64;"_s, card));
    row->addLayout(texts, 1);
    row->addWidget(new IconLabel(u"chevron_left"_s, 22, QColor(0xFF455A64u), card));
    return card;
}

// The frame is made without a parent; adding it to the group card's layout gives it one. A feature
// being saved gets a spinner in place of its check box, and is then absent from m_switches, so
// switchFor returns null for it until the save ends.
QWidget *FeatureGateScreen::buildTile(const OptionalFeatureTile &tile, const QMap<QString, bool> &features)
{
    const bool on = isOn(features, tile.id);
    const QColor accent = QColor::fromRgba(tile.color);
    auto *frame = new QFrame;
    frame->setObjectName(u"featureTile_"_s + tile.id);
    QColor tint = accent;
    tint.setAlpha(22);
    // HexArgb keeps the alpha in the colour text; the default form of name() would drop it and
    // paint the full accent. The selector carries the tile's id, so the tint stays on this frame
    // and off its children.
    frame->setStyleSheet(u"#featureTile_%1 { border-radius:10px; background:%2; }"_s.arg(
        tile.id, on ? tint.name(QColor::HexArgb) : u"transparent"_s));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 8, 10, 8);
    auto *row = new QHBoxLayout;
    row->addWidget(new IconLabel(tile.icon, 22, accent, frame));
    row->addWidget(textLabel(tile.title, u"color:#1F2937; font-size:15px; font-weight:bold;"_s, frame), 1);
    const auto badge = [frame](const QString &text, const QString &background) {
        auto *label = new QLabel(text, frame);
        label->setStyleSheet(u"color:#FFFFFF; background:%1; border-radius:6px; padding:1px 6px; font-size:11px;"_s.arg(background));
        return label;
    };
    if (tile.isBeta)
        row->addWidget(badge(u"تجريبية"_s, u"#E65100"_s));
    if (tile.isComingSoon)
        row->addWidget(badge(u"قريباً"_s, u"#455A64"_s));
    if (m_saving.contains(tile.id)) {
        auto *spinner = new LoadingSpinner(frame);
        spinner->setObjectName(u"featureSaving_"_s + tile.id);
        spinner->setFixedSize(20, 20);
        row->addWidget(spinner);
    } else {
        auto *box = new QCheckBox(frame);
        box->setObjectName(u"featureSwitch_"_s + tile.id);
        box->setAccessibleName(tile.title);
        box->setChecked(on);
        box->setEnabled(!tile.isComingSoon);
        // Listens to clicked, which setChecked doesn't emit, so only a user's action starts a
        // save. The id is captured by copy because the tile is a reference that may be gone by the
        // time of the click.
        connect(box, &QCheckBox::clicked, this, [this, id = tile.id](bool checked) { toggle(id, checked); });
        row->addWidget(box);
        m_switches.insert(tile.id, box);
    }
    column->addLayout(row);
    column->addWidget(textLabel(tile.description, u"color:#37474F;"_s, frame));
    auto *where = new QHBoxLayout;
    where->addWidget(new IconLabel(u"info_outline"_s, 16, QColor(0xFF455A64u), frame));
    where->addWidget(textLabel(tile.whereToFind, u"color:#455A64; font-size:12px;"_s, frame), 1);
    column->addLayout(where);
    if (tile.isComingSoon) {
        auto *faded = new QGraphicsOpacityEffect(frame);
        faded->setOpacity(0.6);
        frame->setGraphicsEffect(faded);
    }
    return frame;
}

void FeatureGateScreen::openEditor()
{
    if (!m_services.shopEditor)
        return;
    // Inside a navigator the editor becomes a pushed page with the navigator as its parent.
    // Without one it opens as a window of its own.
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(m_services.shopEditor(navigator));
        return;
    }
    QWidget *page = m_services.shopEditor(window());
    page->setAttribute(Qt::WA_DeleteOnClose);
    // The editor has a parent, so without this flag it would be drawn inside that window. Changing
    // the flag hides a widget, which is why show comes last.
    page->setWindowFlag(Qt::Window);
    page->show();
}

void FeatureGateScreen::toggle(const QString &id, bool on)
{
    // The id stays in m_saving from here until its save ends, waiting time included, so a feature
    // has at most one change in the queue.
    if (m_saving.contains(id))
        return;
    // The id is recorded before the rebuild, so the new tile already shows its spinner, and the
    // change is queued before drain starts, which would otherwise find nothing to do. If B is
    // moved while A is being saved, B is queued and no second drain starts; the running loop takes
    // it after A.
    m_saving.insert(id);
    m_pending.append({id, on});
    rebuild();
    if (!m_draining)
        startDetached(drain(QPointer<FeatureGateScreen>(this)), u"feature switch"_s);
}

// Static and given a guarded pointer, because the screen can be destroyed while a save is awaited.
// After each wait self is checked before it is used.
QCoro::Task<void> FeatureGateScreen::drain(QPointer<FeatureGateScreen> self)
{
    if (!self)
        co_return;
    self->m_draining = true;
    while (self && !self->m_pending.isEmpty()) {
        // Taken by value and removed from the queue, so switches moved during the wait can append
        // to the queue without disturbing this change.
        const auto [id, on] = self->m_pending.takeFirst();
        QPointer<ShopController> controller = self->m_services.shop;
        try {
            if (!controller || controller->state().status != ShopController::Status::data || !controller->state().shop)
                throw std::runtime_error("no shop is loaded");
            // From the shop as published now, not the copy this screen drew earlier: a change
            // saved meanwhile (by an earlier switch here, or arriving from the cloud) stays.
            QMap<QString, bool> features = controller->state().shop->shopFeatures;
            features.insert(id, on);
            // The controller takes the whole map, not one entry. That is why saves run one after
            // another: two at once could each start from a map without the other's change.
            co_await controller->updateShopFeatures(features);
            if (!self)
                co_return;
            // A save can also fail without an exception, by leaving the controller in its error
            // state. No success message is shown then, and the rebuild below draws the error
            // notice.
            const bool failed = !controller || controller->state().status == ShopController::Status::error;
            if (on && !failed) {
                // Searched with both kinds switched on, so finding the tile doesn't depend on the
                // kind of shop.
                for (const OptionalFeatureGroup &group : optionalFeatureGroups(true, true))
                    for (const OptionalFeatureTile &tile : group.tiles)
                        if (tile.id == id)
                            showSnackBar(self, switchedOnMessage(tile), ToastKind::success, std::chrono::seconds(3));
            }
        } catch (const std::exception &e) {
            qCWarning(lcFeatureGateScreen) << "the switch of" << id << "was not saved:" << e.what();
            // Shows the first line of the error text only; the log above has all of it.
            if (self)
                showSnackBar(self, kSaveFailed + QString::fromUtf8(e.what()).section(u'\n', 0, 0), ToastKind::error);
        }
        if (!self)
            co_return;
        // Reached after success and failure alike. The rebuild reads the controller's published
        // map, so a switch whose change didn't land there goes back to its former position.
        self->m_saving.remove(id);
        self->rebuild();
    }
    if (self)
        self->m_draining = false;
}

} // namespace norvale
