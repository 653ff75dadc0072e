/*
 * Shows the page on which a product is entered or edited. Typed text lives in m_holders and the
 * other choices in member fields; rebuild() makes the app bar, the cards and the foot button anew
 * from both, so a callback changes a field, marks the form dirty and rebuilds when the layout
 * depends on it. Brand, shop and category sources lead to the same rebuild when their data
 * arrives. Picture, date, delete and leave dialogs run as coroutines, and m_alive tells them after
 * a wait whether the page still exists. leave() closes the page once, after which m_closed stops
 * further rebuilding.
 */
#include "features/products/presentation/product_form_screen.h"

#include "features/products/presentation/product_detail_wiring.h"
#include "features/products/presentation/product_form_services.h"

#include "core/base/async.h"
#include "core/images/image_validation_util.h"
#include "features/products/presentation/widgets/barcode_manual_entry_dialog.h"
#include "features/products/presentation/widgets/barcode_scanner_widget.h"
#include "features/products/presentation/widgets/inline_variant_entry.h"
#include "features/products/presentation/widgets/product_form_app_bar.h"
#include "features/products/presentation/widgets/product_form_auto_parts.h"
#include "features/products/presentation/widgets/product_form_basic_info.h"
#include "features/products/presentation/widgets/product_form_card.h"
#include "features/products/presentation/widgets/product_form_image_section.h"
#include "features/products/presentation/widgets/product_form_inventory_section.h"
#include "features/products/presentation/widgets/product_form_online_store_section.h"
#include "features/products/presentation/widgets/product_form_pricing_section.h"
#include "features/products/presentation/widgets/product_form_quick_edit_actions.h"
#include "features/products/presentation/widgets/product_form_serial.h"
#include "features/products/presentation/widgets/product_form_submit_button.h"
#include "features/products/presentation/widgets/product_form_text_field.h"
#include "shared/features/feature_gate.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/services/image_picker.h"
#include "shared/utils/barcode_utils.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/camera_frame_source.h"
#include "shared/widgets/form_focus_manager.h"
#include "shared/widgets/iraqi_friendly_dialog.h"

#include <QCalendarWidget>
#include <QCoroSignal>
#include <QScrollBar>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCore/qloggingcategory.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcProductForm, "norvale.products.form")

