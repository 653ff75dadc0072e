/*
 * Draws the detail page of one product and keeps it in step with the shop and employee state. A
 * state change runs rebuild, which drops the old page and puts up a loading, error, no-shop or
 * full page. The full page is a fixed bar above a scrolling body; batches and variants are read by
 * detached coroutines that fill their sections later. m_pending counts those reads, and settled is
 * emitted when none is left. The bar's buttons lead to other pages through openPage, while goBack
 * closes whatever holds the screen.
 */
#include "features/products/presentation/product_detail_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/routing/navigator.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/presentation/serial_intake_button.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/presentation/widgets/tavo_section_header.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/side_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

using Tone = ProductDetailRules::Tone;

// Maps the tone chosen by ProductDetailRules to a base colour; the cards and batch rows derive
// their paler fills and borders from it.
QColor toneColour(Tone tone)
{
    switch (tone) {
    case Tone::blue: return QColor(0xFF1565C0u);
    case Tone::green: return QColor(0xFF2E7D32u);
    case Tone::pink: return QColor(0xFFC2185Bu);
    case Tone::orange: return QColor(0xFFE65100u);
    case Tone::red: return QColor(0xFFC62828u);
    case Tone::grey: return QColor(0xFF616161u);
    }
    // Reached only by a value outside the enum. The switch has no default on purpose of coverage:
    // a compiler that warns about unhandled enumerators will point at a newly added tone.
    return QColor(0xFF1565C0u);
}

QLabel *centred(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Makes the white rounded frame the sections sit in. The style is bound to the object name because
// QLabel is itself a QFrame: a plain QFrame rule would draw the border round each label inside as
// well. The name must therefore be usable as a style sheet id.
QFrame *card(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"QFrame#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"_s.arg(name));
    return frame;
}

} // namespace

