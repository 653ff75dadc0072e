#include "features/reports/presentation/stock_movement_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/unified_loading.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStockMovements, "norvale.reports.stock_movements")

namespace norvale {

namespace {

QString dayText(QDate day)
{
    return day.toString(u"yyyy/MM/dd"_s);
}

QString signedQuantity(int quantity)
{
    return quantity > 0 ? u"+"_s + QString::number(quantity) : QString::number(quantity);
}

} // namespace

QString StockMovementScreen::typeLabel(InventoryMovementType type)
{
    switch (type) {
    case InventoryMovementType::purchase:
        return u"شراء"_s;
    case InventoryMovementType::sale:
        return u"بيع"_s;
    case InventoryMovementType::adjustmentIn:
        return u"زيادة يدوية"_s;
    case InventoryMovementType::adjustmentOut:
        return u"تقليل يدوي"_s;
    case InventoryMovementType::initialStock:
        return u"مخزون أول"_s;
    case InventoryMovementType::recount:
        return u"إعادة جرد"_s;
    case InventoryMovementType::returnIn:
        return u"مرتجع"_s;
    }
    return u"حركة"_s;
}

StockMovementScreen::StockMovementScreen(ProviderContainer &container, QWidget *parent)
    : StockMovementScreen(
          [&container](QDateTime start, QDateTime end) -> QCoro::Task<QList<InventoryMovement>> {
              const std::optional<QString> shopId = currentShopId(container.read(currentShopSourceProvider).get());
              if (!shopId)
                  return [](std::optional<QString>) -> QCoro::Task<QList<InventoryMovement>> { co_return {}; }(shopId);
              return container.read(inventoryRepositoryProvider)->getInventoryMovements(*shopId, start, end);
          },
          [&container] {
              QHash<QString, QString> names;
              for (const Product &p : container.read(baseProductsProvider)->state().listOrEmpty())
                  names.insert(p.id.value_or(QString()), p.name);
              return names;
          },
          *container.read(clockProvider), parent)
{
}

StockMovementScreen::StockMovementScreen(Load load, Names names, const Clock &clock, QWidget *parent)
    : QWidget(parent), m_load(std::move(load)), m_names(std::move(names)), m_clock(clock)
{
    setObjectName(u"StockMovementScreen"_s);
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout();
    auto *title = new QLabel(kTitle, this);
    title->setStyleSheet(u"font-size: 20px; font-weight: bold;"_s);
    header->addWidget(title, 1);
    m_periodButton = new QPushButton(this);
    m_periodButton->setObjectName(u"periodButton"_s);
    connect(m_periodButton, &QPushButton::clicked, this, &StockMovementScreen::choosePeriod);
    header->addWidget(m_periodButton);
    layout->addLayout(header);
    m_totals = new QLabel(this);
    m_totals->setObjectName(u"movementTotals"_s);
    m_totals->setStyleSheet(u"font-weight: bold; color: #1B5E20;"_s);
    layout->addWidget(m_totals);

    auto *host = new QWidget(this);
    m_pages = new QStackedLayout(host);
    m_pages->addWidget(new UnifiedLoading(host));
    m_message = new QLabel(host);
    m_message->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_message);
    m_tabs = new QTabWidget(host);
    m_byMovement = new QListWidget(m_tabs);
    m_byProduct = new QListWidget(m_tabs);
    m_byType = new QListWidget(m_tabs);
    m_tabs->addTab(m_byMovement, u"حسب الحركة"_s);
    m_tabs->addTab(m_byProduct, u"حسب المنتج"_s);
    m_tabs->addTab(m_byType, u"حسب النوع"_s);
    m_pages->addWidget(m_tabs);
    layout->addWidget(host, 1);

    const QDate today = ShopDateUtils::todayInIraq(m_clock).date();
    setPeriod(today, today);
}

void StockMovementScreen::setPeriod(QDate first, QDate last)
{
    m_first = first;
    m_last = last < first ? first : last;
    m_periodButton->setText(m_first == m_last ? dayText(m_first) : dayText(m_first) + u" – "_s + dayText(m_last));
    reload();
}