namespace {

// Prints up to 15 significant digits, enough to hide binary rounding noise. 1500 gives "1500.0"
// and 12.25 stays "12.25".
QString numberText(double value)
{
    // At least one decimal, as the stored prices read back ("1500.0").
    QString text = QString::number(value, 'g', 15);
    // A value in exponent form, such as "1e+15", is left alone: with ".0" behind it the text would
    // no longer parse as a number.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

// Same 15 digits as numberText but without the forced decimal, so a factor of 12 reads "12" and
// not "12.0".
QString plainNumber(double value)
{
    return QString::number(value, 'g', 15);
}

// The fixed pattern keeps the text independent of the machine's locale and in the form the expiry
// field's hint asks for. An invalid day gives an empty string.
QString isoDay(QDate day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

// The state is set here, before the caller connects toggled. Connected first, a switch that starts
// on would report a change, and its handler would mark an untouched form dirty.
QCheckBox *formSwitch(const QString &text, bool on, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setChecked(on);
    return box;
}

} // namespace

// m_isEditing is computed from m_product after the argument has been moved into it, so m_product
// must be declared ahead of m_isEditing in the class. An edit without a product falls back to a
// new entry, while a product passed with isEditing false still fills the fields but is treated as
// new.
ProductFormScreen::ProductFormScreen(ProviderContainer &container, std::optional<Product> product, bool isEditing,
                                     std::optional<QString> initialName, QWidget *parent)
    : QWidget(parent), m_services(std::make_unique<Services>(container)), m_holders(std::make_unique<Holders>()),
      m_product(std::move(product)), m_isEditing(isEditing && m_product.has_value()),
      m_initialName(std::move(initialName))
{
    setObjectName(u"productFormScreen"_s);
    setProperty("navigatorBack", true);
    // Read once for the life of the page and handed to the pricing section at every rebuild.
    m_canTypeCost = m_services->access().typesCost();

    // 1-5 of the opening: focus keys, the values, the categories, the pictures, the watchers.
    _focus = std::make_unique<FormFocusManager>(QStringList{u"name"_s, u"barcode"_s, u"retailPrice"_s,
                                                            u"wholesalePrice"_s, u"vipPrice"_s, u"stock"_s,
                                                            u"lowStockThreshold"_s, u"location"_s,
                                                            u"batchNumber"_s, u"description"_s, u"notes"_s});
    // Runs before any textChanged connection is made, so filling the fields neither marks the form
    // dirty nor starts a cost conversion.
    _initializeControllers();
    // Not awaited: the catalogue's categories are read once the page has been drawn, so a large
    // catalogue does not hold back its first paint; the list until then holds the product's own.
    if (_selectedCategory && !_selectedCategory->isEmpty() && *_selectedCategory != kNewCategory)
        _existingCategories = {*_selectedCategory};
    QTimer::singleShot(0, this, [this] {
        const QStringList before = _existingCategories;
        _loadExistingCategories();
        if (before != _existingCategories)
            rebuild();
    });
    // The page edits its own copy of the picture list; removing or reordering pictures leaves
    // m_product as it was opened.
    if (m_product)
        _existingImageUrls = m_product->imageUrls;
    // Every text the save stores counts as a change; the cost conversion's own writes do not.
    Holders &h = *m_holders;
    for (TextController *watched :
         {&h.name, &h.category, &h.barcode, &h.location, &h.unit, &h.expiryDate, &h.batchNumber, &h.retailIqd,
          &h.wholesaleIqd, &h.vipIqd, &h.stock, &h.lowStockThreshold, &h.notes, &h.description, &h.partNumber,
          &h.model, &h.material, &h.costIqd, &h.costUsd, &h.purchaseUnit, &h.saleUnit, &h.conversionFactor,
          &h.brandName})
        connect(watched, &TextController::textChanged, this, [this] {
            if (!_isUpdatingCost)
                _markDirty();
        });
    // Both cost fields report here, but _updateCostCurrency acts only on the one whose currency is
    // selected, so the two never drive each other in turn.
    connect(&h.costIqd, &TextController::textChanged, this, [this] { _updateCostCurrency(u"IQD"_s); });
    connect(&h.costUsd, &TextController::textChanged, this, [this] { _updateCostCurrency(u"USD"_s); });

    // Brands may arrive after the page is drawn. refreshBrands() has to come first because
    // rebuild() passes on the _brands list it leaves behind.
    if (BrandController *brands = m_services->brands.get())
        connect(brands, &BrandController::stateChanged, this, [this] {
            refreshBrands();
            rebuild();
        });
    // The shop state decides which feature cards exist, so a change of it needs the whole page and
    // not just one card.
    if (CurrentShopSource *shop = m_services->shop.get())
        connect(shop, &CurrentShopSource::shopStateChanged, this, [this] { rebuild(); });
    refreshBrands();
    // The callback keeps a plain pointer to the page. It is stored in m_services, which the page
    // owns.
    m_services->onCategories = [this] { onShopCategories(); };

    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    // The scroll area is made once and outlives every rebuild; only its content is exchanged. It
    // must exist before the first rebuild(), which puts the app bar above it and the submit button
    // below it.
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_outer->addWidget(m_scroll, 1);
    rebuild();
}

// Coroutines hold weak pointers taken from m_alive. Those expire when the page's own reference is
// released after this body, so nothing else should keep a strong copy of m_alive beyond the page's
// life.
ProductFormScreen::~ProductFormScreen()
{
    *m_alive = false;
    _focus->dispose();
}

// Chooses between the form and a refusal page. Only an edit is tested against the catalogue right;
// the Services object made for the test is a temporary, and the form builds its own. The caller
// receives a widget in both cases and need not know which one it is.
QWidget *ProductFormScreen::page(ProviderContainer &container, std::optional<Product> product, bool isEditing,
                                 std::optional<QString> initialName, QWidget *parent)
{
    if (isEditing && !Services(container).access().changesCatalogue()) {
        auto *refused = new UnauthorizedScreen(parent);
        QObject::connect(refused, &UnauthorizedScreen::backRequested, refused, [refused] {
            // The navigator is looked up at the moment of the click, because the page is not yet
            // inside one while it is being created.
            if (Navigator *navigator = Navigator::enclosing(refused))
                navigator->pop();
        });
        return refused;
    }
    return new ProductFormScreen(container, std::move(product), isEditing, std::move(initialName), parent);
}

bool ProductFormScreen::isDirty() const
{
    return _isDirty;
}

// Copies the product into the text holders and the fields beside them. Without a product only the
// initial name and a stock of "0" are set, and everything else keeps its default.
void ProductFormScreen::_initializeControllers()
{
    Holders &h = *m_holders;
    if (!m_product) {
        h.name.setText(m_initialName.value_or(QString()));
        h.stock.setText(u"0"_s);
        return;
    }
    const Product &p = *m_product;
    h.name.setText(p.name);
    // The form shows and edits the category's name; the stored id is kept while the name stays.
    m_openedCategoryId = p.categoryId;
    // The name stored on the product wins, and the lookup by id is tried only when that is blank.
    // If both fail, for instance because the shop's list has not been read yet, onShopCategories()
    // tries the id again later.
    QString categoryName = p.category.value_or(QString()).trimmed();
    if (categoryName.isEmpty() && p.categoryId)
        categoryName = m_services->categoryNameOf(*p.categoryId).value_or(QString());
    // A blank name is kept as nullopt, never as an empty string, because onShopCategories() takes
    // nullopt as the sign that the name is still to be found.
    m_openedCategoryName = categoryName.isEmpty() ? std::nullopt : std::optional<QString>(categoryName);
    h.category.setText(categoryName);
    _selectedCategory = m_openedCategoryName;
    h.barcode.setText(p.barcode.value_or(QString()));
    h.location.setText(p.location.value_or(QString()));
    h.batchNumber.setText(p.batchNumber.value_or(QString()));
    // The three units stand in for each other when one is absent. A product with only the purchase
    // unit "box" shows "box" in all three fields, and so does one with only the plain unit "box".
    // A stored empty string counts as present and is not replaced.
    const QString unit = p.unit.value_or(p.purchaseUnit.value_or(QString()));
    h.unit.setText(unit);
    h.purchaseUnit.setText(p.purchaseUnit.value_or(p.unit.value_or(QString())));
    h.saleUnit.setText(p.saleUnit.value_or(unit));
    if (p.conversionFactor)
        h.conversionFactor.setText(plainNumber(*p.conversionFactor));
    // The expiry as the Iraq calendar day it falls on, whatever the machine's zone.
    if (p.expiryDate)
        h.expiryDate.setText(isoDay(p.expiryDate->toDateTime().toTimeZone(ShopDateUtils::iraqZone()).date()));
    // A tier missing from the map gives an empty field, which keeps "no price" apart from a stored
    // price of zero, shown as "0.0".
    const auto price = [](const PriceMap &map, const QString &tier) {
        return map.contains(tier) ? numberText(map.value(tier)) : QString();
    };
    h.retailIqd.setText(price(p.pricesIqd, u"retail"_s));
    h.wholesaleIqd.setText(price(p.pricesIqd, u"wholesale"_s));
    h.vipIqd.setText(price(p.pricesIqd, u"vip"_s));
    h.retailUsd.setText(price(p.pricesUsd, u"retail"_s));
    h.wholesaleUsd.setText(price(p.pricesUsd, u"wholesale"_s));
    h.vipUsd.setText(price(p.pricesUsd, u"vip"_s));
    h.stock.setText(QString::number(p.stock));
    if (p.lowStockThreshold)
        h.lowStockThreshold.setText(QString::number(*p.lowStockThreshold));
    h.notes.setText(p.notes.value_or(QString()));
    h.partNumber.setText(p.partNumber.value_or(QString()));
    h.model.setText(p.model.value_or(QString()));
    h.material.setText(p.material.value_or(QString()));
    h.description.setText(p.description.value_or(QString()));
    // Only the dinar cost is filled. The conversion is connected after this method returns, so
    // setting this text does not write the dollar field.
    if (p.costPriceInPrimaryCurrency)
        h.costIqd.setText(plainNumber(*p.costPriceInPrimaryCurrency));

    _selectedBrandId = p.brandId;
    _alternateNumbers = p.alternateNumbers;
    _fitment = p.fitment;
    // The section opens by itself when there is something in it to see: an expiry date, or a batch
    // number that is more than blanks.
    _showExpiryFields = p.expiryDate.has_value() || !p.batchNumber.value_or(QString()).trimmed().isEmpty();
    _enableExpiryAlerts = p.enableExpiryAlerts;
    _useFEFO = p.useFEFO;
    _hasVariants = p.hasVariants;
    _trackSerial = p.trackSerial;
    _defaultWarrantyMonths = p.defaultWarrantyMonths;
    _showInOnlineStore = p.showInOnlineStore;
}

// Merges the names found on the shop's products with the shop's own category list into one sorted
// list without duplicates. While no shop is loaded it returns early and leaves the present list
// untouched.
void ProductFormScreen::_loadExistingCategories()
{
    const std::optional<QString> shopId = currentShopId();
    if (!shopId)
        return;
    QStringList found;
    try {
        QSet<QString> seen;
        // Names only: an id is no category a person can pick. The catalogue is walked once while
        // the page is open; the shop's own list, which may arrive later, is added to that.
        if (!m_productCategories) {
            // The names are gathered in a local list and stored in m_productCategories only after
            // the walk has finished. If the walk throws, the cache stays unset and the next call
            // walks the catalogue again.
            QStringList names;
            m_services->products->forEachLocalProduct(*shopId, [&](const Product &p) {
                if (!p.category || p.category->isEmpty())
                    return;
                const QString name = p.category->trimmed();
                if (!name.isEmpty() && !seen.contains(name)) {
                    seen.insert(name);
                    names.append(name);
                }
            });
            m_productCategories = names;
        } else {
            // The cached names fill the set again, so that the shop's list below is checked
            // against them too.
            for (const QString &name : std::as_const(*m_productCategories))
                seen.insert(name);
        }
        found = *m_productCategories;
        // Products with A and B and a shop list of B and C give A, B, C.
        for (const QString &name : m_services->shopCategoryNames())
            if (!seen.contains(name)) {
                seen.insert(name);
                found.append(name);
            }
    } catch (const std::exception &e) {
        // A read error costs only the suggestions. The list is emptied, but the selected category
        // is still added below, so the page can show its present choice.
        qCWarning(lcProductForm) << "categories not read:" << e.what();
        found.clear();
    }
    // The chosen category must be in the list even if no product or shop entry names it, or the
    // selection would have nothing to point at. kNewCategory is kept out, as it is not the name of
    // a category.
    if (_selectedCategory && !_selectedCategory->isEmpty() && *_selectedCategory != kNewCategory &&
        !found.contains(*_selectedCategory))
        found.append(*_selectedCategory);
    // QString compares by character code here and not by the rules of a language.
    std::sort(found.begin(), found.end());
    _existingCategories = found;
}

// Rebuilds _brands from the controller: active brands with an id, one for each id with the first
// one kept, in order of name. In any state other than data the list becomes empty, so a brand
// chosen earlier remains only as _selectedBrandId.
void ProductFormScreen::refreshBrands()
{
    QList<Brand> kept;
    if (BrandController *brands = m_services->brands.get();
        brands && brands->state().status == BrandController::BrandsState::Status::data) {
        QSet<QString> ids;
        for (const Brand &b : brands->state().brands)
            if (b.isActive && !b.id.isEmpty() && !ids.contains(b.id)) {
                ids.insert(b.id);
                kept.append(b);
            }
    }
    std::sort(kept.begin(), kept.end(), [](const Brand &a, const Brand &b) { return a.name < b.name; });
    _brands = kept;
}

// Shows the mark only while there is a dollar cost above zero and the rate source says its rate is
// not the shop's. It runs after each rebuild, which creates a new label, and after each
// conversion, which may change the dollar amount.
void ProductFormScreen::showRateMark()
{
    if (!m_rateMark)
        return;
    bool ok = false;
    const double usd = m_holders->costUsd.text().trimmed().toDouble(&ok);
    m_rateMark->setVisible(ok && usd > 0 && m_services->rate && !m_services->rate->isShopRate());
}

// Reached through m_services->onCategories when the shop's categories become available. It first
// completes a category known only by id, then refreshes the list of names.
void ProductFormScreen::onShopCategories()
{
    if (m_closed)
        return;
    // A product that names its category only by id shows the name once the shop's list is read.
    if (m_openedCategoryId && !m_openedCategoryName && !_isDirty) {
        // The test for a clean form above keeps a late answer from overwriting a category the user
        // has already picked. If the id is still unknown, nothing is set and a later call can try
        // again.
        if (const std::optional<QString> name = m_services->categoryNameOf(*m_openedCategoryId)) {
            m_openedCategoryName = name;
            _selectedCategory = name;
            m_holders->category.setText(*name);
            // The setText just above reaches the watcher, which marks the form dirty. Clearing the
            // flag is correct only because this branch is entered with a clean form; the user has
            // changed nothing.
            _isDirty = false;
        }
    }
    // Comparing the lists avoids replacing every widget, and with it the keyboard focus, when the
    // names are the same as before.
    const QStringList before = _existingCategories;
    _loadExistingCategories();
    if (before != _existingCategories)
        rebuild();
}

void ProductFormScreen::_markDirty()
{
    _isDirty = true;
}

// Gives an id only for a shop that is fully loaded. No source, a state other than loaded, or a
// loaded state without a shop all give nullopt, which callers treat as "no shop yet".
std::optional<QString> ProductFormScreen::currentShopId() const
{
    if (!m_services->shop)
        return std::nullopt;
    const ShopState state = m_services->shop->shopState();
    if (state.status != LoadStatus::loaded || !state.shop)
        return std::nullopt;
    return state.shop->id;
}

// ---- building the page ----

void ProductFormScreen::rebuild()
{
    // Brand and shop signals can still arrive between leave() and the deletion of the page.
    if (m_closed)
        return;
    // The widgets are disposable. New fields get pointers to the same holders, so typed text
    // survives a rebuild without being copied out and back.
    Holders &h = *m_holders;
    const ShopState shopState = m_services->shop ? m_services->shop->shopState() : ShopState::loading();
    // A feature counts as off when no shop is known or when its key is absent from the map.
    const auto featureOn = [&](const QString &key) {
        return shopState.shop && shopState.shop->shopFeatures.value(key).toBool();
    };
    CurrentShopSource *shop = m_services->shop.get();

    // The old bar is removed later and not at once, because its own currency callback ends in
    // rebuild(): deleting it here would destroy the widget whose handler is still running.
    if (m_bar)
        m_bar->deleteLater();
    ProductFormAppBar::Inputs bar;
    bar.editing = m_isEditing;
    if (m_product)
        bar.productName = m_product->name;
    bar.loading = _isLoading;
    bar.onSave = [this] { startDetached(_submitForm(), u"product form save"_s); };
    bar.onDelete = [this] { startDetached(_showDeleteConfirmation(), u"product form delete"_s); };
    bar.costCurrency = _costCurrency;
    bar.onCurrencyChanged = [this](const QString &currency) { _onCostCurrencyChanged(currency); };
    m_bar = new ProductFormAppBar(bar, this);
    // Index 0 keeps the bar above the scroll area, which stays in the layout.
    m_outer->insertWidget(0, m_bar);

    // The offset is read while the old column is still in place and is put back after the
    // exchange, so that flipping a switch far down does not throw the user to the top.
    const int scrollAt = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // Made without a parent; the scroll area takes ownership once the column is complete.
    auto *column = new QWidget;
    column->setObjectName(u"productFormColumn"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    if (m_isEditing)
        layout->addWidget(new ProductFormQuickEditActions([this] { _showPriceEditor(); },
                                                          [this] { startDetached(_pickImage(), u"pick images"_s); }));

    // Text fields work directly on their holders and need no callback. Category and brand are
    // choices kept outside the holders, so they come back through callbacks that also rebuild.
    ProductFormBasicInfo::Inputs basic;
    basic.name = &h.name;
    basic.brandText = &h.brandName;
    basic.barcode = &h.barcode;
    basic.unit = &h.unit;
    basic.saleUnit = &h.saleUnit;
    basic.selectedCategory = _selectedCategory;
    basic.onCategoryChanged = [this](std::optional<QString> c) { onCategoryChanged(std::move(c)); };
    basic.categoryNames = _existingCategories;
    basic.selectedBrandId = _selectedBrandId;
    basic.onBrandChanged = [this](std::optional<QString> b) { onBrandChanged(std::move(b)); };
    basic.brands = _brands;
    basic.onGenerateBarcode = [this] { _generateBarcode(); };
    basic.onScanBarcode = [this] { _scanBarcodeIntoField(); };
    basic.hasVariants = _hasVariants;
    layout->addWidget(new ProductFormBasicInfo(basic));

    {
        auto *card = new ProductFormCard(QString(), QString());
        auto *row = new QHBoxLayout;
        ProductFormTextField::Options model;
        model.hint = u"مثال: Galaxy A14"_s;
        ProductFormTextField::Options material;
        material.hint = u"مثال: قطن 100%"_s;
        row->addWidget(new ProductFormTextField(&h.model, u"الموديل (اختياري)"_s, model));
        row->addWidget(new ProductFormTextField(&h.material, u"الخامة (اختياري)"_s, material));
        card->body()->addLayout(row);
        layout->addWidget(card);
    }

    layout->addWidget(new FeatureGate(shop, AppFeature::autoPartsCatalog,
                                      new ProductFormAutoParts(&h.partNumber, _alternateNumbers, _fitment,
                                                               [this](QStringList l) {
                                                                   // Stored without a rebuild, which would replace the
                                                                   // very widget being edited and take the focus from
                                                                   // it. The serial callbacks below do the same.
                                                                   _alternateNumbers = l;
                                                                   _markDirty();
                                                               },
                                                               [this](QStringList l) {
                                                                   _fitment = l;
                                                                   _markDirty();
                                                               })));
    layout->addWidget(new FeatureGate(shop, AppFeature::batchAndSerialTracking,
                                      new ProductFormSerial(
                                          _trackSerial,
                                          [this](bool on) {
                                              _trackSerial = on;
                                              _markDirty();
                                          },
                                          _defaultWarrantyMonths,
                                          [this](std::optional<int> months) {
                                              _defaultWarrantyMonths = months;
                                              _markDirty();
                                          })));
    // With the feature off the card is not created at all, yet _hasVariants keeps its value and is
    // still passed to the other sections.
    if (featureOn(u"advancedVariants"_s))
        layout->addWidget(buildVariantsCard());

    ProductFormPricingSection::Inputs pricing;
    pricing.hasVariants = _hasVariants;
    pricing.editing = m_isEditing;
    if (m_product)
        pricing.productId = m_product->id;
    pricing.salePrice = &h.retailIqd;
    pricing.wholesalePrice = &h.wholesaleIqd;
    pricing.vipPrice = &h.vipIqd;
    pricing.costIqd = &h.costIqd;
    pricing.costUsd = &h.costUsd;
    pricing.purchaseUnit = &h.purchaseUnit;
    pricing.saleUnit = &h.saleUnit;
    pricing.conversionFactor = &h.conversionFactor;
    pricing.costCurrency = _costCurrency;
    // Nothing is left to do here: the amounts go into holders whose textChanged already marks the
    // form dirty and converts the cost.
    pricing.onChanged = [] {};
    pricing.canTypeCost = m_canTypeCost;
    pricing.shop = shop;
    pricing.openVariantManager = [this](const QString &productId, const QString &shopId) {
        // The manager works on a stored product, so a new entry without one opens nothing.
        if (!m_product || productId.isEmpty())
            return;
        QWidget *page = variantManagerPage(m_services->container, m_services->shop.get(), m_services->employee.get(),
                                           nullptr, *m_product, shopId);
        // Without a navigator around the form nobody would take the page, so it is deleted again.
        if (Navigator *navigator = Navigator::enclosing(this))
            navigator->push(page);
        else
            page->deleteLater();
    };
    layout->addWidget(new ProductFormPricingSection(pricing));
    // A dollar cost converted at the fallback rate says so beside the amounts.
    m_rateMark = new QLabel(PosExchangeRate::kNotShopRateMark);
    m_rateMark->setObjectName(u"productFormRateMark"_s);
    m_rateMark->setStyleSheet(u"color:#B45309; font-size:12px;"_s);
    layout->addWidget(m_rateMark);
    // Called only after addWidget has given the label a parent. Making a label visible while it
    // has none would open it as a window of its own.
    showRateMark();

    layout->addWidget(new ProductFormInventorySection(&h.stock, &h.lowStockThreshold, m_isEditing, _hasVariants));
    layout->addWidget(buildSimpleCard(u"موقع التخزين"_s, u"place"_s, &h.location, u"موقع التخزين (اختياري)"_s,
                                      u"مثل: رف A1, مخزن B"_s));

    // Saved and newly picked pictures are two separate lists. The indexes given to onSetDefault
    // and onDelete count within _existingImageUrls, the one given to onRemoveNew within
    // _newImages.
    ProductFormImageSection::Inputs images;
    images.services = m_services->pictures();
    images.savedImages = _existingImageUrls;
    images.newImages = _newImages;
    images.onPick = [this] { startDetached(_pickImage(), u"pick images"_s); };
    images.onSetDefault = [this](int i) { _setDefaultImage(i); };
    images.onDelete = [this](int i) { _deleteImage(i); };
    images.onRemoveNew = [this](int i) { removeNewImage(i); };
    layout->addWidget(new ProductFormImageSection(images));

    layout->addWidget(new ProductFormOnlineStoreSection(&h.description, _showInOnlineStore, [this](bool on) {
        _showInOnlineStore = on;
        _markDirty();
    }));
    if (featureOn(u"expiryTracking"_s))
        layout->addWidget(buildExpiryCard());
    layout->addWidget(buildSimpleCard(u"ملاحظات داخلية"_s, u"note"_s, &h.notes, QString(),
                                      u"اكتب أي ملاحظات داخلية عن هذا المنتج..."_s, true));
    layout->addStretch(1);

    m_scroll->setWidget(column);  // deletes the previous column
    m_column = column;
    if (m_scroll->verticalScrollBar())
        m_scroll->verticalScrollBar()->setValue(scrollAt);

    if (m_foot)
        m_foot->deleteLater();
    // Cleared at once because an edit gets no new button, and the next rebuild must not find the
    // old pointer.
    m_foot = nullptr;
    // Only a new product has the button below the scroll area. The app bar carries the same save
    // callback in both cases.
    if (!m_isEditing) {
        m_foot = new ProductFormSubmitButton(_isLoading, m_isEditing,
                                             [this] { startDetached(_submitForm(), u"product form save"_s); }, this);
        m_outer->addWidget(m_foot);
    }
}

// Builds a card with a single text field bound to the given holder. The card has no parent until
// the caller adds it to a layout.
QWidget *ProductFormScreen::buildSimpleCard(const QString &title, const QString &icon, TextController *holder,
                                            const QString &label, const QString &hint, bool multiline)
{
    auto *card = new ProductFormCard(title, icon);
    ProductFormTextField::Options options;
    options.hint = hint;
    if (multiline)
        options.keyboard = KeyboardType::multiline;
    card->body()->addWidget(new ProductFormTextField(holder, label, options));
    return card;
}

// The switch is shown for new and stored products alike, but rows can be typed here only for a new
// one. A stored product's variants are handled on the page opened from the pricing section.
QWidget *ProductFormScreen::buildVariantsCard()
{
    auto *card = new ProductFormCard(u"متغيرات المنتج (ألوان، مقاسات...)"_s, u"style"_s);
    card->setObjectName(u"productFormVariantsCard"_s);
    auto *toggle = formSwitch(u"متغيرات المنتج (ألوان، مقاسات...)"_s, _hasVariants, card);
    toggle->setObjectName(u"productFormVariantsSwitch"_s);
    // A stored product with variants keeps them: the switch is locked.
    toggle->setEnabled(!(m_isEditing && m_product && m_product->hasVariants) && !m_awaitingVariants);
    // Connected after the starting state is set. setHasVariants() tests the same locks again, so
    // they hold for callers other than this switch as well.
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) { setHasVariants(on); });
    card->body()->addWidget(toggle);
    if (!m_isEditing && _hasVariants) {
        bool ok = false;
        // Text that is not a number, an empty field included, is passed on as "no price" instead
        // of 0.
        const double retail = m_holders->retailIqd.text().trimmed().toDouble(&ok);
        // The rows make a round trip: the entry starts from _pendingVariants and hands back the
        // full list through setVariants(), which rebuilds this card from it.
        auto *entry = new InlineVariantEntry(_pendingVariants, ok ? std::optional<double>(retail) : std::nullopt,
                                             [this](QList<VariantEntryData> rows) { setVariants(std::move(rows)); },
                                             InlineVariantEntry::rateReaderOf(m_services->rate), card);
        card->body()->addWidget(entry);
        if (_pendingVariants.isEmpty())
            card->body()->addWidget(productFormNotice(u"أضف متغير واحد على الأقل (مقاس/لون) مع الكمية والتكلفة"_s,
                                                      QColor(0xE6, 0x51, 0x00), u"warning"_s));
    }
    return card;
}

QWidget *ProductFormScreen::buildExpiryCard()
{
    Holders &h = *m_holders;
    auto *card = new ProductFormCard(u"تتبع تاريخ الصلاحية"_s, u"event"_s);
    card->setObjectName(u"productFormExpiryCard"_s);
    auto *toggle = formSwitch(u"تتبع تاريخ الصلاحية"_s, _showExpiryFields, card);
    toggle->setObjectName(u"productFormExpirySwitch"_s);
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) { setShowExpiryFields(on); });
    card->body()->addWidget(toggle);
    // With the switch off only the switch is shown. The date and batch number stay in their
    // holders, so switching it on again brings them back.
    if (!_showExpiryFields)
        return card;
    auto *pick = new QPushButton(u"📅"_s);
    pick->setObjectName(u"productFormPickExpiry"_s);
    pick->setToolTip(u"اختر تاريخ"_s);
    connect(pick, &QPushButton::clicked, this, [this] { startDetached(_selectExpiryDate(), u"expiry picker"_s); });
    ProductFormTextField::Options expiry;
    expiry.hint = u"اختياري - YYYY-MM-DD"_s;
    expiry.trailing = pick;
    card->body()->addWidget(new ProductFormTextField(&h.expiryDate, u"تاريخ انتهاء الصلاحية"_s, expiry));
    auto *note = new QLabel(u"ملاحظة: عند استلام دفعات بتواريخ صلاحية، يُحدَّث هذا التاريخ تلقائياً إلى أقرب صلاحية "
                            u"بين الدفعات المتوفرة."_s);
    note->setWordWrap(true);
    card->body()->addWidget(note);
    ProductFormTextField::Options batch;
    batch.hint = u"اختياري - مثل: BATCH123"_s;
    card->body()->addWidget(new ProductFormTextField(&h.batchNumber, u"رقم التشغيلة / الباتش"_s, batch));
    auto *alerts = formSwitch(u"تنبيهات انتهاء الصلاحية"_s, _enableExpiryAlerts, card);
    connect(alerts, &QCheckBox::toggled, this, [this](bool on) {
        // No other part of the page depends on this choice or on the one below, so the flag is
        // stored without a rebuild.
        _enableExpiryAlerts = on;
        _markDirty();
    });
    card->body()->addWidget(alerts);
    auto *fefo = formSwitch(u"FEFO (الأقرب انتهاءً أولاً)"_s, _useFEFO, card);
    connect(fefo, &QCheckBox::toggled, this, [this](bool on) {
        _useFEFO = on;
        _markDirty();
    });
    card->body()->addWidget(fefo);
    return card;
}

