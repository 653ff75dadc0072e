/*
 * Lists a shop's parked carts as clickable cards and restores or deletes them. The data comes from
 * the SavedCarts provider: its changed signal runs rebuild(), which copies the carts into m_listed
 * and shows an error, an empty note or one card per cart. A click on a card leads to restore(),
 * one on its bin to remove(); both ask through m_ask, act through the cart notifier and report
 * with a snack bar. Restoring closes the dialog, while deleting refreshes the provider and leaves
 * it open.
 */
#include "features/pos/presentation/saved_carts_dialog.h"

#include "core/base/timestamp.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/clients/application/client_providers.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/saved_carts.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/pos_dialog_frame.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/formatters.h"
#include "shared/widgets/app_toast.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSavedCartsDialog, "norvale.pos.saved_carts_dialog")

namespace norvale {

namespace {

constexpr std::chrono::seconds kMessageTime{4};
const QColor kRed(0xE5, 0x39, 0x35);

// The question of the restore and the delete: "ارجع" and closing answer no.
bool askQuestion(QWidget *parent, const QString &title, const QString &text, const QString &yes)
{
    // The dialog lives on the stack, and exec() runs its own event loop until it closes. Other
    // events are handled meanwhile, so callers can't assume that the list is unchanged once they
    // have the answer.
    KitDialog dialog(parent);
    const PosDialogFrame frame = buildPosDialogFrame(&dialog, u"savedCartsQuestion"_s, title);
    frame.outer->addWidget(frame.card);
    QVBoxLayout *column = frame.column;
    auto *heading = new QLabel(title, frame.card);
    heading->setTextFormat(Qt::PlainText);
    heading->setProperty("kitRole", u"dialogTitle"_s);
    auto *body = new QLabel(text, frame.card);
    // The text can hold a customer's name, which must appear as typed and not be read as markup.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    auto *no = new QPushButton(u"ارجع"_s, frame.card);
    no->setProperty("kitVariant", u"outlined"_s);
    auto *ok = new QPushButton(yes, frame.card);
    buttons->addWidget(no);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    QObject::connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    return dialog.exec() == QDialog::Accepted;
}

// Reads a figure from a stored cart without failing: a missing key, text that is no number, NaN
// and infinity all give 0. The text "12.5" gives 12.5.
double number(const QVariantMap &cart, const QString &key)
{
    const QVariant value = cart.value(key);
    bool ok = false;
    const double n = value.toDouble(&ok);
    return ok && std::isfinite(n) ? n : 0.0;
}

QLabel *cardLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    // The labels fill most of the card, so a press on them must reach the card's button below.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // AlignAbsolute keeps the text at the right edge. Without it Qt mirrors AlignRight in a
    // right-to-left layout and the text would sit at the left.
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    label->setStyleSheet(u"border: none; background: transparent;"_s);
    return label;
}

} // namespace

