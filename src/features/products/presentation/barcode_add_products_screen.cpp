/*
 * Builds a list of product drafts from scanned barcodes and saves them together. refreshAccess
 * chooses between the waiting, refused and content pages. A scan leads to _lookupAndAddProduct,
 * which either reports a product found locally or appends a draft; list changes end in
 * rebuildCards, which remakes the cards and updates the controls. _saveAllProducts works on a
 * snapshot of the drafts and drops the entries that became products. Both coroutines hold a
 * QPointer to the screen, because it may be destroyed while they wait.
 */
#include "features/products/presentation/barcode_add_products_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/application/parsed_row.h"
#include "features/products/application/product_entry_service.h"
#include "features/products/application/product_lookup_service.h"
#include "features/products/data/product_repository.h"
#include "features/products/presentation/widgets/barcode_manual_entry_dialog.h"
#include "features/products/presentation/widgets/barcode_scanner_widget.h"
#include "features/products/presentation/widgets/entry_refused_page.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/camera_frame_source.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBarcodeEntry, "norvale.products.barcode_entry")

namespace norvale {

// ---- services ----

BarcodeAddProductsServices BarcodeAddProductsServices::from(ProviderContainer &container)
{
    BarcodeAddProductsServices s;
    // The shop source and the clock are kept as plain pointers, so whatever owns them must outlive
    // the returned services.
    s.shop = container.read(currentShopSourceProvider).get();
    s.clock = container.read(clockProvider).get();
    std::shared_ptr<ProductLookupService> lookup = container.read(productLookupServiceProvider);
    std::shared_ptr<ProductEntryService> entry = container.read(productEntryServiceProvider);
    std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
    std::shared_ptr<BrandRepository> brands = container.read(brandRepositoryProvider);
    s.lookupByBarcode = [lookup](QString barcode, QString shopId) {
        // The inner lambda captures nothing and receives everything as parameters. A coroutine's
        // parameters live in its own frame, while captures stay in the lambda object, which here
        // is a temporary gone before the task finishes.
        return [](std::shared_ptr<ProductLookupService> service, QString code,
                  QString shop) -> QCoro::Task<ProductLookupResult> {
            ProductLookupResult result = co_await service->lookupByBarcode(std::move(code), std::move(shop));
            co_return result;
        }(lookup, std::move(barcode), std::move(shopId));
    };
    s.addOrUpdateMany = [entry, products, brands](QList<ProductDraft> drafts, QString shopId) {
        return [](std::shared_ptr<ProductEntryService> service, std::shared_ptr<ProductRepository> store,
                  std::shared_ptr<BrandRepository> brandStore, QList<ProductDraft> list,
                  QString shop) -> QCoro::Task<QList<ProductEntryResult>> {
            // The repositories go in by reference; the shared pointers among this coroutine's
            // parameters keep them alive until the await is over.
            QList<ProductEntryResult> results =
                co_await service->addOrUpdateMany(*brandStore, std::move(list), *store, std::move(shop));
            co_return results;
        }(entry, products, brands, std::move(drafts), std::move(shopId));
    };
    // A local copy lets the camera lambda capture the pointer by value and hold no reference to s.
    Clock *clock = s.clock;
    s.camera = [clock]() -> std::unique_ptr<BarcodeFrameSource> {
        // Availability is tested at each request for a camera, not once when the services are put
        // together. The caller has to accept a null source.
        if (!CameraFrameSource::isAvailable())
            return nullptr;
        return std::make_unique<CameraFrameSource>(*clock);
    };
    return s;
}

// ---- the screen ----

BarcodeAddProductsScreen::BarcodeAddProductsScreen(BarcodeAddProductsServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_pages(new QStackedLayout(this))
{
    setObjectName(u"BarcodeAddProductsScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Settled before anything else, as _scanNewBarcode dereferences the clock without a check.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    m_loading = new UnifiedLoading(this);
    // The first widget added to a stacked layout becomes its current one, so the waiting page is
    // in place before access has been decided.
    m_pages->addWidget(m_loading);
    // Each source may be null; its changes are then simply not followed.
    if (m_services.employee)
        connect(m_services.employee, &CurrentEmployeeSource::employeeStateChanged, this,
                &BarcodeAddProductsScreen::refreshAccess);
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &BarcodeAddProductsScreen::refreshAccess);
    if (m_services.account)
        connect(m_services.account, &SignedInAccountSource::accountChanged, this,
                &BarcodeAddProductsScreen::refreshAccess);
    // The signals announce later changes only, so the first decision has to be taken here.
    refreshAccess();
}

BarcodeAddProductsScreen::~BarcodeAddProductsScreen() = default;

QWidget *BarcodeAddProductsScreen::currentPage() const
{
    return m_pages->currentWidget();
}

QList<ScannedProductDraft> BarcodeAddProductsScreen::drafts() const
{
    QList<ScannedProductDraft> list;
    // These are copies without their keys; changing a stored draft goes through editDraft.
    for (const Entry &e : m_entries)
        list.append(e.draft);
    return list;
}

QList<QWidget *> BarcodeAddProductsScreen::cards() const
{
    return m_cards;
}

std::optional<QString> BarcodeAddProductsScreen::shopId() const
{
    // Without a shop source the state is read as loading. A shop with an empty id counts as no
    // shop, so both coroutines stop before calling a service with it.
    const ShopState s = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    if (s.shop && !s.shop->id.isEmpty())
        return s.shop->id;
    return std::nullopt;
}

// Runs once from the constructor and again on every change of a connected source. The refused and
// content pages are built when first needed and then kept. Switching pages does not touch
// m_entries, so drafts gathered before a spell of waiting are still there afterwards.
void BarcodeAddProductsScreen::refreshAccess()
{
    m_decision = _canAddProducts(CatalogueAccess::current(m_services.employee, m_services.account, m_services.shop));
    switch (m_decision) {
    case AccessDecision::wait:
        m_pages->setCurrentWidget(m_loading);
        break;
    case AccessDecision::refuse:
        if (!m_refused) {
            m_refused = buildRefusedPage();
            m_pages->addWidget(m_refused);
        }
        m_pages->setCurrentWidget(m_refused);
        break;
    case AccessDecision::allow:
        if (!m_content) {
            m_content = buildContent();
            m_pages->addWidget(m_content);
            // Must follow the assignment of m_content, since refreshControls returns at once while
            // that is null. It gives the freshly built controls their texts, visibility and
            // enabled state.
            refreshControls();
        }
        m_pages->setCurrentWidget(m_content);
        break;
    }
}

QWidget *BarcodeAddProductsScreen::buildRefusedPage()
{
    return EntryRefusedPage::build(u"barcodeRefused"_s, kTitle, u"qr_code_scanner"_s, this);
}

QWidget *BarcodeAddProductsScreen::buildContent()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"barcodeContent"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"qr_code_scanner"_s;
    bar.background = QColor(0xFF2E7D32u);
    m_counter = new QLabel(page);
    m_counter->setObjectName(u"barcodeCounter"_s);
    m_counter->setStyleSheet(u"background:white;color:#1B5E20;border-radius:12px;padding:4px 10px;font-weight:bold;"_s);
    auto *spinner = new LoadingSpinner(page);
    spinner->setFixedSize(20, 20);
    m_spinner = spinner;
    bar.actions = {m_counter, m_spinner};
    column->addWidget(new TavoControlPanel(bar, page));

    auto *strip = new QWidget(page);
    strip->setObjectName(u"barcodeStrip"_s);
    strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 12, 8);
    m_scanNew = new QPushButton(MaterialIcons::icon(u"qr_code_scanner"_s, QColor(Qt::white), 18), kScanNew, strip);
    m_scanNew->setObjectName(u"barcodeScanNew"_s);
    m_scanNew->setStyleSheet(kPrimaryStyle);
    connect(m_scanNew, &QPushButton::clicked, this, &BarcodeAddProductsScreen::_scanNewBarcode);
    row->addWidget(m_scanNew);
    m_saveAll = new QPushButton(MaterialIcons::icon(u"save"_s, QColor(Qt::white), 18), QString(), strip);
    m_saveAll->setObjectName(u"barcodeSaveAll"_s);
    m_saveAll->setStyleSheet(u"QPushButton{border:none;border-radius:6px;padding:6px 14px;min-height:28px;"
                             u"background:#1976D2;color:white;}"
                             u"QPushButton:disabled{background:#90CAF9;}"_s);
    // A click handler cannot await, so the save coroutine is handed to startDetached.
    connect(m_saveAll, &QPushButton::clicked, this, [this] { startDetached(_saveAllProducts(), u"barcode save"_s); });
    row->addWidget(m_saveAll);
    auto *sweep = new QToolButton(strip);
    sweep->setObjectName(u"barcodeClearAll"_s);
    sweep->setIcon(MaterialIcons::icon(u"cleaning_services"_s, QColor(0xFFC62828u), 22));
    sweep->setToolTip(kClearAll);
    sweep->setAutoRaise(true);
    connect(sweep, &QToolButton::clicked, this, &BarcodeAddProductsScreen::_clearAll);
    m_sweep = sweep;
    row->addWidget(sweep);
    row->addStretch();
    column->addWidget(strip);

