#include "features/inventory/presentation/serial_intake_button.h"

#include "core/base/async.h"
#include "features/inventory/data/serial_number_repository.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_dialog.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSerialIntake, "norvale.inventory.serial_intake")

namespace norvale {

SerialIntakeButton::SerialIntakeButton(CurrentShopSource *shop, Product product,
                                       std::shared_ptr<SerialNumberRepository> serials, QWidget *parent)
    : QWidget(parent), m_shop(shop), m_product(std::move(product)), m_serials(std::move(serials))
{
    setObjectName(u"SerialIntakeButton"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(MaterialIcons::icon(u"qr_code_scanner"_s, Qt::white, 18), kLabel, this);
    m_button->setObjectName(u"serialIntakeButton"_s);
    m_button->setProperty("kitRole", u"primary"_s);
    m_button->setMinimumHeight(44);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &SerialIntakeButton::openIntake);
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &SerialIntakeButton::refresh);
    refresh();
}

void SerialIntakeButton::refresh()
{
    const ShopState state = m_shop ? m_shop->shopState() : ShopState::loading();
    const bool on = state.shop && state.shop->shopFeatures.value(u"batchAndSerialTracking"_s).toBool()
                    && m_product.trackSerial;
    // Off, the button takes no room at all.
    setVisible(on);
    setEnabled(on);
}

QStringList SerialIntakeButton::numbersOf(const QString &text)
{
    QStringList numbers;
    for (const QString &line : text.split(u'\n')) {
        const QString number = line.trimmed();
        if (!number.isEmpty() && !numbers.contains(number))
            numbers.append(number);
    }
    return numbers;
}

void SerialIntakeButton::openIntake()
{
    if (!m_product.id || m_product.id->isEmpty() || !isEnabled())
        return;
    auto *dialog = new KitDialog(u"إضافة أرقام تسلسلية"_s, this);
    dialog->setObjectName(u"serialIntakeDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    auto *hint = new QLabel(u"اكتب رقماً تسلسلياً واحداً في كل سطر — "_s + m_product.name, dialog);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_numbers = new QPlainTextEdit(dialog);
    m_numbers->setObjectName(u"serialNumbersField"_s);
    m_numbers->setMinimumSize(360, 180);
    layout->addWidget(m_numbers);
    auto *actions = new QHBoxLayout;
    auto *cancel = new QPushButton(u"ارجع"_s, dialog);
    m_save = new QPushButton(u"إضافة للمخزون"_s, dialog);
    m_save->setObjectName(u"serialIntakeSave"_s);
    m_save->setProperty("kitRole", u"primary"_s);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(m_save);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SerialIntakeButton::save);
    m_dialog = dialog;
    dialog->open();
}

void SerialIntakeButton::save()
{
    // One save at a time: a second press while the first runs would add the numbers twice.
    if (m_saving || !m_dialog || !m_numbers || !m_serials)
        return;
    const QStringList numbers = numbersOf(m_numbers->toPlainText());
    if (numbers.isEmpty()) {
        showSnackBar(this, u"اكتب رقماً تسلسلياً واحداً على الأقل"_s, ToastKind::warning);
        return;
    }
    const ShopState state = m_shop ? m_shop->shopState() : ShopState::loading();
    if (!state.shop)
        return;
    const QString shop = state.shop->id;
    QList<SerialNumber> batch;
    for (const QString &number : numbers) {
        SerialNumber s;
        s.shopId = shop;
        s.productId = *m_product.id;
        s.serialNumber = number;
        s.status = SerialStatus::inStock;
        s.warrantyMonths = m_product.defaultWarrantyMonths;
        batch.append(s);
    }
    m_saving = true;
    m_save->setEnabled(false);
    startDetached(
        [](QPointer<SerialIntakeButton> self, std::shared_ptr<SerialNumberRepository> repository,
           QList<SerialNumber> serials, QString shopId) -> QCoro::Task<void> {
            QString failure;
            int added = 0;
            try {
                added = static_cast<int>((co_await repository->addSerialNumbersBatch(serials, shopId)).size());
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
                qCWarning(lcSerialIntake) << "serials not added:" << failure;
            }
            if (!self)
                co_return;
            self->m_saving = false;
            if (self->m_save)
                self->m_save->setEnabled(true);
            if (!failure.isEmpty()) {
                // The repository's refusal names the numbers already in stock; anything else is
                // the general failure.
                const bool named = failure.startsWith(SerialNumberRepository::kDuplicatesPrefix);
                showSnackBar(self, named ? failure : u"صار خطأ — حاول مرة ثانية"_s, ToastKind::error);
                co_return;
            }
            if (self->m_dialog)
                self->m_dialog->accept();
            if (added > 0)
                showSnackBar(self, u"أُضيفت %1 أرقام تسلسلية للمخزون"_s.arg(added), ToastKind::success);
            Q_EMIT self->serialsAdded(added);
        }(QPointer<SerialIntakeButton>(this), m_serials, batch, shop),
        u"serial intake"_s);
}

} // namespace norvale