void StockMovementScreen::choosePeriod()
{
    const QDate today = ShopDateUtils::todayInIraq(m_clock).date();
    auto *picker = new DateRangePickerDialog(today.addYears(-5), today, m_first, m_last, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this, [this, picker] { setPeriod(picker->startDate(), picker->endDate()); });
    picker->open();
}

void StockMovementScreen::reload()
{
    const quint64 generation = ++m_generation;
    m_content = Content::loading;
    m_pages->setCurrentIndex(0);
    QPointer<StockMovementScreen> self(this);
    const QDateTime start = ShopDateUtils::startOfDayIraq(m_first);
    const QDateTime end = ShopDateUtils::endOfDayIraq(m_last);
    startDetached(
        [](QPointer<StockMovementScreen> screen, Load load, QDateTime from, QDateTime to,
           quint64 asked) -> QCoro::Task<void> {
            std::optional<QList<InventoryMovement>> list;
            try {
                list = co_await load(from, to);
            } catch (const std::exception &e) {
                qCWarning(lcStockMovements) << "movements not read:" << e.what();
            }
            // Only the latest period's answer is shown.
            if (!screen || asked != screen->m_generation)
                co_return;
            if (!list) {
                screen->m_content = Content::failed;
                screen->m_message->setText(kFailed);
                screen->m_pages->setCurrentIndex(1);
                screen->m_totals->clear();
                Q_EMIT screen->loaded();
                co_return;
            }
            screen->show(*list);
        }(self, m_load, start, end, generation),
        u"stock movements"_s);
}

void StockMovementScreen::show(const QList<InventoryMovement> &movements)
{
    m_movements = movements;
    std::sort(m_movements.begin(), m_movements.end(), [](const InventoryMovement &a, const InventoryMovement &b) {
        return a.timestamp > b.timestamp;
    });
    m_in = 0;
    m_out = 0;
    const QHash<QString, QString> names = m_names ? m_names() : QHash<QString, QString>();
    QMap<QString, QPair<int, int>> byProduct;
    QMap<int, QPair<int, int>> byType;
    m_byMovement->clear();
    for (const InventoryMovement &m : std::as_const(m_movements)) {
        const int in = m.quantityChange > 0 ? m.quantityChange : 0;
        const int out = m.quantityChange < 0 ? -m.quantityChange : 0;
        m_in += in;
        m_out += out;
        const QString name = names.value(m.productId, m.productId);
        byProduct[name].first += in;
        byProduct[name].second += out;
        byType[int(m.type)].first += in;
        byType[int(m.type)].second += out;
        const QString when = ShopDateUtils::toIraqTime(m.timestampDate()).toString(u"yyyy/MM/dd HH:mm"_s);
        m_byMovement->addItem(name + u"   "_s + signedQuantity(m.quantityChange) + u"   "_s + typeLabel(m.type)
                              + u"\n"_s + when + (m.notes && !m.notes->isEmpty() ? u"   •   "_s + *m.notes : QString()));
    }
    m_byProduct->clear();
    for (auto it = byProduct.cbegin(); it != byProduct.cend(); ++it)
        m_byProduct->addItem(it.key() + u"   داخل: "_s + QString::number(it->first) + u"   خارج: "_s
                             + QString::number(it->second));
    m_byType->clear();
    for (auto it = byType.cbegin(); it != byType.cend(); ++it)
        m_byType->addItem(typeLabel(InventoryMovementType(it.key())) + u"   داخل: "_s + QString::number(it->first)
                          + u"   خارج: "_s + QString::number(it->second));
    m_totals->setText(u"الداخل: "_s + QString::number(m_in) + u" قطعة   •   الخارج: "_s + QString::number(m_out)
                      + u" قطعة"_s);
    if (m_movements.isEmpty()) {
        m_content = Content::empty;
        m_message->setText(kNothing);
        m_pages->setCurrentIndex(1);
    } else {
        m_content = Content::lists;
        m_pages->setCurrentIndex(2);
    }
    Q_EMIT loaded();
}

} // namespace norvale