// ---- callbacks ----

void ProductFormScreen::onCategoryChanged(std::optional<QString> category)
{
    // The selection and the text holder are set together so that they always name the same
    // category; a cleared choice becomes an empty text.
    _selectedCategory = category;
    m_holders->category.setText(category.value_or(QString()));
    // The holder's watcher may already have done this, but it reports nothing when the text does
    // not change.
    _markDirty();
    rebuild();
}

// The argument is a brand's name, not its id. A known name selects the id, an unknown one is kept
// as text in brandName, and a blank one clears both, so at most one of the two is set. With
// "Alpha" in the list, "alpha " selects its id, while "Beta" goes into brandName.
void ProductFormScreen::onBrandChanged(std::optional<QString> brand)
{
    const QString name = brand.value_or(QString()).trimmed();
    _selectedBrandId.reset();
    m_holders->brandName.clear();
    if (!name.isEmpty()) {
        // Case is ignored. When several brands share a name, the first in the sorted _brands list
        // wins.
        const auto found = std::find_if(_brands.cbegin(), _brands.cend(), [&](const Brand &b) {
            return b.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found != _brands.cend())
            _selectedBrandId = found->id;
        else
            m_holders->brandName.setText(name);
    }
    _markDirty();
    rebuild();
}

// Refuses the change for a stored product that already has variants and while m_awaitingVariants
// is set, the same two cases in which the switch is disabled.
void ProductFormScreen::setHasVariants(bool on)
{
    if (m_isEditing && m_product && m_product->hasVariants)
        return;
    if (m_awaitingVariants)
        return;
    _hasVariants = on;
    // Switching off discards the typed rows, so switching on again starts with an empty entry.
    if (!on)
        _pendingVariants.clear();
    _markDirty();
    rebuild();
}

// Needs a rebuild because the date, batch and alert fields exist only while the section is open.
void ProductFormScreen::setShowExpiryFields(bool on)
{
    _showExpiryFields = on;
    _markDirty();
    rebuild();
}

// Takes the complete list, not a single change. The rebuild also adds or removes the notice that
// asks for at least one variant.
void ProductFormScreen::setVariants(QList<VariantEntryData> rows)
{
    _pendingVariants = std::move(rows);
    _markDirty();
    rebuild();
}

void ProductFormScreen::removeNewImage(int index)
{
    // The index comes from a widget drawn earlier, so it is checked against the list as it is now.
    if (index < 0 || index >= _newImages.size())
        return;
    _newImages.removeAt(index);
    _markDirty();
    rebuild();
}

// ---- actions ----

QString ProductFormScreen::_barcodePrefixOf(const std::optional<QString> &shopId)
{
    // Always returns two digits, taken from the digits of the shop id: "s7a41" gives "74", "a5"
    // gives "05", and an id without digits or no shop at all gives "99".
    QString digits;
    // Only 0 to 9 count. A general digit test would also let in digits of other scripts, such as
    // the Arabic ones, which do not belong in an EAN-13 code.
    for (const QChar c : shopId.value_or(QString()))
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    if (digits.isEmpty())
        return u"99"_s;
    if (digits.size() == 1)
        return u"0"_s + digits;
    return digits.left(2);
}

QString ProductFormScreen::_generateAutomaticBarcode() const
{
    return BarcodeUtils::generateEAN13(_barcodePrefixOf(currentShopId()));
}

void ProductFormScreen::_generateBarcode()
{
    const QString code = _generateAutomaticBarcode();
    // Writing to the holder is enough to mark the form dirty, since the barcode is among the
    // watched texts. The scanner and the date picker rely on the same effect.
    m_holders->barcode.setText(code);
    showMessage(u" تم توليد باركود جديد: "_s + code, int(ToastKind::info), 2000);
}

// Opens the scanner in its own dialog and returns at once; the code arrives later through the
// callback. The dialog deletes itself when closed.
void ProductFormScreen::_scanBarcodeIntoField()
{
    auto *sheet = new QDialog(window());
    sheet->setObjectName(u"productFormScannerSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setStyleSheet(u"QDialog#productFormScannerSheet { background: black; }"_s);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stays null when no camera is available, and the scanner widget is then opened without a
    // frame source.
    std::unique_ptr<BarcodeFrameSource> camera;
    if (CameraFrameSource::isAvailable())
        camera = std::make_unique<CameraFrameSource>(*m_services->clock);
    // The scanner's callback may come when the sheet is already gone, so it closes the sheet
    // through a guarded pointer.
    QPointer<QDialog> guard(sheet);
    auto *scanner = new BarcodeScannerWidget(
        [this, guard](const QString &code) {
            onBarcodeScanned(code);
            if (guard)
                guard->close();
        },
        u"مسح الباركود"_s, std::move(camera), *m_services->clock, sheet);
    layout->addWidget(scanner);
    // The sheet covers 70 percent of the window's height: 700 for a window 1000 high.
    const int height = window() ? int(window()->height() * 0.7) : 480;
    sheet->resize(window() ? window()->width() : 640, height);
    sheet->open();
}

// Blank codes and codes that arrive after the page was left are dropped, so neither can erase or
// replace the barcode.
void ProductFormScreen::onBarcodeScanned(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || m_closed)
        return;
    m_holders->barcode.setText(trimmed);
    _showSuccessSnackBar(u"✅ تم مسح الباركود: "_s + trimmed);
}

// Lets the user add pictures up to the limit. The steps are: check the room left, wait for the
// picker, check that the page still exists, validate the files, and only then change the list.
QCoro::Task<void> ProductFormScreen::_pickImage()
{
    // Saved and new pictures share one limit.
    const int held = int(_existingImageUrls.size() + _newImages.size());
    if (held >= kImageLimit) {
        _showErrorSnackBar(u"الحد الأقصى 5 صور لكل منتج"_s);
        co_return;
    }
    // Taken before the wait, because the page may be destroyed while the picker is open. After
    // co_await no member may be used until this has been tested.
    std::weak_ptr<bool> alive = m_alive;
    QStringList picked;
    try {
        ImagePicker::Request request;
        // Asks only for what still fits: with a limit of 5, as the message above states, 3
        // pictures held leave room for 2.
        request.maxCount = kImageLimit - held;
        picked = co_await m_services->picker->pickMultiImage(this, request);
    } catch (const std::exception &e) {
        // Logging comes before the test of alive and is allowed to, as the logging category does
        // not belong to the page.
        qCWarning(lcProductForm) << "image picker failed:" << e.what();
        if (!alive.expired())
            _showErrorSnackBar(u"صار خطأ — حاول مرة ثانية"_s);
        co_return;
    }
    // An empty result means nothing was picked, so the form is not marked dirty.
    if (alive.expired() || picked.isEmpty())
        co_return;
    // One refused file rejects the whole selection; nothing has been added at this point.
    if (const std::optional<QString> refused = validateImageFiles(picked)) {
        _showErrorSnackBar(*refused);
        co_return;
    }
    // The limit is tested again for each file, since the lists may have changed during the wait:
    // both the quick actions and the picture section can start a pick.
    for (const QString &file : picked)
        if (_existingImageUrls.size() + _newImages.size() < kImageLimit)
            _newImages.append(file);
    if (picked.size() > 1)
        _showSuccessSnackBar(u"✅ تم إضافة "_s + QString::number(picked.size()) + u" صور"_s);
    _markDirty();
    rebuild();
}

// Takes the picture off the page's list only; this method deletes no stored file.
void ProductFormScreen::_deleteImage(int index)
{
    if (index < 0 || index >= _existingImageUrls.size())
        return;
    _existingImageUrls.removeAt(index);
    _markDirty();
    rebuild();
}

void ProductFormScreen::_setDefaultImage(int index)
{
    // The first picture is the default, so index 0 has nothing to move and is refused together
    // with the invalid ones.
    if (index < 1 || index >= _existingImageUrls.size())
        return;
    // The others keep their order: moving index 2 of a, b, c gives c, a, b.
    _existingImageUrls.move(index, 0);
    _markDirty();
    rebuild();
}

// A small dialog for the retail and VIP prices of a stored product. Its fields are bound to the
// same holders the pricing section uses, so there is no second copy of the amounts to hand back on
// save.
void ProductFormScreen::_showPriceEditor()
{
    if (!m_isEditing)
        return;
    // The dialog's parent is the page and not the column, so the rebuild() started by its save
    // button does not delete it.
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"productFormPriceEditor"_s);
    dialog->setWindowTitle(u"تعديل سريع للأسعار"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(u"تعديل سريع للأسعار"_s));
    for (const auto &[label, holder] : {std::pair{u"سعر التجزئة (د.ع)"_s, &m_holders->retailIqd},
                                        std::pair{u"سعر مميز (د.ع)"_s, &m_holders->vipIqd}}) {
        layout->addWidget(new QLabel(label));
        auto *edit = new QLineEdit(dialog);
        bindTextField(edit, holder);
        layout->addWidget(edit);
    }
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *back = buttons->addButton(u"ارجع"_s, QDialogButtonBox::RejectRole);
    QPushButton *save = buttons->addButton(u"حفظ"_s, QDialogButtonBox::AcceptRole);
    connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, [this, dialog] {
        dialog->accept();
        rebuild();
    });
    layout->addWidget(buttons);
    dialog->open();
}

