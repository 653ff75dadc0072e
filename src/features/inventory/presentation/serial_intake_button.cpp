/*
 * Offers the serial number intake for one product and hides itself when that does not apply. Each
 * shop state change runs refresh, which decides from the shop's features and the product whether
 * the button shows. A click opens the intake dialog, whose saved signal is turned into a success
 * message and serialsAdded.
 */
#include "features/inventory/presentation/serial_intake_button.h"

#include "features/inventory/application/serial_tracking_rules.h"
#include "features/inventory/presentation/serial_intake_dialog.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

SerialIntakeButton::SerialIntakeButton(CurrentShopSource *shop, Product product,
                                       std::shared_ptr<SerialNumberRepository> serials, QWidget *parent, Clock *clock)
    : QWidget(parent), m_shop(shop), m_product(std::move(product)), m_serials(std::move(serials)), m_clock(clock)
{
    setObjectName(u"SerialIntakeButton"_s);
    auto *layout = new QVBoxLayout(this);
    // The gap below the button belongs to it, so a hidden button leaves none.
    layout->setContentsMargins(0, 0, 0, 8);
    m_button = new QPushButton(MaterialIcons::icon(u"qr_code_scanner"_s, QColor(0x15, 0x65, 0xC0), 18), kLabel, this);
    m_button->setObjectName(u"serial_intake_button"_s);
    m_button->setProperty("kitRole", u"outlined"_s);
    m_button->setStyleSheet(u"QPushButton { border: 1px solid #1565C0; color: #1565C0; background: white; border-radius: 8px; "
                            "padding: 6px 12px; } QPushButton:hover { background: #E3F2FD; }"_s);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setMinimumHeight(40);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &SerialIntakeButton::_openIntake);
    // Without a shop there is no signal to follow, and refresh works from the loading state.
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &SerialIntakeButton::refresh);
    refresh();
}

void SerialIntakeButton::refresh()
{
    const ShopState state = m_shop ? m_shop->shopState() : ShopState::loading();
    const bool on = state.shop && serialTrackingEnabled(state.shop->shopFeatures) && m_product.trackSerial;
    // Off, the button takes no room at all.
    setVisible(on);
    setEnabled(on);
}

void SerialIntakeButton::_openIntake()
{
    // The method is public and can be called without a click, so it checks the enabled state
    // itself, along with the product id the records need.
    if (!m_product.id || m_product.id->isEmpty() || !isEnabled())
        return;
    // The product's own shop wins; the current shop fills in only when that is empty.
    QString shopId = m_product.shopId;
    if (shopId.isEmpty() && m_shop && m_shop->shopState().shop)
        shopId = m_shop->shopState().shop->id;
    // Over the window, not the button: the dialog takes none of the styles of the card it stands in.
    auto *dialog = new SerialIntakeDialog(*m_product.id, shopId, m_serials, m_clock, window());
    // Closing deletes the dialog, and the QPointer in m_dialog then turns null by itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SerialIntakeDialog::saved, this, [this](int count) {
        if (count > 0)
            showSnackBar(this, u"أُضيفت "_s + QString::number(count) + u" أرقام تسلسلية للمخزون"_s, ToastKind::success);
        Q_EMIT serialsAdded(count);
    });
    m_dialog = dialog;
    // open() returns at once, so the outcome arrives through the saved signal and not as a result
    // here.
    dialog->open();
}

} // namespace norvale