// The product is held by value, so rebuild redraws this same product with new rights or shop
// settings and does not read it again. Both state sources are optional; without one, its changes
// simply trigger nothing. The stack has to exist before rebuild, which adds the first page to it.
ProductDetailScreen::ProductDetailScreen(ProductDetailServices services, Product product, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_product(std::move(product))
{
    setObjectName(u"ProductDetailScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    m_stack = new QStackedLayout(this);
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &ProductDetailScreen::rebuild);
    if (m_services.employee)
        connect(m_services.employee, &CurrentEmployeeSource::employeeStateChanged, this, &ProductDetailScreen::rebuild);
    rebuild();
}

// Running reads hold only a weak pointer to m_alive. It expires when the member is released after
// this body, and that expiry is what the coroutines test before they touch the screen.
ProductDetailScreen::~ProductDetailScreen()
{
    *m_alive = false;
}

// Worked out afresh on each call and not stored, so a click handler sees the rights of that moment
// and not those the page was built with.
CatalogueAccess ProductDetailScreen::access() const
{
    return CatalogueAccess::current(m_services.employee, m_services.account, m_services.shop);
}

// Gives an empty string while the shop is loading or absent.
QString ProductDetailScreen::shopId() const
{
    const ShopState state = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    return state.shop ? state.shop->id : QString();
}

// Replaces the whole page instead of updating parts of it. m_pending is deliberately left alone:
// reads begun for the old page still end in finishRead and take their own count back.
void ProductDetailScreen::rebuild()
{
    if (m_page) {
        m_stack->removeWidget(m_page);
        // The old page is deleted from the event loop, not at once, so a signal handler of one of
        // its widgets can still return to it.
        m_page->deleteLater();
    }
    // The section pointers lead into the old page, so they are cleared first. On the loading,
    // error and no-shop pages they stay null, which statCardKeys relies on.
    m_batches = m_variants = m_purchase = m_stats = m_body = m_header = nullptr;
    m_serial = nullptr;
    // With no shop source the state counts as loading, so the screen stays on the spinner.
    const ShopState state = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    QWidget *page = nullptr;
    if (state.status == LoadStatus::loading) {
        page = new UnifiedLoading(this);
    } else if (state.status == LoadStatus::failed) {
        page = centred(u"صار خطأ — حاول مرة ثانية"_s, this);
    } else if (!state.shop) {
        page = centred(u"لم يتم العثور على بيانات المتجر."_s, this);
    } else {
        page = _buildProductDetailScreen(state.shop->id);
    }
    m_page = page;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // With reads under way, the last finishRead emits the signal instead.
    if (m_pending == 0)
        Q_EMIT settled();
}

// Builds the full page from top to bottom. The order of the addWidget calls is the order on
// screen, and sections that do not apply are left out rather than shown empty.
QWidget *ProductDetailScreen::_buildProductDetailScreen(const QString &shopId)
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The pinned bar: back and the actions stay while the body (with the tall header) scrolls.
    auto *bar = new QFrame(page);
    bar->setObjectName(u"detailBar"_s);
    bar->setStyleSheet(u"QFrame#detailBar { background: #1565C0; }"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 8, 6);
    // The slot is a member function pointer, so the screen is passed along as the receiver. The
    // tooltip doubles as the button's identity: actionButton finds a button by this text.
    const auto tool = [bar](const QString &icon, const QString &tip, auto slot, ProductDetailScreen *self) {
        auto *b = new QToolButton(bar);
        b->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setIconSize(QSize(22, 22));
        QObject::connect(b, &QToolButton::clicked, self, slot);
        return b;
    };
    barRow->addWidget(tool(u"arrow_forward"_s, u"رجوع"_s, &ProductDetailScreen::goBack, this));
    auto *title = new QLabel(m_product.name, bar);
    title->setStyleSheet(u"color: white; font-weight: bold;"_s);
    barRow->addWidget(title, 1);
    // Without a barcode there is nothing to print, so the button is not built; printBarcode makes
    // the same check again.
    if (m_product.barcode && !m_product.barcode->isEmpty())
        barRow->addWidget(tool(u"print"_s, u"طباعة الباركود"_s, &ProductDetailScreen::printBarcode, this));
    barRow->addWidget(tool(u"compare_arrows"_s, u"مقارنة الموردين"_s, &ProductDetailScreen::compareSuppliers, this));
    if (access().changesCatalogue())
        barRow->addWidget(tool(u"edit"_s, u"تعديل المنتج"_s, &ProductDetailScreen::editProduct, this));
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Set before any section is built, because the builders below use m_body as the parent of
    // their widgets.
    m_body = new QWidget(scroll);
    m_body->setObjectName(u"detailBody"_s);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(12, 0, 12, 16);
    body->setSpacing(12);
    m_header = buildHeader();
    body->addWidget(m_header);
    m_stats = _buildPremiumStatsSection();
    body->addWidget(m_stats);
    body->addWidget(_buildDetailedInfoSection());
    const ShopState state = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    // A shop without this key counts as having expiry tracking off, and then the batches are not
    // read at all.
    if (state.shop && state.shop->shopFeatures.value(u"expiryTracking"_s).toBool()) {
        m_batches = _buildBatchesSection(shopId);
        body->addWidget(m_batches);
    }
    m_serial = new SerialIntakeButton(m_services.shop, m_product, m_services.serials, m_body);
    body->addWidget(m_serial);
    if (m_product.hasVariants) {
        // May return null when the product has no id or there is no variant controller, hence the
        // check before it is added.
        m_variants = _buildVariantsSection(shopId);
        if (m_variants)
            body->addWidget(m_variants);
    }
    m_purchase = _buildPurchaseHistorySection();
    body->addWidget(m_purchase);
    body->addStretch();
    scroll->setWidget(m_body);
    outer->addWidget(scroll, 1);
    return page;
}