// Members are initialised in the order the header declares them, so m_shopId is already filled
// when m_carts is read with it; the shopId parameter has been moved from by then. The two shared
// pointers keep the notifier and the list alive as long as the dialog. m_ask starts as the real
// question and can be replaced through setAsk().
SavedCartsDialog::SavedCartsDialog(ProviderContainer &container, QString shopId, std::function<void()> onRestored,
                                   QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr), m_container(container), m_shopId(std::move(shopId)),
      m_onRestored(std::move(onRestored)), m_ask(askQuestion), m_cart(container.read(cartNotifierProvider)),
      m_carts(container.read(savedCartsProvider, m_shopId))
{
    const PosDialogFrame frame = buildPosDialogFrame(this, u"savedCartsDialog"_s, kTitle);
    QFrame *card = frame.card;
    QVBoxLayout *column = frame.column;
    frame.outer->addWidget(card);
    setMaximumSize(600, 600);
    setMinimumWidth(420);

    auto *header = new QHBoxLayout;
    auto *folder = new QLabel(card);
    folder->setPixmap(MaterialIcons::icon(u"folder"_s, PosPalette{}.accent(), 24).pixmap(24, 24));
    auto *title = new QLabel(kTitle, card);
    title->setObjectName(u"savedCartsTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setProperty("kitRole", u"dialogTitle"_s);
    m_close = new QToolButton(card);
    m_close->setObjectName(u"savedCartsClose"_s);
    m_close->setIcon(MaterialIcons::icon(u"close"_s, PosPalette{}.muted(), 22));
    m_close->setToolTip(u"إغلاق"_s);
    m_close->setAutoRaise(true);
    header->addWidget(folder);
    header->addWidget(title, 1);
    header->addWidget(m_close);
    column->addLayout(header);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);

    // Page 0 is the error or empty note and page 1 the list of cards; rebuild() switches between
    // them by these indexes, so the order of the two addWidget() calls matters.
    m_stack = new QStackedWidget(card);
    auto *stateHost = new QWidget(m_stack);
    auto *stateColumn = new QVBoxLayout(stateHost);
    stateColumn->addStretch(1);
    m_stateIcon = new QLabel(stateHost);
    m_stateIcon->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateIcon);
    m_stateLabel = new QLabel(stateHost);
    m_stateLabel->setObjectName(u"savedCartsState"_s);
    m_stateLabel->setTextFormat(Qt::PlainText);
    m_stateLabel->setAlignment(Qt::AlignCenter);
    m_stateLabel->setWordWrap(true);
    stateColumn->addWidget(m_stateLabel);
    stateColumn->addStretch(1);
    m_stack->addWidget(stateHost);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setObjectName(u"savedCartsList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *listHost = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(listHost);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    // The stretch stays last and pushes the cards to the top; rebuild() inserts them ahead of it.
    m_listLayout->addStretch(1);
    scroll->setWidget(listHost);
    m_stack->addWidget(scroll);
    m_stack->setMinimumHeight(260);
    column->addWidget(m_stack, 1);

    // Connected before refresh(), so a change it reports already reaches rebuild(). The
    // constructor never calls rebuild() itself: until the signal comes, page 0 shows with an empty
    // label.
    connect(m_carts.get(), &SavedCarts::changed, this, &SavedCartsDialog::rebuild);
    // The list as stored now, not as it was when the provider was first read.
    m_carts->refresh();
}

SavedCartsDialog::~SavedCartsDialog() = default;

// Blocks until the dialog is closed, so the container has to stay alive for the whole call.
void SavedCartsDialog::open(QWidget *parent, ProviderContainer &container, const QString &shopId,
                            std::function<void()> onRestored)
{
    SavedCartsDialog dialog(container, shopId, std::move(onRestored), parent);
    dialog.exec();
}

// Only a real string counts as a name. A missing one, a value of another type or one made of
// spaces gives kUnnamed, so a card never has a blank title.
QString SavedCartsDialog::titleOf(const QVariantMap &cart)
{
    const QVariant name = cart.value(u"customerName"_s);
    const QString text = name.typeId() == QMetaType::QString ? name.toString().trimmed() : QString();
    return text.isEmpty() ? kUnnamed : text;
}

// A missing or unreadable count shows as 0. The 'f' format writes a million as 1000000, where the
// default format would give 1e+06.
QString SavedCartsDialog::itemsTextOf(const QVariantMap &cart)
{
    // Cut, not rounded: 2.5 items are "2 منتج".
    return QString::number(std::trunc(number(cart, u"totalItemsCount"_s)), 'f', 0) + u" منتج"_s;
}

// Relies on number() turning an unreadable total into 0, so rebuild() leaves the figure off the
// card instead of showing a zero amount.
QString SavedCartsDialog::iqdTextOf(const QVariantMap &cart)
{
    const double total = number(cart, u"grandTotalIqd"_s);
    return total > 0 ? AppFormatters::formatIQD(total) : QString();
}

QString SavedCartsDialog::usdTextOf(const QVariantMap &cart)
{
    const double total = number(cart, u"grandTotalUsd"_s);
    return total > 0 ? AppFormatters::formatUSD(total) : QString();
}