void ProductFormScreen::_onCostCurrencyChanged(const QString &currency)
{
    // Every value other than "USD" counts as dinars, so _costCurrency only ever holds one of two
    // codes. It must be set before the conversion below, which ignores a source that is not the
    // selected currency.
    _costCurrency = currency == u"USD"_s ? u"USD"_s : u"IQD"_s;
    rebuild();
    _updateCostCurrency(_costCurrency);
}

// Derives the other cost from the one in the selected currency. At a rate of 1500, 3000 dinars
// give "2.00" dollars, and 2.50 dollars give "3750" dinars. Only a number above zero is converted.
void ProductFormScreen::_updateCostCurrency(const QString &source)
{
    if (_isUpdatingCost)
        return;
    // Writing the result fires textChanged on the other field. The flag stops that from converting
    // back and from counting as a user's change. Converting back would lose money to rounding:
    // 2000 dinars become 1.33 dollars, which would return as 1995.
    _isUpdatingCost = true;
    // 1500 dinars to the dollar is used when there is no rate source.
    const double rate = m_services->rate ? m_services->rate->rate() : 1500;
    bool ok = false;
    if (source == u"IQD"_s && _costCurrency == u"IQD"_s) {
        const double iqd = m_holders->costIqd.text().trimmed().toDouble(&ok);
        if (ok && iqd > 0)
            m_holders->costUsd.setText(QString::number(iqd / rate, 'f', 2));
    } else if (source == u"USD"_s && _costCurrency == u"USD"_s) {
        const double usd = m_holders->costUsd.text().trimmed().toDouble(&ok);
        // Dinars are written as whole numbers, rounded to the nearest; dollars above keep two
        // decimals.
        if (ok && usd > 0)
            m_holders->costIqd.setText(QString::number(std::llround(usd * rate)));
    }
    _isUpdatingCost = false;
    showRateMark();
}