QWidget *ProductDetailScreen::buildHeader()
{
    auto *header = new QFrame(m_body);
    header->setObjectName(u"detailHeader"_s);
    header->setMinimumHeight(180);
    header->setStyleSheet(u"QFrame#detailHeader { border-bottom-left-radius: 16px; border-bottom-right-radius: 16px;"
                          " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1E88E5, stop:1 #0D47A1); }"_s);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(16, 16, 16, 16);
    // Needs both an image address and at least one service able to supply the picture; otherwise
    // the white box icon stands in.
    const bool drawn = !m_product.imageUrls.isEmpty() && (m_services.pictures.images || m_services.pictures.networkImages);
    if (drawn)
        column->addWidget(new ProductImageWidget(m_services.pictures, m_product.imageUrls.first(), 120, header), 0,
                          Qt::AlignCenter);
    else
        column->addWidget(MaterialIcons::label(u"inventory_2"_s, Qt::white, 72, header), 0, Qt::AlignCenter);
    column->addStretch();
    auto *name = new QLabel(m_product.name, header);
    name->setObjectName(u"detailName"_s);
    name->setWordWrap(true);
    name->setStyleSheet(u"color: white; font-size: 20pt; font-weight: bold;"_s);
    column->addWidget(name);
    if (m_product.category && !m_product.category->isEmpty()) {
        auto *chip = new QLabel(*m_product.category, header);
        chip->setObjectName(u"detailCategory"_s);
        chip->setStyleSheet(u"background: #2E7D32; color: white; border-radius: 10px; padding: 2px 10px;"_s);
        column->addWidget(chip, 0, Qt::AlignLeading);
    }
    return header;
}

QWidget *ProductDetailScreen::_buildPremiumStatsSection()
{
    auto *row = new QWidget(m_body);
    row->setObjectName(u"detailStats"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Which figures appear, and in what order, is settled by keyFigures from the product and the
    // current rights. The equal stretch gives each card the same share of the width.
    for (const ProductDetailRules::StatCard &c : ProductDetailRules::keyFigures(m_product, access()))
        layout->addWidget(_buildPremiumStatCard(c), 1);
    return row;
}

QWidget *ProductDetailScreen::_buildPremiumStatCard(const ProductDetailRules::StatCard &c)
{
    const QColor colour = toneColour(c.tone);
    // m_stats is still null while the row is being filled, since rebuild cleared it and it is
    // assigned only on return. The frame starts without a parent and is adopted by the row when
    // its layout takes it.
    auto *frame = new QFrame(m_stats);
    frame->setObjectName(u"stat_"_s + c.key);
    frame->setProperty("statKey", c.key);
    // In Qt, lighter raises the HSV value and takes any excess off the saturation, so strong tones
    // turn pale. For the blue tone, a value of 192 times 1.85 is 355, about 100 over the limit of
    // 255, and the saturation drops from about 227 to 127.
    frame->setStyleSheet(u"QFrame#stat_%1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 white);"
                         " border: 1px solid %3; border-radius: 12px; }"_s
                             .arg(c.key, colour.lighter(185).name(), colour.lighter(150).name()));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 10);
    const QString icons[] = {u"sell"_s, u"inventory"_s, u"shopping_cart"_s, u"trending_up"_s};
    // The index follows the order of the icons array. A key other than price, stock or cost falls
    // through to 3, the trend icon.
    const int index = c.key == u"price"_s ? 0 : c.key == u"stock"_s ? 1 : c.key == u"cost"_s ? 2 : 3;
    column->addWidget(MaterialIcons::label(icons[index], colour, 22, frame));
    auto *label = new QLabel(c.label, frame);
    label->setStyleSheet(u"color: #616161;"_s);
    auto *value = new QLabel(c.value, frame);
    value->setObjectName(u"statValue"_s);
    value->setStyleSheet(u"color: %1; font-size: 15pt; font-weight: bold;"_s.arg(colour.name()));
    auto *foot = new QLabel(c.footnote, frame);
    foot->setObjectName(u"statFootnote"_s);
    foot->setStyleSheet(u"color: #616161;"_s);
    column->addWidget(label);
    column->addWidget(value);
    column->addWidget(foot);
    return frame;
}

