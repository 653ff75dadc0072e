#include "features/pos/presentation/serial_entry_dialog.h"

#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "features/inventory/data/serial_number_repository.h"

#include <QCoroSignal>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr int kSerialRole = Qt::UserRole + 1;  // the unit's position in m_listed

} // namespace

SerialEntryDialog::SerialEntryDialog(Services services, Product product, QString shopId, int quantity,
                                     std::optional<QString> variantId, QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog), m_services(std::move(services)),
      m_product(std::move(product)), m_shopId(std::move(shopId)), m_quantity(quantity), m_variantId(std::move(variantId)),
      m_status(new QLabel), m_scan(new QLineEdit), m_list(new QListWidget), m_counter(new QLabel),
      m_confirm(new QPushButton(u"تأكيد"_s)), m_cancel(new QPushButton(u"إلغاء"_s))
{
    setObjectName(u"serialEntryDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowTitle(u"الأرقام التسلسلية"_s);
    setMinimumSize(420, 420);
    setMaximumWidth(560);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    card->setProperty("kitRole", u"dialogCard"_s);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(22, 20, 22, 12);
    column->setSpacing(10);

    auto *title = new QLabel(u"الأرقام التسلسلية: "_s + m_product.name, card);
    title->setObjectName(u"serialEntryTitle"_s);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setProperty("kitRole", u"dialogTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto *hint = new QLabel(u"اختر %1 من الأرقام المتوفرة بالمخزون"_s.arg(m_quantity), card);
    hint->setTextFormat(Qt::PlainText);
    hint->setProperty("kitRole", u"dialogBody"_s);
    column->addWidget(hint);

    m_scan->setParent(card);
    m_scan->setObjectName(u"serialScanField"_s);
    m_scan->setPlaceholderText(u"امسح أو اكتب الرقم التسلسلي ثم Enter"_s);
    m_scan->setClearButtonEnabled(true);
    column->addWidget(m_scan);

    m_list->setParent(card);
    m_list->setObjectName(u"serialList"_s);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(m_list, 1);

    m_status->setParent(card);
    m_status->setObjectName(u"serialEntryStatus"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 6, 0, 2);
    actions->setSpacing(8);
    m_confirm->setParent(card);
    m_confirm->setObjectName(u"serialConfirmButton"_s);
    m_cancel->setParent(card);
    m_cancel->setObjectName(u"serialCancelButton"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    // Enter belongs to the scan field: a scanner ends every number with it.
    m_confirm->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    m_counter->setParent(card);
    m_counter->setObjectName(u"serialCounter"_s);
    actions->addWidget(m_confirm);
    actions->addWidget(m_cancel);
    actions->addStretch();
    actions->addWidget(m_counter);
    column->addLayout(actions);

    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (static_cast<int>(ticked().size()) != m_quantity)
            return;
        m_result = ticked();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_scan, &QLineEdit::returnPressed, this, &SerialEntryDialog::scanEntered);
    connect(m_list, &QListWidget::itemChanged, this, &SerialEntryDialog::onItemChanged);

    setStatus(kLoading, false);
    refreshCounter();
    startDetached(load(), u"serial entry"_s);
}

SerialEntryDialog::~SerialEntryDialog()
{
    *m_alive = false;
}

void SerialEntryDialog::setChosen(const QList<SerialNumber> &serials)
{
    m_chosenIds.clear();
    for (const SerialNumber &serial : serials) {
        if (serial.id)
            m_chosenIds.insert(*serial.id);
    }
    showSerials();
}

void SerialEntryDialog::setExcludedIds(QSet<QString> ids)
{
    m_excludedIds = std::move(ids);
    showSerials();
}

QList<SerialNumber> SerialEntryDialog::ticked() const
{
    QList<SerialNumber> serials;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        if (item->checkState() == Qt::Checked)
            serials.append(m_listed.at(item->data(kSerialRole).toInt()));
    }
    return serials;
}

QString SerialEntryDialog::statusText() const
{
    return m_status->text();
}

QCoro::Task<void> SerialEntryDialog::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_services.loadSerials) {
        m_loaded = QList<SerialNumber>();
        showSerials();
        co_return;
    }
    try {
        QList<SerialNumber> serials =
            co_await m_services.loadSerials(m_product.id.value_or(QString()), m_shopId, m_variantId);
        if (!*alive)
            co_return;
        m_loaded = std::move(serials);
        showSerials();
    } catch (const std::exception &error) {
        if (!*alive)
            co_return;
        m_body = Body::failed;
        setStatus(kLoadFailed + QString::fromUtf8(error.what()), true);
    }
}