// Works out what the date picker offers: from today to 3650 days ahead, opening at the typed day
// or, if none can be read, 30 days from today. A typed day from last week opens at today. The
// result always satisfies first <= initial <= last.
void ProductFormScreen::expiryPickerRange(const QString &typed, QDate today, QDate &first, QDate &initial,
                                          QDate &last)
{
    first = today;
    last = today.addDays(3650);
    const std::optional<QDate> read = ProductEntryService::_parseExpiryDay(typed.trimmed());
    initial = read ? *read : today.addDays(30);
    // A date typed in the past, or too far ahead, opens the picker at the nearest day it offers.
    initial = std::clamp(initial, first, last);
}

QCoro::Task<void> ProductFormScreen::_selectExpiryDate()
{
    // "Today" is the calendar day in Iraq by the service clock, which can differ from the
    // machine's own date around midnight.
    const QDate today = ShopDateUtils::todayInIraq(*m_services->clock).date();
    QDate first, initial, last;
    expiryPickerRange(m_holders->expiryDate.text(), today, first, initial, last);
    // The dialog is a child of the page and goes with it, so a guarded pointer is needed to tell
    // after the wait whether it is still there.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(u"productFormExpiryPicker"_s);
    dialog->setWindowTitle(u"اختر تاريخ انتهاء الصلاحية"_s);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(u"اختر تاريخ انتهاء الصلاحية"_s));
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *back = buttons->addButton(u"ارجع"_s, QDialogButtonBox::RejectRole);
    QPushButton *ok = buttons->addButton(u"تأكيد"_s, QDialogButtonBox::AcceptRole);
    connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    std::weak_ptr<bool> alive = m_alive;
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // Both are tested before anything else is touched, since the wait can outlast the page as well
    // as the dialog.
    if (alive.expired() || !dialog)
        co_return;
    // The calendar belongs to the dialog, so its date is read before the dialog is given up for
    // deletion.
    const QDate chosen = calendar->selectedDate();
    dialog->deleteLater();
    if (result == QDialog::Accepted)
        m_holders->expiryDate.setText(isoDay(chosen));
}