QStringList ProductDetailScreen::statCardKeys() const
{
    QStringList keys;
    if (!m_stats)
        return keys;
    // Only direct children are asked: the labels inside a card are QFrames too and would each add
    // an empty key. The keys come in the order the cards were added.
    for (QFrame *f : m_stats->findChildren<QFrame *>(Qt::FindDirectChildrenOnly))
        keys.append(f->property("statKey").toString());
    return keys;
}

QString ProductDetailScreen::_formatDate(const Timestamp &time)
{
    return ProductDetailRules::formatDate(time);
}

// Adds one label and value pair to a section. The line is made without a parent and is adopted by
// the widget that owns the layout, so rows must already be installed on a widget.
void ProductDetailScreen::_buildDetailAdaptiveRow(QVBoxLayout *rows, const QString &label, const QString &value)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    auto *l = new QLabel(label, line);
    l->setStyleSheet(u"color: #616161;"_s);
    auto *v = new QLabel(value, line);
    v->setObjectName(u"detailValue"_s);
    v->setWordWrap(true);
    // Caps the value at two lines of text plus 4 pixels; with a line spacing of 20 that is 44.
    // Longer text wraps but is cut off below that height.
    v->setMaximumHeight(v->fontMetrics().lineSpacing() * 2 + 4);
    v->setStyleSheet(u"color: #212121; font-weight: bold;"_s);
    row->addWidget(l, 2);
    row->addWidget(v, 3);
    rows->addWidget(line);
}

QWidget *ProductDetailScreen::_buildDetailedInfoSection()
{
    auto *frame = card(m_body, u"detailInfo"_s);
    auto *rows = new QVBoxLayout(frame);
    rows->addWidget(new TavoSectionHeader(u"تفاصيل المنتج"_s, u"info"_s, QColor(0xFF1565C0u), nullptr, frame));
    const Product &p = m_product;
    _buildDetailAdaptiveRow(rows, u"🏷️ اسم المنتج"_s, p.name);
    // The optional rows from here to the location test only that a value is present, so an empty
    // text still gets its row. The part number further down must also be non-empty.
    if (p.category)
        _buildDetailAdaptiveRow(rows, u"📂 الفئة"_s, *p.category);
    if (p.brand)
        _buildDetailAdaptiveRow(rows, u"🏭 العلامة التجارية"_s, *p.brand);
    if (p.barcode)
        _buildDetailAdaptiveRow(rows, u"🔢 الباركود"_s, *p.barcode);
    if (p.unit)
        _buildDetailAdaptiveRow(rows, u"📏 الوحدة"_s, *p.unit);
    if (p.location)
        _buildDetailAdaptiveRow(rows, u"📍 الموقع"_s, *p.location);
    // The auto-parts rows, only while the shop has that catalogue on.
    auto *parts = new QWidget(frame);
    auto *partRows = new QVBoxLayout(parts);
    partRows->setContentsMargins(0, 0, 0, 0);
    // Counts the rows really added, so that the feature gate is built only around a block with
    // something in it.
    int partCount = 0;
    if (p.partNumber && !p.partNumber->isEmpty()) {
        _buildDetailAdaptiveRow(partRows, u"🔧 رقم القطعة"_s, *p.partNumber);
        ++partCount;
    }
    if (!p.alternateNumbers.isEmpty()) {
        _buildDetailAdaptiveRow(partRows, u"🔁 أرقام بديلة"_s, p.alternateNumbers.join(u"، "_s));
        ++partCount;
    }
    if (!p.fitment.isEmpty()) {
        _buildDetailAdaptiveRow(partRows, u"🚗 التوافق"_s, p.fitment.join(u"، "_s));
        ++partCount;
    }
    // The gate ties the filled block to the shop's auto-parts feature. An empty block is deleted
    // because it is already a child of the card but in no layout, and would otherwise linger there
    // unplaced.
    if (partCount > 0)
        rows->addWidget(new FeatureGate(m_services.shop, AppFeature::autoPartsCatalog, parts, nullptr, false, frame));
    else
        delete parts;
    // A missing cost counts as 0, so a user with cost access then reads zero dinars instead of
    // finding no row.
    const qint64 cost = ProductDetailRules::wholeDinars(p.costPriceInPrimaryCurrency.value_or(0));
    if (access().seesCostFigures())
        _buildDetailAdaptiveRow(rows, u"💰 تكلفة الشراء"_s, QString::number(cost) + u" دينار"_s);
    _buildDetailAdaptiveRow(rows, u"💵 سعر البيع"_s,
                            QString::number(ProductDetailRules::wholeDinars(p.retailPriceIqd())) + u" دينار"_s);
    if (p.lowStockThreshold)
        _buildDetailAdaptiveRow(rows, u"⚠️ حد التنبيه"_s, QString::number(*p.lowStockThreshold) + u" قطعة"_s);
    _buildDetailAdaptiveRow(rows, u"📅 تاريخ الإنشاء"_s, _formatDate(p.createdAt));
    _buildDetailAdaptiveRow(rows, u"🔄 آخر تحديث"_s, _formatDate(p.updatedAt));
    return frame;
}