void SavedCartsDialog::restore(const QString &cartId)
{
    if (!m_ask(this, u"استرجاع السلة"_s,
               u"هل تريد استرجاع هذه السلة؟\nملاحظة: السلة الحالية ستُفقد إذا لم تحفظها."_s, u"استرجاع"_s))
        return;
    // Turns null if the dialog is deleted during the calls below, and is tested before the dialog
    // is used again.
    QPointer<SavedCartsDialog> self(this);
    try {
        std::optional<QString> customerId;
        // The customer is looked up before loadCart(), because a change signalled during that call
        // would run rebuild() and replace m_listed. An id stored as anything but a string counts
        // as no customer.
        for (const QVariantMap &cart : std::as_const(m_listed)) {
            if (cart.value(u"id"_s).toString() == cartId && cart.value(u"customerId"_s).typeId() == QMetaType::QString)
                customerId = cart.value(u"customerId"_s).toString();
        }
        // If this throws, the selected client is left as it was, since it is set only further
        // down.
        m_cart->loadCart(m_shopId, cartId);
        // The restored cart is that customer's sale, or nobody's: the client chosen for the cart
        // it replaced must not stay on it.
        std::optional<Client> client;
        // Without a customer id, or with an empty one, client stays empty, and setting it clears
        // the selection.
        if (customerId && !customerId->isEmpty())
            client = m_container.read(clientProvider, *customerId)->client();
        m_container.read(selectedClientProvider)->set(std::move(client));
    } catch (const std::exception &e) {
        qCWarning(lcSavedCartsDialog) << "parked cart" << cartId << "could not be restored:" << e.what();
        if (self && self->isVisible())
            showSnackBar(self, kFailed, ToastKind::error, kMessageTime);
        return;
    }
    if (!self)
        return;
    // Chosen before accept(), because this dialog is hidden afterwards and a message on it would
    // not be seen. With no parent there is only the dialog itself to show it on.
    QWidget *beneath = parentWidget() ? parentWidget() : this;
    accept();
    if (m_onRestored)
        m_onRestored();
    showSnackBar(beneath, kRestored, ToastKind::success, kMessageTime);
}

void SavedCartsDialog::remove(const QString &cartId)
{
    // Finds the title the card shows, so the question names the same cart. An id that is no longer
    // listed is asked about as kUnnamed.
    QString title = kUnnamed;
    for (const QVariantMap &cart : std::as_const(m_listed)) {
        if (cart.value(u"id"_s).toString() == cartId)
            title = titleOf(cart);
    }
    if (!m_ask(this, u"حذف السلة"_s, u"هل تريد حذف \""_s + title + u"\"؟"_s, u"امسح"_s))
        return;
    QPointer<SavedCartsDialog> self(this);
    try {
        m_cart->deleteSavedCart(m_shopId, cartId);
    } catch (const std::exception &e) {
        qCWarning(lcSavedCartsDialog) << "parked cart" << cartId << "could not be deleted:" << e.what();
        if (self && self->isVisible())
            showSnackBar(self, kFailed, ToastKind::error, kMessageTime);
        return;
    }
    // Reads the stored list again so the deleted cart's card can go; the dialog stays open for the
    // next one.
    m_container.read(savedCartsProvider, m_shopId)->refresh();
    if (self && self->isVisible())
        showSnackBar(self, kDeleted, ToastKind::success, kMessageTime);
}

// The label keeps its last message while the list is showing, so the text is given out only for
// the error and empty states.
QString SavedCartsDialog::bodyText() const { return m_body == Body::list ? QString() : m_stateLabel->text(); }

// QList::value() gives null for a row out of range, negative ones included, and so does
// deleteButtonAt().
QWidget *SavedCartsDialog::cardAt(int row) const { return m_cards.value(row); }

QToolButton *SavedCartsDialog::deleteButtonAt(int row) const { return m_deletes.value(row); }