    auto *body = new QWidget(page);
    m_body = new QStackedLayout(body);
    m_empty = _buildEmptyState();
    // The order matters: refreshControls selects by position, 0 for the empty state and 1 for the
    // product list.
    m_body->addWidget(m_empty);
    m_body->addWidget(_buildProductsList());
    column->addWidget(body, 1);
    return page;
}


// Finds an entry by its key, whatever its present position, or gives null once it has been
// removed. The pointer leads into m_entries, so it must not be kept across a change of that list.
BarcodeAddProductsScreen::Entry *BarcodeAddProductsScreen::entryByKey(quint64 key)
{
    for (Entry &e : m_entries) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

void BarcodeAddProductsScreen::rebuildCards()
{
    if (!m_list)
        return;
    // Out of the list at once; deleted later, as a card's own remove button may be what called.
    for (QWidget *card : std::as_const(m_cards)) {
        card->hide();
        m_list->removeWidget(card);
        card->deleteLater();
    }
    m_cards.clear();
    // Every card is made anew because each is built with its index, and one removal shifts the
    // indexes after it. Inserting at i keeps the cards in entry order, ahead of anything else the
    // layout holds.
    for (int i = 0; i < m_entries.size(); ++i) {
        QWidget *card = _buildProductCard(m_entries[i], i);
        m_list->insertWidget(i, card);
        m_cards.append(card);
    }
    refreshControls();
}

void BarcodeAddProductsScreen::refreshControls()
{
    // m_content is set only after buildContent has returned, so past this test the controls used
    // below exist.
    if (!m_content)
        return;
    const int n = int(m_entries.size());
    m_counter->setText(u"المنتجات: %1"_s.arg(n));
    m_counter->setVisible(n > 0);
    m_spinner->setVisible(m_saving);
    // A running look-up blocks another scan but not saving; a running save blocks both.
    m_scanNew->setEnabled(!m_saving && !m_lookingUp);
    m_saveAll->setText(u"حفظ الكل (%1)"_s.arg(n));
    m_saveAll->setVisible(n > 0);
    m_saveAll->setEnabled(!m_saving);
    m_sweep->setVisible(n > 0);
    // With no entries the empty state shows, and the counter, save and clear controls are hidden;
    // from the first entry on they appear along with the list.
    m_body->setCurrentIndex(n > 0 ? 1 : 0);
}

void BarcodeAddProductsScreen::append(ScannedProductDraft draft)
{
    // The key comes from a running counter and, unlike an index, stays with its entry when others
    // are removed. _saveAllProducts relies on that.
    m_entries.append(Entry{m_nextKey++, std::move(draft)});
    rebuildCards();
}

// Applies the edit to the stored draft in place and then remakes all the cards, so card widgets
// obtained earlier must not be used after this call. An index outside the list is ignored.
void BarcodeAddProductsScreen::editDraft(int index, const std::function<void(ScannedProductDraft &)> &edit)
{
    if (index < 0 || index >= m_entries.size())
        return;
    edit(m_entries[index].draft);
    rebuildCards();
}

// ---- scanning ----

void BarcodeAddProductsScreen::_scanNewBarcode()
{
    try {
        // The scanner may report a code after this screen is gone; the callback then finds a null
        // pointer and drops the code.
        QPointer<BarcodeAddProductsScreen> self(this);
        auto *scanner = new BarcodeScannerWidget(
            [self](const QString &code) {
                if (self)
                    startDetached(self->_lookupAndAddProduct(code), u"barcode look-up"_s);
            },
            kScan, m_services.camera ? m_services.camera() : nullptr, *m_services.clock, nullptr);
        // Inside a navigator the scanner becomes a page on its stack. Otherwise it opens as a
        // window of its own, the size of the present one.
        if (Navigator *navigator = Navigator::enclosing(this)) {
            navigator->push(scanner);
            return;
        }
        scanner->setAttribute(Qt::WA_DeleteOnClose);
        // Changing the parent hides a widget, so show comes last. The Qt::Window flag keeps the
        // scanner a separate window although the parent now owns it.
        scanner->setParent(window(), Qt::Window);
        scanner->resize(window()->size());
        scanner->show();
    } catch (const std::exception &e) {
        qCWarning(lcBarcodeEntry) << "the scanner page could not open:" << e.what();
        _showSnack(kFailed);
    }
}

// Looks one barcode up and turns the answer into a dialog or a new draft. The barcode is taken by
// value, so the coroutine has its own copy while it waits.
QCoro::Task<void> BarcodeAddProductsScreen::_lookupAndAddProduct(QString barcode)
{
    QPointer<BarcodeAddProductsScreen> self(this);
    const std::optional<QString> shop = shopId();
    if (!shop) {
        _showSnack(kNoShop);
        co_return;
    }
    // Set before the await to disable scanning meanwhile, and cleared after the try block, so a
    // failed look-up enables it again too.
    m_lookingUp = true;
    refreshControls();
    try {
        const ProductLookupResult result = co_await m_services.lookupByBarcode(barcode, *shop);
        // The screen may have been destroyed during the await, so no member is touched without
        // this test.
        if (self) {
            switch (result.source) {
            case ProductLookupSource::local:
                // The product is already known locally, so no draft is added. The name is left
                // empty when the result carries no product.
                _showDuplicateDialog(result.localProduct ? result.localProduct->name : QString());
                break;
            case ProductLookupSource::global:
                // A global match that brings no product is handled like one not found: the draft
                // starts from the barcode alone.
                if (result.globalProduct)
                    _addProductFromGlobal(*result.globalProduct);
                else
                    _addProductManual(barcode);
                break;
            case ProductLookupSource::notFound:
                _addProductManual(barcode);
                break;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcBarcodeEntry) << "look-up failed:" << e.what();
        if (self)
            _showSnack(kFailed);
    }
    // Success and failure both arrive here, and the failure path may also find the screen gone.
    if (!self)
        co_return;
    m_lookingUp = false;
    refreshControls();
    // Sent after the flag is cleared, so a listener sees the controls already updated. A call that
    // stops for want of a shop ends without it.
    Q_EMIT lookupFinished();
}

void BarcodeAddProductsScreen::_addProductFromGlobal(const GlobalProduct &product)
{
    ScannedProductDraft draft;
    draft.barcode = product.barcode;
    // The Arabic name comes first, then the general one, then the fixed unknown-name text.
    draft.name = product.nameAr ? *product.nameAr : product.name ? *product.name : GlobalProduct::kUnknownName;
    draft.category = product.category;
    draft.brand = product.brand;
    draft.source = ScannedProductDraft::kGlobal;
    // Copied before the draft is moved into the list, as the message still needs it.
    const QString name = draft.name;
    append(std::move(draft));
    _showSnack(u"✅ انضاف: "_s + name);
}

void BarcodeAddProductsScreen::_addProductManual(const QString &barcode)
{
    append(ScannedProductDraft::manual(barcode));
    _showSnack(u"⚠️ لم يتم العثور على المنتج. املأ البيانات يدوياً"_s);
}

void BarcodeAddProductsScreen::_showDuplicateDialog(const QString &productName)
{
    auto *dialog = new KitMessageDialog(u"منتج موجود"_s,
                                        u"المنتج \""_s + productName + u"\" موجود بالفعل في قاعدة البيانات.\n\n"_s
                                            + u"لا يمكن إضافة منتجات مكررة."_s,
                                        this);
    dialog->setObjectName(u"barcodeDuplicate"_s);
    dialog->setDefaultButton(dialog->addButton(u"حسناً"_s, KitMessageDialog::Role::accept));
    showDialog(dialog);
}

void BarcodeAddProductsScreen::_removeProduct(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    // The cards after this one move up by one, which is why they are all remade with new indexes.
    m_entries.removeAt(index);
    rebuildCards();
}

void BarcodeAddProductsScreen::_clearAll()
{
    auto *dialog = new KitMessageDialog(u"تأكيد المسح"_s, u"هل تريد مسح جميع المنتجات (%1)?"_s.arg(m_entries.size()),
                                        this);
    dialog->setObjectName(u"barcodeClearConfirm"_s);
    // Going back is the default button, so pressing Enter does not clear the list.
    dialog->setDefaultButton(dialog->addButton(u"ارجع"_s, KitMessageDialog::Role::reject));
    QPushButton *clear = dialog->addButton(kClearAll, KitMessageDialog::Role::accept);
    clear->setStyleSheet(u"QPushButton{background:#C62828;color:white;border-radius:6px;padding:6px 14px;}"_s);
    // The entries go only when the dialog is accepted; any other way of closing it leaves them as
    // they are.
    connect(dialog, &QDialog::accepted, this, [this] {
        m_entries.clear();
        rebuildCards();
    });
    showDialog(dialog);
}

QCoro::Task<void> BarcodeAddProductsScreen::_saveAllProducts()
{
    QPointer<BarcodeAddProductsScreen> self(this);
    const std::optional<QString> shop = shopId();
    if (!shop) {
        _showSnack(kNoShop);
        co_return;
    }
    // A second call during a running save ends here, so the same drafts are not sent twice at
    // once.
    if (m_saving || m_entries.isEmpty())
        co_return;
    for (const Entry &e : std::as_const(m_entries)) {
        // One incomplete draft holds back the whole save. The check comes before m_saving is set,
        // so there is nothing to undo on this return.
        if (e.draft.isIncomplete()) {
            _showSnack(ScannedProducts::kIncomplete);
            co_return;
        }
    }
    m_saving = true;
    refreshControls();
    // The drafts as they are now, by key: what became a product leaves, whatever happened to the
    // list meanwhile.
    QList<quint64> keys;
    // The three lists are filled in one loop, so position i means the same draft in each. Results
    // are matched by that position too, which needs the service to answer in the order of the
    // drafts.
    QList<ProductDraft> drafts;
    QStringList names;
    for (const Entry &e : std::as_const(m_entries)) {
        keys.append(e.key);
        drafts.append(e.draft.toProductDraft());
        names.append(e.draft.name);
    }
    try {
        const QList<ProductEntryResult> results = co_await m_services.addOrUpdateMany(std::move(drafts), *shop);
        if (self) {
            int created = 0;
            // Bounded by both lists, so a result list of another length cannot lead past the end
            // of keys.
            for (qsizetype i = 0; i < results.size() && i < keys.size(); ++i) {
                // Drafts with any other outcome stay in the list, where they can be edited and
                // saved again.
                if (results[i].action != ProductEntryAction::created)
                    continue;
                ++created;
                // Removal by key still hits the right entry after earlier removals have shifted
                // the indexes. If the entry has already gone, nothing is removed, yet the product
                // counts as created.
                m_entries.removeIf([key = keys[i]](const Entry &e) { return e.key == key; });
            }
            // With 3 drafts sent and 3 created the screen is left once the dialog closes; with 2
            // of 3 it stays open for the remaining one.
            const bool everyDraftCreated = created > 0 && created == keys.size();
            rebuildCards();
            // The names come from the snapshot, since entries that became products have just been
            // removed from the list.
            auto *dialog = new KitMessageDialog(u"نتيجة الحفظ"_s, ScannedProducts::resultText(results, names), this);
            dialog->setObjectName(u"barcodeResult"_s);
            dialog->setDefaultButton(dialog->addButton(u"حسناً"_s, KitMessageDialog::Role::accept));
            if (everyDraftCreated)
                connect(dialog, &QDialog::finished, this, [this] { leave(); });
            showDialog(dialog);
        }
    } catch (const std::exception &e) {
        qCWarning(lcBarcodeEntry) << "save failed:" << e.what();
        if (self)
            _showSnack(kFailed);
    }
    if (!self)
        co_return;
    // Reached after a failure as well, so the save button does not stay disabled.
    m_saving = false;
    refreshControls();
    Q_EMIT saveFinished();
}

void BarcodeAddProductsScreen::_showSnack(const QString &text)
{
    m_lastMessage = text;
    showSnackBar(this, text);
}

// Takes over a dialog created with new, which deletes itself on closing. QDialog::open returns at
// once without waiting for an answer, so follow-up work has to hang on the dialog's signals, as in
// _clearAll and _saveAllProducts.
void BarcodeAddProductsScreen::showDialog(KitMessageDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(Qt::RightToLeft);
    m_dialog = dialog;
    dialog->open();
}

void BarcodeAddProductsScreen::leave()
{
    // Popping is right only while this screen is the top page; otherwise it would remove another
    // page. In that case, or without a navigator, the widget closes itself.
    if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this)
        navigator->pop();
    else
        close();
}

} // namespace norvale