// Returns the card at once with a spinner in it; the coroutine swaps the spinner for the batch
// rows when the read is done.
QWidget *ProductDetailScreen::_buildBatchesSection(const QString &shop)
{
    auto *frame = card(m_body, u"detailBatches"_s);
    auto *sectionRows = new QVBoxLayout(frame);
    sectionRows->addWidget(new TavoSectionHeader(u"الدفعات وتواريخ الصلاحية"_s, u"event"_s, QColor(0xFFE65100u), nullptr, frame));
    auto *loading = new UnifiedLoading(frame);
    sectionRows->addWidget(loading);
    // Without a repository there is nothing to wait for: the empty text is shown immediately and
    // m_pending is not raised.
    if (!m_services.costLayers) {
        delete loading;
        sectionRows->addWidget(new QLabel(u"ما في دفعات بمخزون متبقّي"_s, frame));
        return frame;
    }
    // Must come before the start. A read that completes without suspending would reach finishRead
    // while the count is still 0, which does nothing; raising it afterwards would leave it at 1
    // and hold back settled.
    ++m_pending;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's own frame, while captures would die with the temporary lambda at the first
    // suspension. The shared pointer also keeps the repository alive during the read.
    startDetached(
        [](ProductDetailScreen *self, std::weak_ptr<bool> alive, QPointer<QFrame> target, QPointer<UnifiedLoading> spinner,
           std::shared_ptr<CostLayerRepository> repository, QString shopId, QString productId) -> QCoro::Task<void> {
            const QList<CostLayer> layers = co_await repository->getCostLayersForProduct(shopId, productId);
            // The screen may have been destroyed during the wait, so self must not be touched
            // before this test, not even for finishRead.
            if (alive.expired())
                co_return;
            // Null pointers here mean that a rebuild has removed the card in the meantime. Drawing
            // is then skipped, but finishRead below still runs, so that the count comes out right.
            if (target && spinner) {
                auto *rows = static_cast<QVBoxLayout *>(target->layout());
                delete spinner;
                // The time is taken once for the whole section.
                const Timestamp now = self->m_services.clock ? self->m_services.clock->now() : Clock::system().now();
                const QList<ProductDetailRules::BatchRow> list = ProductDetailRules::batchRows(layers, now);
                if (list.isEmpty()) {
                    auto *none = new QLabel(u"ما في دفعات بمخزون متبقّي"_s, target);
                    none->setObjectName(u"noBatches"_s);
                    none->setStyleSheet(u"color: #616161;"_s);
                    rows->addWidget(none);
                }
                for (const ProductDetailRules::BatchRow &row : list) {
                    const QColor colour = toneColour(row.tone);
                    auto *line = new QFrame(target);
                    line->setObjectName(u"batchRow"_s);
                    line->setProperty("tone", static_cast<int>(row.tone));
                    // The thick coloured stripe is on the right, where a line begins in this
                    // right-to-left layout. Style sheet borders name fixed sides and are not
                    // mirrored.
                    line->setStyleSheet(u"QFrame#batchRow { background: %1; border: 1px solid %2; border-right: 4px solid %3;"
                                        " border-radius: 8px; }"_s
                                            .arg(colour.lighter(190).name(), colour.lighter(150).name(), colour.name()));
                    auto *h = new QHBoxLayout(line);
                    auto *texts = new QVBoxLayout;
                    auto *expiry = new QLabel(row.expiryText, line);
                    expiry->setObjectName(u"batchExpiry"_s);
                    expiry->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour.darker(110).name()));
                    texts->addWidget(expiry);
                    if (!row.batchText.isEmpty()) {
                        auto *batch = new QLabel(row.batchText, line);
                        batch->setStyleSheet(u"color: #616161;"_s);
                        texts->addWidget(batch);
                    }
                    h->addLayout(texts, 1);
                    auto *left = new QLabel(row.remainingText, line);
                    left->setObjectName(u"batchRemaining"_s);
                    left->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour.darker(110).name()));
                    h->addWidget(left);
                    rows->addWidget(line);
                }
            }
            self->finishRead();
        }(this, m_alive, QPointer<QFrame>(frame), QPointer<UnifiedLoading>(loading), m_services.costLayers, shop, m_product.id.value_or(QString())),
        u"detail batches"_s);
    return frame;
}

