/*
 * Runs the bulk entry screen: a table of product rows with a title bar and an action strip, shown
 * only once access is granted. refreshAccess() picks the loading, refused or content page and runs
 * again when the employee, shop or account changes. The content is built on first need, and a
 * change between narrow and wide replaces the bar and the strip while the table and its controller
 * stay. The work goes through functions held in UnifiedAddProductsServices; useEntryService()
 * fills in the check and the save, which share a cache of catalogue lookups. m_busy carries the
 * state of a running task over to rebuilt widgets.
 */
#include "features/products/presentation/unified_add_products_screen.h"

#include "core/base/async.h"
#include "core/presentation/placeholder_screen.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/brands/data/brand_repository.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/live_products_table_controller.h"
#include "features/products/application/product_entry_service.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/data/product_repository.h"
#include "features/products/presentation/widgets/entry_refused_page.h"
#include "features/products/presentation/widgets/live_products_table.h"
#include "features/products/presentation/widgets/simple_currency_selector.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Kept at global scope because the save code declares it there as well.
Q_LOGGING_CATEGORY(lcBulkEntry, "norvale.products.bulk")

namespace norvale {

namespace {

// These labels double as lookup keys: makeStripButton() puts the text into the object name, and
// stripButton() and setBusy() find the button by it. Two buttons in one strip must therefore not
// share a text.
const QString kCheck = u"تحقّق"_s;
const QString kSaveAll = u"حفظ الكل"_s;
const QString kAddRow = u"إضافة صف"_s;
const QString kBarcode = u"باركود"_s;
const QString kImport = u"الاستيراد"_s;
const QString kImportTip = u"استيراد"_s;
const QString kAdd = u"إضافة"_s;
const QString kSave = u"حفظ"_s;

QPushButton *makeStripButton(const QString &text, const QString &icon, const QString &style, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(u"bulkStrip_"_s + text);
    // The icon colour follows the style text: kGreen contains "color:white" and gets a white icon,
    // while kOutlined has only "background:white", which does not match, and gets the blue one.
    b->setIcon(MaterialIcons::icon(icon, style.contains(u"color:white"_s) ? QColor(Qt::white) : QColor(0xFF1976D2u), 18));
    b->setStyleSheet(style);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

const QString kOutlined =
    u"QPushButton{border:1px solid #90A4AE;border-radius:6px;padding:6px 12px;background:white;color:#1976D2;}"
    u"QPushButton:disabled{color:#9E9E9E;}"_s;
const QString kGreenOutlined =
    u"QPushButton{border:1px solid #43A047;border-radius:6px;padding:6px 12px;background:white;color:#2E7D32;}"_s;
const QString kGreen = u"QPushButton{border:none;border-radius:6px;padding:6px 14px;background:#2E7D32;color:white;}"
                       u"QPushButton:disabled{background:#A5D6A7;}"_s;
const QString kBadge = u"background:#E3F2FD;color:#1565C0;border-radius:12px;padding:4px 10px;font-weight:bold;"_s;

} // namespace

// Reads this->products, so that member must be set before this call; set later, the dry run would
// go uncached.
void UnifiedAddProductsServices::useEntryService(std::shared_ptr<ProductEntryService> entry,
                                                 std::shared_ptr<ProductRepository> repository,
                                                 std::shared_ptr<BrandRepository> brands)
{
    // The dry run looks up the table's own names and codes in one walk of the catalogue, never
    // indexing the whole shop. What it found is kept between runs while the catalogue stays as it
    // was, with the keys it asked for: a table checked again and again walks again only for keys
    // typed since. Any change of the catalogue, and every save, drops it.
    struct IndexCache {
        std::optional<ProductEntryService::_ExistingIndex> index;
        // Holds the keys that were looked up, found or not, so a name missing from the catalogue
        // is not searched for again on each run.
        QSet<QString> askedNames;
        QSet<QString> askedCodes;
        QString shopId;
        QMetaObject::Connection watch;
        // The catalogue can outlive this cache, so the connection is cut along with it.
        ~IndexCache() { QObject::disconnect(watch); }
        void reset()
        {
            index.reset();
            askedNames.clear();
            askedCodes.clear();
        }
    };
    // Shared by both functions below, so that a save can drop what the dry run has kept.
    auto cache = std::make_shared<IndexCache>();
    if (BaseProducts *catalogue = this->products)
        cache->watch = QObject::connect(catalogue, &BaseProducts::changed, catalogue,
                                        [weak = std::weak_ptr<IndexCache>(cache)] {
                                            // The weak pointer keeps the connection from owning
                                            // the cache; with a shared one the cache would live on
                                            // as long as the connection, and its destructor could
                                            // not cut it.
                                            if (auto c = weak.lock())
                                                c->reset();
                                        });
    // Without a catalogue object nobody announces changes, and a kept index could go stale
    // unnoticed. Each dry run then asks the repository anew.
    const bool cacheable = this->products != nullptr;
    // Coroutines of their own, holding what they use: a lambda's captures would not outlive the
    // lambda while the save waits.
    validateMany = [entry, repository, cache, cacheable](QList<ProductDraft> drafts, QString shopId) {
        return [](std::shared_ptr<ProductEntryService> service, std::shared_ptr<ProductRepository> store,
                  std::shared_ptr<IndexCache> kept, bool useCache, QList<ProductDraft> list,
                  QString shop) -> QCoro::Task<QList<ProductEntryResult>> {
            // The dry run reads the local catalogue only: it needs no wait.
            if (!useCache) {
                QList<ProductEntryResult> results = service->validateMany(list, *store, shop);
                co_return results;
            }
            // The index belongs to one shop. It starts empty after a reset or a change of shop,
            // and the asked keys are cleared with it, so the walk below covers the whole table.
            if (!kept->index || kept->shopId != shop) {
                kept->reset();
                kept->index.emplace();
                kept->shopId = shop;
            }
            QSet<QString> names;
            QSet<QString> codes;
            service->_keysOf(list, names, codes);
            // Only new keys are left: if an earlier run asked for A and B and the table now holds
            // B and C, the walk looks for C alone.
            names.subtract(kept->askedNames);
            codes.subtract(kept->askedCodes);
            if (!names.isEmpty() || !codes.isEmpty()) {
                const ProductEntryService::_ExistingIndex found = service->_loadExistingFor(shop, *store, names, codes);
                kept->index->addAll(found, ProductEntryService::_ExistingIndex::Keeps::oldest);
                // Marked as asked only after the walk has returned. If it throws, the same keys
                // are looked up again next time.
                kept->askedNames.unite(names);
                kept->askedCodes.unite(codes);
            }
            QList<ProductEntryResult> results = service->validateMany(list, *kept->index);
            co_return results;
        }(entry, repository, cache, cacheable, std::move(drafts), std::move(shopId));
    };
    addOrUpdateMany = [entry, repository, brands, cache](QList<ProductDraft> drafts, QString shopId) {
        return [](std::shared_ptr<ProductEntryService> service, std::shared_ptr<ProductRepository> store,
                  std::shared_ptr<BrandRepository> brandStore, std::shared_ptr<IndexCache> kept,
                  QList<ProductDraft> list, QString shop) -> QCoro::Task<QList<ProductEntryResult>> {
            // Dropped before the save, so that a save ending in an exception leaves no old index
            // behind, and again afterwards in case a dry run filled it during the wait.
            kept->reset();
            QList<ProductEntryResult> results =
                co_await service->addOrUpdateMany(*brandStore, std::move(list), *store, std::move(shop));
            kept->reset();
            co_return results;
        }(entry, repository, brands, cache, std::move(drafts), std::move(shopId));
    };
}

// Takes the services from the provider container. The pointers obtained with get() do not own
// their objects, so these must outlive the screen; the entry service, repositories and variant
// controller are held by shared pointers inside the functions.
UnifiedAddProductsServices UnifiedAddProductsServices::from(ProviderContainer &container)
{
    UnifiedAddProductsServices s;
    s.shop = container.read(currentShopSourceProvider).get();
    s.products = container.read(baseProductsProvider).get();
    s.clock = container.read(clockProvider).get();
    s.rate = InlineVariantEntry::rateReaderOf(container.read(posExchangeRateProvider));
    std::shared_ptr<ProductEntryService> entry = container.read(productEntryServiceProvider);
    std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
    std::shared_ptr<BrandRepository> brands = container.read(brandRepositoryProvider);
    std::shared_ptr<ProductVariantController> variants = container.read(productVariantControllerProvider);
    // Comes after s.products is set, because the cache subscribes to that catalogue.
    s.useEntryService(entry, products, brands);
    s.addVariant = [variants](QString productId, QString shopId, ProductVariant variant) {
        return variants->addVariant(std::move(productId), std::move(shopId), std::move(variant));
    };
    return s;
}

UnifiedAddProductsScreen::UnifiedAddProductsScreen(UnifiedAddProductsServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_controller(new LiveProductsTableController(this)),
      m_pages(new QStackedLayout(this))
{
    setObjectName(u"UnifiedAddProductsScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Replaces a missing clock with the system one, so the table is handed a valid pointer.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    m_loading = new UnifiedLoading(this);
    m_pages->addWidget(m_loading);
    connect(m_controller, &LiveProductsTableController::changed, this, &UnifiedAddProductsScreen::_onTableChanged);
    if (m_services.employee)
        connect(m_services.employee, &CurrentEmployeeSource::employeeStateChanged, this,
                &UnifiedAddProductsScreen::refreshAccess);
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &UnifiedAddProductsScreen::refreshAccess);
    if (m_services.account)
        connect(m_services.account, &SignedInAccountSource::accountChanged, this, &UnifiedAddProductsScreen::refreshAccess);
    // Shows the right page at once; the connections above report only later changes.
    refreshAccess();
}

UnifiedAddProductsScreen::~UnifiedAddProductsScreen()
{
    // The controller is a child and is destroyed by the base class, after this class's own members
    // are gone. A late changed signal must not reach _onTableChanged() then.
    disconnect(m_controller, nullptr, this, nullptr);
}

std::optional<QString> UnifiedAddProductsScreen::shopId() const
{
    // No source, no shop yet and a shop with an empty id all end as nullopt, on which both the
    // check and the save refuse to start.
    const ShopState s = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    if (s.shop && !s.shop->id.isEmpty())
        return s.shop->id;
    return std::nullopt;
}

// ---- access ----

void UnifiedAddProductsScreen::refreshAccess()
{
    const CatalogueAccess access = CatalogueAccess::current(m_services.employee, m_services.account, m_services.shop);
    m_decision = access.bulkEntry();
    switch (m_decision) {
    case AccessDecision::wait:
        m_pages->setCurrentWidget(m_loading);
        break;
    case AccessDecision::refuse:
        // Built once and then reused, however often the decision changes.
        if (!m_refused) {
            m_refused = buildRefusedPage();
            m_pages->addWidget(m_refused);
        }
        m_pages->setCurrentWidget(m_refused);
        break;
    case AccessDecision::allow:
        // Content that exists is only brought back to the front, so rows typed before access was
        // lost for a while are still there.
        if (!m_content)
            buildContent();
        m_pages->setCurrentWidget(m_content);
        break;
    }
}

QWidget *UnifiedAddProductsScreen::buildRefusedPage()
{
    return EntryRefusedPage::build(u"bulkRefused"_s, kRefusedTitle, u"library_add"_s, this);
}

void UnifiedAddProductsScreen::buildContent()
{
    m_content = new QWidget(this);
    m_content->setObjectName(u"bulkContent"_s);
    m_contentColumn = new QVBoxLayout(m_content);
    m_contentColumn->setContentsMargins(0, 0, 0, 0);
    m_contentColumn->setSpacing(0);
    // Must be known before the bar and the strip are built, as both choose their layout by it.
    m_narrow = UnifiedResponsive::isMobile(this);
    LiveProductsTable::Services table{m_services.products, m_services.clock, m_services.rate};
    m_table = new LiveProductsTable(m_controller, std::move(table), m_content);
    m_pages->addWidget(m_content);
    // Order matters: the bar goes in at position 0, the strip at 1, and the table's holder is
    // appended after them.
    rebuildBar();
    rebuildStrip();
    auto *holder = new QWidget(m_content);
    auto *margins = new QVBoxLayout(holder);
    const int m = m_narrow ? 4 : 12;
    margins->setContentsMargins(m, m, m, m);
    // Makes the holder the table's parent widget, which resizeEvent() relies on to reach the
    // margins.
    margins->addWidget(m_table);
    m_contentColumn->addWidget(holder, 1);
}

// ---- bar and strip ----

void UnifiedAddProductsScreen::rebuildBar()
{
    if (!m_content)
        return;
    QWidget *old = m_bar;
    TavoControlPanel::Settings s;
    s.title = m_narrow ? kNarrowTitle : kWideTitle;
    s.icon = u"library_add"_s;
    // Given m_currency, so that the choice survives a rebuild of the bar.
    m_currencySelector = new SimpleCurrencySelector(m_currency, [this](const QString &code) { setCurrency(code); },
                                                    !m_narrow);
    s.actions.append(m_currencySelector);
    auto *spinner = new LoadingSpinner;
    spinner->setFixedSize(20, 20);
    // A bar rebuilt during a running check or save shows the spinner straight away.
    spinner->setVisible(m_busy);
    m_spinner = spinner;
    s.actions.append(spinner);
    s.actions.append(TavoControlPanel::actionButton(u"qr_code_scanner"_s, kBarcode, [this] { openBarcodeEntry(); }));
    s.actions.append(TavoControlPanel::actionButton(u"upload_file"_s, kImportTip, [this] { openImport(); }));
    auto *bar = new TavoControlPanel(s, m_content);
    bar->setObjectName(u"bulkBar"_s);
    m_bar = bar;
    if (old) {
        m_contentColumn->replaceWidget(old, bar);
        // The old bar is deleted only later, from the event loop, since a rebuild can happen in
        // the middle of a resize event.
        old->deleteLater();
    } else {
        m_contentColumn->insertWidget(0, bar);
    }
}

void UnifiedAddProductsScreen::rebuildStrip()
{
    if (!m_content)
        return;
    QWidget *old = m_strip;
    QWidget *strip = m_narrow ? _buildMobileActionBar() : _buildDesktopActionBar();
    strip->setObjectName(u"bulkActionStrip"_s);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(u"#bulkActionStrip{background:#F5F5F5;border-bottom:1px solid #E0E0E0;}"_s);
    // Set before the old strip goes, so that stripButton() searches the new one.
    m_strip = strip;
    if (old) {
        m_contentColumn->replaceWidget(old, strip);
        old->deleteLater();
    } else {
        m_contentColumn->insertWidget(1, strip);
    }
}

QWidget *UnifiedAddProductsScreen::_buildDesktopActionBar()
{
    auto *scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row scrolls sideways when the buttons need more width than the window gives, instead of
    // squeezing them.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // The strip's own grey shows through the scrolling row.
    scroll->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget(scroll);
    row->setAutoFillBackground(false);
    row->setObjectName(u"bulkStripRow"_s);
    row->setStyleSheet(u"#bulkStripRow{background:#F5F5F5;}"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    QPushButton *check = makeStripButton(kCheck, u"checklist"_s, kOutlined, row);
    QPushButton *save = makeStripButton(kSaveAll, u"save"_s, kGreen, row);
    QPushButton *add = makeStripButton(kAddRow, u"add"_s, kOutlined, row);
    m_badge = new QLabel(u"عدد الصفوف: "_s + QString::number(m_controller->rowCount()), row);
    m_badge->setStyleSheet(kBadge);
    QPushButton *barcode = makeStripButton(kBarcode, u"qr_code_scanner"_s, kGreenOutlined, row);
    QPushButton *import = makeStripButton(kImport, u"upload_file"_s, kOutlined, row);
    // A rebuild during a task must not bring back enabled buttons. The barcode and import buttons
    // are left out, here and in setBusy().
    for (QPushButton *b : {check, save, add})
        b->setEnabled(!m_busy);
    // A click handler cannot wait for a coroutine, so the task is started detached; the m_busy
    // test inside it turns away a second start.
    connect(check, &QPushButton::clicked, this, [this] { startDetached(_dryRunValidate(), u"bulk dry run"_s); });
    connect(save, &QPushButton::clicked, this, [this] { startDetached(_saveAll(), u"bulk save"_s); });
    connect(add, &QPushButton::clicked, this, [this] { m_controller->addEmptyRow(); });
    connect(barcode, &QPushButton::clicked, this, [this] { openBarcodeEntry(); });
    connect(import, &QPushButton::clicked, this, [this] { openImport(); });
    for (QWidget *w : std::initializer_list<QWidget *>{check, save, add, m_badge, barcode, import})
        line->addWidget(w);
    line->addStretch();
    scroll->setWidget(row);
    // The height comes from the row's own hint, so it can be computed only once the buttons are in
    // the layout.
    scroll->setFixedHeight(row->sizeHint().height() + 4);
    return scroll;
}

QWidget *UnifiedAddProductsScreen::_buildMobileActionBar()
{
    auto *row = new QWidget(m_content);
    // 40 for the buttons plus the 4 pixel margins above and below.
    row->setFixedHeight(40 + 8);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    // Room is short here, so the badge shows the bare count, and the barcode and import actions
    // are reached through the bar alone.
    m_badge = new QLabel(QString::number(m_controller->rowCount()), row);
    m_badge->setStyleSheet(kBadge);
    QPushButton *add = makeStripButton(kAdd, u"add"_s, kOutlined, row);
    QPushButton *check = makeStripButton(kCheck, u"checklist"_s, kOutlined, row);
    QPushButton *save = makeStripButton(kSave, u"save"_s, kGreen, row);
    for (QPushButton *b : {add, check, save})
        b->setEnabled(!m_busy);
    connect(add, &QPushButton::clicked, this, [this] { m_controller->addEmptyRow(); });
    connect(check, &QPushButton::clicked, this, [this] { startDetached(_dryRunValidate(), u"bulk dry run"_s); });
    connect(save, &QPushButton::clicked, this, [this] { startDetached(_saveAll(), u"bulk save"_s); });
    line->addWidget(m_badge);
    line->addWidget(add, 1);
    line->addWidget(check);
    line->addWidget(save);
    return row;
}

// Finds a button by its label in the strip shown now. Gives null before the content exists, or
// when the current layout has no button with that text.
QPushButton *UnifiedAddProductsScreen::stripButton(const QString &text) const
{
    if (!m_strip)
        return nullptr;
    return m_strip->findChild<QPushButton *>(u"bulkStrip_"_s + text);
}

void UnifiedAddProductsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_content)
        return;
    const bool narrow = UnifiedResponsive::isMobile(this);
    // Most resizes do not cross the limit between narrow and wide, and rebuilding on each one
    // would replace the widgets for nothing.
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    // The table stays, with its rows; only its margins change, 4 for narrow and 12 for wide.
    if (QWidget *holder = m_table->parentWidget()) {
        const int m = m_narrow ? 4 : 12;
        holder->layout()->setContentsMargins(m, m, m, m);
    }
    rebuildBar();
    rebuildStrip();
}

void UnifiedAddProductsScreen::_onTableChanged()
{
    // The controller can report changes before the strip is built.
    if (!m_badge)
        return;
    const QString n = QString::number(m_controller->rowCount());
    // Must match the texts the two strips start with: for 7 rows, just "7" when narrow and the
    // caption followed by 7 when wide.
    m_badge->setText(m_narrow ? n : u"عدد الصفوف: "_s + n);
}

void UnifiedAddProductsScreen::setCurrency(const QString &code)
{
    // Kept here as well as in the selector, because rebuildBar() creates a new selector from it.
    m_currency = code;
    if (m_currencySelector)
        m_currencySelector->setSelectedCode(code);
    m_controller->updateCurrency(code);
}

void UnifiedAddProductsScreen::setBusy(bool busy)
{
    m_busy = busy;
    if (m_spinner)
        m_spinner->setVisible(busy);
    // Lists the labels of both layouts; those the current strip lacks come back as null and are
    // skipped.
    for (const QString &t : {kCheck, kSaveAll, kAddRow, kAdd, kSave})
        if (QPushButton *b = stripButton(t))
            b->setEnabled(!busy);
}

// ---- pages and messages ----

void UnifiedAddProductsScreen::openPage(const UnifiedAddProductsServices::Page &page, const QString &title)
{
    // An action with no page supplied opens a placeholder bearing the title.
    QWidget *widget = page ? page(nullptr) : new PlaceholderScreen(title, nullptr);
    if (auto *placeholder = qobject_cast<PlaceholderScreen *>(widget)) {
        // The back action may run after the page is gone, so it holds a guarded pointer.
        QPointer<QWidget> shown(widget);
        placeholder->setBackAction([shown] {
            if (!shown)
                return;
            // The navigator is looked up on use, since the page is in none yet when the action is
            // set. It pops only if this page is on top; otherwise another page would be removed.
            if (Navigator *navigator = Navigator::enclosing(shown); navigator && navigator->topPage() == shown)
                navigator->pop();
            else
                shown->close();
        });
    }
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(widget);
        return;
    }
    // Without a navigator the page becomes a window of its own that frees itself on closing. It
    // has to be shown after setParent(), which hides a widget.
    widget->setAttribute(Qt::WA_DeleteOnClose);
    widget->setParent(window(), Qt::Window);
    widget->resize(window()->size());
    widget->show();
}

void UnifiedAddProductsScreen::openBarcodeEntry()
{
    openPage(m_services.barcodePage, u"إضافة بالباركود"_s);
}

void UnifiedAddProductsScreen::openImport()
{
    openPage(m_services.importPage, u"استيراد المنتجات"_s);
}

void UnifiedAddProductsScreen::showMessage(const QString &text)
{
    // Keeps the latest text, as the snack bar is only passing.
    m_lastMessage = text;
    showSnackBar(this, text);
}

void UnifiedAddProductsScreen::showDialog(KitMessageDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(Qt::RightToLeft);
    m_dialog = dialog;
    // open() returns at once, so _saveAll() can unlock the table and finish while the dialog is
    // still up. The dialog deletes itself when closed.
    dialog->open();
}

void UnifiedAddProductsScreen::leave()
{
    // Pops only when this screen is the top page, so that another page lying over it is not
    // removed in its place; in other cases the widget is closed.
    if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this)
        navigator->pop();
    else
        close();
}

} // namespace norvale