void SavedCartsDialog::rebuild()
{
    // A restore or a delete redraws the list from inside the click of a card: the card goes
    // once that click has returned.
    for (QWidget *card : std::as_const(m_cards)) {
        // Hidden at once, because deleteLater() leaves the card in place until the event loop runs
        // again and the old and new cards would show together.
        card->hide();
        card->deleteLater();
    }
    // The old cards still exist at this point, but cardAt() and deleteButtonAt() must no longer
    // hand them out.
    m_cards.clear();
    m_deletes.clear();
    m_listed = m_carts->carts();

    // Tested before the empty case, so a failed read isn't presented as a shop with no parked
    // carts. m_listed has been replaced already and may hold carts even while the error shows.
    if (m_carts->hasError()) {
        m_body = Body::error;
        m_stateIcon->clear();
        m_stateLabel->setStyleSheet(u"color: %1;"_s.arg(kRed.name()));
        m_stateLabel->setText(kFailed);
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_listed.isEmpty()) {
        m_body = Body::empty;
        m_stateIcon->setPixmap(MaterialIcons::icon(u"shopping_cart"_s, PosPalette{}.muted(), 48).pixmap(48, 48));
        m_stateLabel->setStyleSheet(PosPalette{}.styled(u"color: {muted};"_s));
        m_stateLabel->setText(kEmpty);
        m_stack->setCurrentIndex(0);
        return;
    }
    m_body = Body::list;
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    // Row numbers match in m_listed, m_cards and m_deletes, which are filled together here.
    for (qsizetype row = 0; row < m_listed.size(); ++row) {
        const QVariantMap &cart = m_listed[row];
        const QString id = cart.value(u"id"_s).toString();
        auto *card = new QPushButton(m_listLayout->parentWidget());
        card->setObjectName(u"savedCart_"_s + id);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(PosPalette{}.styled(u"QPushButton { border: 1px solid {blueLine}; border-radius: 10px; background: rgba(33, 150, 243, 18); }"_s));
        auto *line = new QHBoxLayout(card);
        line->setContentsMargins(12, 8, 8, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = cardLabel(titleOf(cart), u"savedCartTitle"_s, card);
        // setStyleSheet() replaces the whole sheet, so the rules from cardLabel() are read back
        // and extended.
        title->setStyleSheet(title->styleSheet() + u" font-weight: 700;"_s);
        texts->addWidget(title);
        // A missing or unreadable time leaves the line out, and the card is still shown.
        const std::optional<Timestamp> savedAt = Timestamp::fromIso(cart.value(u"savedAt"_s).toString());
        if (savedAt)
            texts->addWidget(cardLabel(AppFormatters::getRelativeTime(savedAt->toDateTime(), *clock), u"savedCartTime"_s, card));
        auto *figures = new QHBoxLayout;
        figures->setSpacing(12);
        figures->addWidget(cardLabel(itemsTextOf(cart), u"savedCartItems"_s, card));
        if (const QString iqd = iqdTextOf(cart); !iqd.isEmpty())
            figures->addWidget(cardLabel(iqd, u"savedCartIqd"_s, card));
        if (const QString usd = usdTextOf(cart); !usd.isEmpty())
            figures->addWidget(cardLabel(usd, u"savedCartUsd"_s, card));
        figures->addStretch(1);
        texts->addLayout(figures);
        line->addLayout(texts, 1);
        auto *bin = new QToolButton(card);
        bin->setObjectName(u"savedCartDelete"_s);
        bin->setIcon(MaterialIcons::icon(u"delete"_s, kRed, 22));
        bin->setToolTip(u"حذف"_s);
        bin->setAutoRaise(true);
        line->addWidget(bin, 0, Qt::AlignVCenter);
        // A push button sizes itself by its own text and icon, which are empty here, and not by
        // the layout inside it. Without this height the lines of the card would be squeezed.
        card->setMinimumHeight(line->minimumSize().height());

        // The id is captured by value, as m_listed and its maps are replaced on the next
        // rebuild(). The bin is a button of its own and takes its click, so deleting doesn't also
        // trigger restore().
        connect(card, &QPushButton::clicked, this, [this, id] { restore(id); });
        connect(bin, &QToolButton::clicked, this, [this, id] { remove(id); });
        // Inserting at the row number puts the new cards in list order ahead of the stretch and of
        // old hidden cards still waiting to be deleted.
        m_listLayout->insertWidget(int(row), card);
        m_cards.append(card);
        m_deletes.append(bin);
    }
    m_stack->setCurrentIndex(1);
}

} // namespace norvale