// Makes a cell without a parent; the grid's widget adopts it when the cell is added. Header cells
// are bold and one point larger.
QLabel *ProductDetailScreen::_buildTableCell(const QString &text, bool isHeader, const QColor &color)
{
    auto *cell = new QLabel(text);
    cell->setAlignment(Qt::AlignCenter);
    QFont f = cell->font();
    if (isHeader) {
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() + 1);
    }
    cell->setFont(f);
    // Plain declarations with a closing semicolon and no selector, because the callers append a
    // background declaration to this text. An invalid colour, meaning none was given, becomes dark
    // grey.
    cell->setStyleSheet(u"color: %1; padding: 6px;"_s.arg(color.isValid() ? color.name() : u"#424242"_s));
    return cell;
}

QWidget *ProductDetailScreen::_buildVariantsSection(const QString &shop)
{
    // The id is dereferenced when the read is started below, so a product without one has to be
    // turned away here.
    if (!m_product.id || !m_services.variants)
        return nullptr;
    auto *holder = new QWidget(m_body);
    holder->setObjectName(u"detailVariants"_s);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto *loading = new UnifiedLoading(holder);
    column->addWidget(loading);
    // Raised before the start for the same reason as in the batches section, and taken back by
    // finishRead.
    ++m_pending;
    startDetached(
        [](ProductDetailScreen *self, std::weak_ptr<bool> alive, QPointer<QWidget> target,
           std::shared_ptr<ProductVariantController> controller, QString shopId, QString productId) -> QCoro::Task<void> {
            const QList<ProductVariant> variants = co_await controller->storedVariants(productId, shopId);
            if (alive.expired())
                co_return;
            // The holder is gone if a rebuild replaced the page during the read; the count is
            // still taken back below.
            if (target) {
                qDeleteAll(target->findChildren<UnifiedLoading *>(Qt::FindDirectChildrenOnly));
                // The holder stays in the page and m_variants keeps pointing to it; once hidden it
                // takes no room in the layout.
                if (variants.isEmpty()) {
                    // No variant: no section at all.
                    target->hide();
                } else {
                    auto *frame = card(target, u"variantsCard"_s);
                    auto *rows = new QVBoxLayout(frame);
                    auto *manage = new QPushButton(u"إدارة المتغيرات"_s, frame);
                    manage->setObjectName(u"manageVariants"_s);
                    QObject::connect(manage, &QPushButton::clicked, self, &ProductDetailScreen::openVariantManager);
                    rows->addWidget(new TavoSectionHeader(u"المتغيرات (المقاس/اللون)"_s, u"style"_s,
                                                          QColor(0xFF7B1FA2u), manage, frame));
                    auto *table = new QWidget(frame);
                    table->setObjectName(u"variantTable"_s);
                    auto *grid = new QGridLayout(table);
                    grid->setSpacing(0);
                    const QStringList heads{u"المقاس"_s, u"اللون"_s, u"السعر"_s, u"المخزون"_s};
                    for (int c = 0; c < 4; ++c) {
                        QLabel *cell = self->_buildTableCell(heads[c], true);
                        cell->setStyleSheet(cell->styleSheet() + u"background: #EEEEEE;"_s);
                        grid->addWidget(cell, 0, c);
                        grid->setColumnStretch(c, 1);
                    }
                    int total = 0;
                    // Variant r goes to grid row r + 1, as row 0 holds the headings. Its stock is
                    // added to the total for the footer on the way.
                    for (int r = 0; r < variants.size(); ++r) {
                        const ProductVariant &v = variants[r];
                        total += v.stock;
                        const QStringList texts{ProductDetailRules::sizeOf(v), ProductDetailRules::colourOf(v),
                                                QString::number(ProductDetailRules::wholeDinars(v.price())) + u" د.ع"_s,
                                                QString::number(v.stock)};
                        for (int c = 0; c < 4; ++c) {
                            QLabel *cell = self->_buildTableCell(texts[c]);
                            cell->setObjectName(u"variantCell_%1_%2"_s.arg(r).arg(c));
                            // Striping goes by the variant's index: the first variant, r = 0, is
                            // white, the second, r = 1, is grey, and so on.
                            cell->setStyleSheet(cell->styleSheet()
                                                + (r % 2 == 1 ? u"background: #F5F5F5;"_s : u"background: white;"_s));
                            grid->addWidget(cell, r + 1, c);
                        }
                    }
                    const QColor blue(0xFF1565C0u);
                    // The row after the last variant: three variants fill rows 1 to 3 and the
                    // footer goes to row 4.
                    const int footer = static_cast<int>(variants.size()) + 1;
                    // The middle columns have no text but still get cells, so the blue band runs
                    // across the full width of the table.
                    const QStringList foot{u"المخزون الكلي"_s, QString(), QString(), QString::number(total)};
                    for (int c = 0; c < 4; ++c) {
                        QLabel *cell = self->_buildTableCell(foot[c], true, blue);
                        cell->setObjectName(u"variantFooter_%1"_s.arg(c));
                        cell->setStyleSheet(cell->styleSheet() + u"background: #E3F2FD;"_s);
                        grid->addWidget(cell, footer, c);
                    }
                    rows->addWidget(table);
                    static_cast<QVBoxLayout *>(target->layout())->addWidget(frame);
                }
            }
            self->finishRead();
        }(this, m_alive, QPointer<QWidget>(holder), m_services.variants, shop, *m_product.id),
        u"detail variants"_s);
    return holder;
}