void SerialEntryDialog::showSerials()
{
    if (!m_loaded)
        return;
    // What is ticked now survives a new list: a preset given after the units arrived adds to it.
    for (const SerialNumber &serial : ticked()) {
        if (serial.id)
            m_chosenIds.insert(*serial.id);
    }
    m_filling = true;
    m_list->clear();
    m_listed.clear();
    // In number order, so a cashier reading the box's label finds the unit at a glance.
    QList<SerialNumber> offered = *m_loaded;
    std::stable_sort(offered.begin(), offered.end(),
                     [](const SerialNumber &a, const SerialNumber &b) { return a.serialNumber < b.serialNumber; });
    int ticks = 0;
    for (const SerialNumber &serial : offered) {
        // Only units of this product (and variant) still in stock: the loader's answer is checked,
        // not trusted, since a unit sold a moment ago must not be offered.
        if (!serial.id || m_excludedIds.contains(*serial.id) || serial.status != SerialStatus::inStock
            || serial.productId != m_product.id.value_or(QString()) || (m_variantId && serial.variantId != m_variantId))
            continue;
        auto *item = new QListWidgetItem(serial.serialNumber, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(kSerialRole, static_cast<int>(m_listed.size()));
        const bool tick = m_chosenIds.contains(*serial.id) && ticks < m_quantity;
        item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
        ticks += tick ? 1 : 0;
        m_listed.append(serial);
    }
    m_filling = false;
    if (m_listed.isEmpty()) {
        m_body = Body::empty;
        setStatus(kNoneInStock, true);
    } else {
        m_body = Body::list;
        if (m_listed.size() < m_quantity)
            setStatus(u"المتوفر %1 فقط والمطلوب %2"_s.arg(m_listed.size()).arg(m_quantity), true);
        else
            setStatus(QString(), false);
    }
    refreshCounter();
}

void SerialEntryDialog::onItemChanged(QListWidgetItem *item)
{
    if (m_filling)
        return;
    if (item->checkState() == Qt::Checked && static_cast<int>(ticked().size()) > m_quantity) {
        m_filling = true;
        item->setCheckState(Qt::Unchecked);
        m_filling = false;
        setStatus(kEnoughChosen, true);
    }
    refreshCounter();
}

void SerialEntryDialog::scanEntered()
{
    const QString text = m_scan->text().trimmed();
    if (text.isEmpty())
        return;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (m_listed.at(item->data(kSerialRole).toInt()).serialNumber != text)
            continue;
        m_scan->clear();
        if (item->checkState() != Qt::Checked)
            item->setCheckState(Qt::Checked);
        m_list->scrollToItem(item);
        return;
    }
    setStatus(kNotAvailable + text, true);
    m_scan->selectAll();
}

void SerialEntryDialog::refreshCounter()
{
    const int count = static_cast<int>(ticked().size());
    m_counter->setText(u"المختار: %1 من %2"_s.arg(count).arg(m_quantity));
    m_confirm->setEnabled(count == m_quantity);
}

void SerialEntryDialog::setStatus(const QString &text, bool problem)
{
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
    m_status->setStyleSheet(problem ? u"color: #D32F2F;"_s : u"color: #757575;"_s);
}

QCoro::Task<std::optional<QList<SerialNumber>>> SerialEntryDialog::ask(QWidget *parent, Services services,
                                                                       SerialEntryRequest request)
{
    QPointer<SerialEntryDialog> dialog = new SerialEntryDialog(std::move(services), std::move(request.product),
                                                               request.shopId, request.quantity, request.variantId, parent);
    dialog->setExcludedIds(std::move(request.takenElsewhere));
    dialog->setChosen(request.chosen);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QList<SerialNumber>> result;
    if (dialog) {
        result = dialog->result();
        dialog->deleteLater();
    }
    co_return result;
}

QCoro::Task<bool> ensureSerialsForCart(QWidget *screen, ProviderContainer &ref)
{
    QPointer<QWidget> view(screen);
    const std::shared_ptr<SerialNumberRepository> repository = ref.read(serialNumberRepositoryProvider);
    SerialEntryDialog::Services services;
    services.loadSerials = [repository](QString productId, QString shopId, std::optional<QString> variantId) {
        return repository->getAvailableSerialNumbers(std::move(productId), std::move(shopId), std::move(variantId));
    };
    SerialGuardSteps steps;
    steps.canAsk = [view] { return !view.isNull() && view->isVisible(); };
    steps.enterSerials = [view, services](SerialEntryRequest request) {
        return SerialEntryDialog::ask(view.data(), services, std::move(request));
    };
    co_return co_await ensureSerialsForCart(ref, std::move(steps));
}

} // namespace norvale
