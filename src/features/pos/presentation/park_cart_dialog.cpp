/*
 * Parks the current cart, either through a dialog that asks for an optional name or at once
 * without one. The dialog's submit() hands the trimmed text to CartNotifier::parkCart() and closes
 * only if that call does not throw. parkCartQuickly() makes the same call with no dialog. Both
 * report failure as a logged exception and a toast, and both tell their caller whether the cart
 * was parked.
 */
#include "features/pos/presentation/park_cart_dialog.h"

#include "features/pos/application/cart_notifier.h"
#include "features/pos/presentation/pos_dialog_frame.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/keyboard_submittable.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcParkCart, "norvale.pos.park_cart")

namespace norvale {

namespace {

constexpr std::chrono::seconds kMessageTime{4};

} // namespace

ParkCartDialog::ParkCartDialog(CartNotifier &cart, QString shopId, QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr), m_cart(cart), m_shopId(std::move(shopId))
{
    const PosDialogFrame frame = buildPosDialogFrame(this, u"parkCartDialog"_s, kTitle);
    QFrame *card = frame.card;
    QVBoxLayout *column = frame.column;
    setMinimumWidth(380);
    auto *title = new QLabel(kTitle, card);
    title->setTextFormat(Qt::PlainText);
    title->setProperty("kitRole", u"dialogTitle"_s);
    column->addWidget(title);
    m_name = new QLineEdit(card);
    m_name->setObjectName(u"parkCartName"_s);
    m_name->setPlaceholderText(kHint);
    column->addWidget(m_name);
    auto *buttons = new QHBoxLayout;
    m_back = new QPushButton(u"ارجع"_s, card);
    m_back->setObjectName(u"parkCartBack"_s);
    m_back->setProperty("kitVariant", u"outlined"_s);
    // Neither button is an auto-default one, so Enter in the name field does not click one of them
    // through QDialog; the wrapper below is given submit and reject for the keys instead.
    m_back->setAutoDefault(false);
    m_park = new QPushButton(u"تعليق وتفريغ"_s, card);
    m_park->setObjectName(u"parkCartSubmit"_s);
    m_park->setAutoDefault(false);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_park);
    column->addLayout(buttons);
    // The card enters the outer layout only inside this wrapper, which buildPosDialogFrame leaves
    // to its caller.
    frame.outer->addWidget(new KeyboardSubmittable(card, [this] { submit(); }, [this] { reject(); }, this));

    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_park, &QPushButton::clicked, this, &ParkCartDialog::submit);
    m_name->setFocus();
}

void ParkCartDialog::submit()
{
    const QString name = m_name->text().trimmed();
    try {
        // A field holding only spaces trims to an empty string and is passed as nullopt, so a
        // blank name is never sent as a name.
        m_cart.parkCart(m_shopId, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    } catch (const std::exception &e) {
        qCWarning(lcParkCart) << "the cart could not be parked:" << e.what();
        showSnackBar(this, kFailed, ToastKind::error, kMessageTime);
        // Leaving before accept() keeps the dialog and the typed name for another try.
        return;
    }
    // The message outlives the dialog: it goes to the window beneath.
    QWidget *beneath = parentWidget() ? parentWidget() : this;
    accept();
    showSnackBar(beneath, kParked, ToastKind::success, kMessageTime);
}

bool showParkCartDialog(QWidget *parent, CartNotifier &cart, const QString &shopId)
{
    ParkCartDialog dialog(cart, shopId, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool parkCartQuickly(QWidget *context, CartNotifier &cart, const QString &shopId)
{
    if (cart.state().items.isEmpty())
        return false;
    // The widget may be destroyed while the cart is being parked. The guarded pointer then reads
    // null and the toast is skipped, while the result is still returned.
    QPointer<QWidget> shown(context);
    try {
        cart.parkCart(shopId);
    } catch (const std::exception &e) {
        qCWarning(lcParkCart) << "the cart could not be parked quickly:" << e.what();
        if (shown && shown->isVisible())
            showSnackBar(shown, ParkCartDialog::kFailed, ToastKind::error, kMessageTime);
        return false;
    }
    if (shown && shown->isVisible())
        showSnackBar(shown, ParkCartDialog::kParkedQuickly, ToastKind::success, kMessageTime);
    return true;
}

} // namespace norvale