QWidget *ProductDetailScreen::_buildPurchaseHistorySection()
{
    auto *frame = card(m_body, u"detailPurchases"_s);
    auto *rows = new QVBoxLayout(frame);
    auto *toggle = new QCheckBox(frame);
    toggle->setObjectName(u"purchaseHistorySwitch"_s);
    toggle->setAccessibleName(u"سجل المشتريات"_s);
    // Set before toggled is connected, so restoring the state does not run the handler.
    toggle->setChecked(m_purchaseOpen);
    rows->addWidget(new TavoSectionHeader(u"سجل المشتريات"_s, u"history"_s, QColor(0xFF00695Cu), toggle, frame));
    auto *line = new QLabel(ProductDetailRules::purchaseLine(m_product, access()), frame);
    line->setObjectName(u"purchaseLine"_s);
    line->setWordWrap(true);
    line->setStyleSheet(u"color: #616161;"_s);
    line->setVisible(m_purchaseOpen);
    rows->addWidget(line);
    connect(toggle, &QCheckBox::toggled, this, [this, line](bool on) {
        // Kept on the screen and not in the page, so an opened history stays open when rebuild
        // makes a new card.
        m_purchaseOpen = on;
        line->setVisible(on);
    });
    return frame;
}

// Ends one read. With batches and variants both running, the count goes from 2 to 1 to 0 and
// settled is emitted once, at 0. If a rebuild starts new reads while old ones are still running,
// the signal waits for all of them. The test for a positive count keeps it from going below zero.
void ProductDetailScreen::finishRead()
{
    if (m_pending > 0 && --m_pending == 0)
        Q_EMIT settled();
}