QCoro::Task<void> ProductFormScreen::_showDeleteConfirmation()
{
    // _deleteProduct() reads the id without testing it again, so this check must stay ahead of
    // that call.
    if (!m_isEditing || !m_product || !m_product->id)
        co_return;
    std::weak_ptr<bool> alive = m_alive;
    const bool yes = co_await IraqiFriendlyDialog::confirm(
        this, u"بدّك تمسح \""_s + m_product->name + u"\" من قائمة البضاعة؟\nما يمكن تراجع بعدين."_s);
    if (alive.expired() || !yes)
        co_return;
    co_await _deleteProduct();
}

QCoro::Task<void> ProductFormScreen::_deleteProduct()
{
    std::weak_ptr<bool> alive = m_alive;
    // Stays false when the call throws, so an exception and a reported failure end in the same
    // message and leave the page open.
    bool deleted = false;
    try {
        deleted = co_await m_services->controller->deleteProduct(*m_product->id);
    } catch (const std::exception &e) {
        qCWarning(lcProductForm) << "delete failed:" << e.what();
    }
    if (alive.expired())
        co_return;
    if (!deleted) {
        _showErrorSnackBar(u"صار خطأ — حاول مرة ثانية"_s);
        co_return;
    }
    // The window is fetched before leave(), which may pop this page. The final message is shown on
    // that window and not through showMessage(), which would use the page itself.
    QWidget *context = window();
    leave(false);
    showSnackBar(context, u"🗑️ انمسح المنتج"_s, ToastKind::success, std::chrono::milliseconds(4000));
}

// ---- leaving ----

bool ProductFormScreen::takeBack()
{
    // False means the page has no objection and the caller may go on leaving. True means the page
    // takes care of it: the question is asked, and leave() follows later if the user agrees.
    if (!_isDirty || m_closed)
        return false;
    // The lambda captures nothing on purpose. It is a temporary that is gone before the coroutine
    // resumes, and captures would go with it, whereas parameters are copied into the coroutine's
    // own frame.
    startDetached(
        [](ProductFormScreen *self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
            const bool leaveNow = co_await self->_confirmLeave();
            // alive is tested first, because self may point to a destroyed page by now.
            if (!alive.expired() && leaveNow)
                self->leave(false);
        }(this, m_alive),
        u"product form leave"_s);
    return true;
}

// Asks whether to drop the changes and returns true only for the exit button. After the wait it
// uses nothing of the page; checking that the page still exists is left to the caller.
QCoro::Task<bool> ProductFormScreen::_confirmLeave()
{
    QPointer<QMessageBox> box = new QMessageBox(this);
    box->setObjectName(u"productFormLeaveDialog"_s);
    box->setWindowTitle(u"خروج بدون حفظ؟"_s);
    box->setText(u"خروج بدون حفظ؟"_s);
    box->setInformativeText(u"لديك تغييرات غير محفوظة. هل تريد الخروج؟"_s);
    QPushButton *stay = box->addButton(u"إلغاء"_s, QMessageBox::RejectRole);
    QPushButton *go = box->addButton(u"خروج"_s, QMessageBox::AcceptRole);
    go->setStyleSheet(u"color:#DC2626; font-weight:bold;"_s);
    // Enter and Escape both mean staying, so a stray key press cannot throw changes away.
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    // A box that was destroyed during the wait counts as staying.
    const bool leaving = box && box->clickedButton() == go;
    if (box)
        box->deleteLater();
    co_return leaving;
}