// Finds the first tool button on the current page with exactly this tooltip. Null means that there
// is none, for example the edit button when the user may not change the catalogue.
QToolButton *ProductDetailScreen::actionButton(const QString &tooltip) const
{
    if (!m_page)
        return nullptr;
    for (QToolButton *b : m_page->findChildren<QToolButton *>())
        if (b->toolTip() == tooltip)
            return b;
    return nullptr;
}

// Walks up from the parent and closes only the nearest holder, so a dialog inside a side panel
// closes before the panel does.
void ProductDetailScreen::goBack()
{
    // Whatever holds the page closes: the list's side panel, its sheet, a dialog, or the page
    // pushed on the navigator.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *panel = qobject_cast<SidePanel *>(w)) {
            panel->closePanel();
            return;
        }
        if (auto *sheet = qobject_cast<FormBottomSheet *>(w)) {
            sheet->close();
            return;
        }
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
            return;
        }
    }
    // Pops only when this screen is the navigator's top page; otherwise another page would be
    // removed in its place. If nothing holds the screen, it closes itself.
    if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this) {
        navigator->pop();
        return;
    }
    close();
}

// Shows a page made by one of the service factories; a null page is ignored. It is pushed on a
// navigator if one can be found and otherwise opens as a window of its own.
void ProductDetailScreen::openPage(QWidget *page)
{
    if (!page)
        return;
    // A panel or sheet can lie outside the navigator, and then no enclosing one is found; the
    // search goes on among all descendants of the top-level window.
    Navigator *navigator = Navigator::enclosing(this);
    if (!navigator && window())
        navigator = window()->findChild<Navigator *>();
    if (navigator) {
        navigator->push(page);
        // The list's panel or sheet lies over the window: it closes so the new page shows.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *panel = qobject_cast<SidePanel *>(w)) {
                panel->closePanel();
                break;
            }
            if (auto *sheet = qobject_cast<FormBottomSheet *>(w)) {
                sheet->close();
                break;
            }
        }
        return;
    }
    // With no navigator to hold the page, it frees itself when closed. setParent hides a widget,
    // so show has to come last.
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

// The product is handed to the printing controller before the page is created, so it is already
// there when the page opens. The two services are independent: with no page factory, the product
// is still added.
void ProductDetailScreen::printBarcode()
{
    if (!m_product.barcode || m_product.barcode->isEmpty())
        return;
    if (m_services.printing)
        m_services.printing->addProduct(m_product, 1);
    if (m_services.barcodePrintingPage)
        openPage(m_services.barcodePrintingPage(nullptr));
}

void ProductDetailScreen::compareSuppliers()
{
    if (m_services.supplierComparisonPage)
        openPage(m_services.supplierComparisonPage(m_product, nullptr));
}

// The button reflects the rights at the time the page was built. They are read again here, so a
// right withdrawn since then stops the edit.
void ProductDetailScreen::editProduct()
{
    if (!access().changesCatalogue() || !m_services.editPage)
        return;
    openPage(m_services.editPage(m_product, nullptr));
}

// Takes the shop id at the moment of the click. A product without an id has no variants to manage,
// so nothing opens.
void ProductDetailScreen::openVariantManager()
{
    if (m_services.variantManagerPage && m_product.id)
        openPage(m_services.variantManagerPage(m_product, shopId(), nullptr));
}

} // namespace norvale