// The single way out of the page. A second call does nothing, so finished is emitted at most once.
void ProductFormScreen::leave(bool saved)
{
    if (m_closed)
        return;
    // Set before the signal, so a listener that calls back into the page finds it closed:
    // rebuild(), takeBack() and leave() then return at once.
    m_closed = true;
    Q_EMIT finished(saved);
    // A listener of finished may already have removed the page. Popping without this test would
    // then take away the page underneath.
    if (Navigator *navigator = Navigator::enclosing(this); navigator && navigator->topPage() == this)
        navigator->pop();
}

void ProductFormScreen::keyPressEvent(QKeyEvent *event)
{
    // Every way back hands the page the Back key first; Escape typed on the form comes here too.
    if ((event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier))
        && takeBack()) {
        // The key is consumed only when takeBack() has taken over. On an unchanged form the event
        // goes on to QWidget, which leaves it for the parent.
        event->accept();
        return;
    }
    // Enter saves a new product only; on a stored one the key gets the default treatment. It
    // arrives here just when the focused field has not used it up.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_isEditing) {
        startDetached(_submitForm(), u"product form save"_s);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- messages ----

void ProductFormScreen::showMessage(const QString &message, int kind, int ms)
{
    // Messages shown through this method are also kept in m_messages in the order they appeared.
    // kind carries a ToastKind as an int and is turned back below.
    m_messages.append(message);
    showSnackBar(this, message, ToastKind(kind), std::chrono::milliseconds(ms));
}

void ProductFormScreen::_showSuccessSnackBar(const QString &message)
{
    showMessage(message, int(ToastKind::success), 2000);
}

// Errors stay for 3 seconds, one longer than the success messages, to leave time to read them.
void ProductFormScreen::_showErrorSnackBar(const QString &message)
{
    showMessage(message, int(ToastKind::error), 3000);
}

} // namespace norvale
