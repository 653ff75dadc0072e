// The product form's save: checks, the price maps and cost, the pictures, the brand, then the
// edit over the product as stored now, or the new product through the entry service and its
// variants.

#include "features/products/presentation/product_form_screen.h"

#include "features/products/presentation/product_form_services.h"

#include "features/products/data/picture_upload_queue.h"
#include "core/base/async.h"
#include "shared/utils/input_validation_service.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtCore/qloggingcategory.h>

using namespace Qt::StringLiterals;

namespace norvale {

// Takes the form's fields to storage in a fixed order. _submitForm wraps runSave and turns what it
// throws into a message; runSave checks the fields, shows the loading state, then stores pictures
// and brand before the product, because the product record carries them. Uploads are queued after
// the product, since each entry needs its id. saveVariants adds the rows of a new product last,
// and when some fail the form stays open and m_awaitingVariants sends the next save straight to
// the remaining rows. The coroutines hold m_alive weakly to notice that the form has gone.
Q_DECLARE_LOGGING_CATEGORY(lcProductForm)

namespace {

// An unreadable or empty amount counts as 0.
double amountOf(const TextController &holder)
{
    bool ok = false;
    const double value = holder.text().trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// Keeps "nothing usable typed" apart from a typed 0, which amountOf merges. The conversion factor
// is stored this way, so an empty field stays empty in the record.
std::optional<double> optionalAmount(const TextController &holder)
{
    bool ok = false;
    const double value = holder.text().trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A fraction such as "12.5" gives no value instead of being rounded, and so does a number too
// large for an int.
std::optional<int> optionalWhole(const TextController &holder)
{
    bool ok = false;
    const int value = holder.text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QString> textOrNone(const TextController &holder)
{
    const QString t = holder.text().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// "retail" as typed; "wholesale" and "vip" fall back to it unless typed above 0.
PriceMap priceMap(const TextController &retail, const TextController &wholesale, const TextController &vip)
{
    const double r = amountOf(retail);
    const double w = amountOf(wholesale);
    const double v = amountOf(vip);
    // With retail 1000, wholesale empty and vip 900, the map holds 1000, 1000 and 900.
    return {{u"retail"_s, r}, {u"wholesale"_s, w > 0 ? w : r}, {u"vip"_s, v > 0 ? v : r}};
}

QString fileNameOf(const QString &reference)
{
    return reference.section(u'/', -1);
}

} // namespace

QString ProductFormScreen::uploadQueueId(const QString &productId, const QString &reference)
{
    return u"productImage_"_s + productId + u"_"_s + fileNameOf(reference);
}

void ProductFormScreen::setLoading(bool loading)
{
    // An unchanged state costs no rebuild, and a closed form is not rebuilt at all.
    if (_isLoading == loading || m_closed)
        return;
    _isLoading = loading;
    rebuild();
}

std::optional<QString> ProductFormScreen::_getBrandNameFromForm() const
{
    return textOrNone(m_holders->brandName);
}

bool ProductFormScreen::_queueImageUpload(const QString &reference, const QString &productId, const QString &shopId)
{
    // By now the product is already stored, so a queue error becomes false and is counted by
    // followUploads; letting it out would report the whole save as failed.
    try {
        queuePictureUpload(*m_services->sync, SyncOperation::uploadProductImage, shopId, u"products"_s, productId,
                           {{u"localImagePath"_s, reference}, {u"productId"_s, productId}, {u"shopId"_s, shopId}},
                           uploadQueueId(productId, reference));
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcProductForm) << "upload of" << reference << "not queued:" << e.what();
        return false;
    }
}

int ProductFormScreen::followUploads(const QStringList &saved, const QStringList &before, const QString &productId,
                                     const QString &shopId)
{
    int failed = 0;
    for (const QString &ref : saved) {
        if (!ref.startsWith(u"local://"_s))
            continue;
        // A reference with no file of ours behind it (gone, or naming a place outside the image
        // folder) can never upload: it is reported, not queued to fail ten times.
        if (!m_services->images->getLocalImageFile(ref) || !_queueImageUpload(ref, productId, shopId))
            ++failed;
    }
    // A local picture that was on the product before but is not among the saved ones no longer
    // needs its upload, so its entry is withdrawn under the same id it was queued with.
    for (const QString &ref : before)
        if (ref.startsWith(u"local://"_s) && !saved.contains(ref))
            withdrawPictureUpload(*m_services->sync, uploadQueueId(productId, ref));
    return failed;
}

QCoro::Task<void> ProductFormScreen::_submitForm()
{
    // Enter in a field, the bar's save and the foot button all come here: one save at a time.
    if (m_saving || m_closed)
        co_return;
    m_saving = true;
    // The weak pointer sits in the coroutine's frame, so it can still be asked after the form is
    // destroyed, when reading a member would be invalid.
    std::weak_ptr<bool> alive = m_alive;
    try {
        co_await runSave();
    } catch (const std::exception &e) {
        qCWarning(lcProductForm) << "save failed:" << e.what();
        // The exceptions runSave throws on purpose end here too, so they need no message of their
        // own. Loading is ended here because a throw skips the setLoading(false) calls in runSave.
        if (!alive.expired()) {
            _showErrorSnackBar(u"عذراً، تأكد من كتابة المعلومات المطلوبة بشكل صحيح وحاول مجدداً"_s);
            setLoading(false);
        }
    }
    if (!alive.expired())
        m_saving = false;
}

QCoro::Task<void> ProductFormScreen::runSave()
{
    Holders &h = *m_holders;
    // h and the members go with the form, and an awaited call may return after that, which is why
    // alive is tested before the save goes on. The checks up to step 3 return without touching the
    // loading state, since it has not started yet.
    std::weak_ptr<bool> alive = m_alive;

    // 1. The fields' own checks.
    if (const ValidationResult name = InputValidationService::validateProductName(h.name.text()); !name.isValid) {
        _showErrorSnackBar(name.errorMessage.value_or(QString()));
        co_return;
    }
    // 2. Expiry, as an Iraq calendar day; only while the expiry card is on.
    std::optional<Timestamp> expiry;
    if (_showExpiryFields && !h.expiryDate.text().trimmed().isEmpty()) {
        const std::optional<QDate> day = ProductEntryService::_parseExpiryDay(h.expiryDate.text().trimmed());
        if (!day) {
            _showErrorSnackBar(*ProductEntryResult::kUnreadableExpiry.message);
            co_return;
        }
        // The day must be later than today in Iraq: if today is the 10th, the 10th is refused and
        // the 11th accepted. Using the device's own calendar could shift this by a day.
        if (*day <= ShopDateUtils::todayInIraq(*m_services->clock).date()) {
            _showErrorSnackBar(u"⚠️ تاريخ الصلاحية ما يصير في الماضي"_s);
            co_return;
        }
        expiry = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(*day));
    }
    // 3. The rows of a new product with variants.
    if (!m_isEditing && _hasVariants) {
        if (_pendingVariants.isEmpty()) {
            _showErrorSnackBar(u"⚠️ يجب إضافة متغير واحد على الأقل مع الكمية والتكلفة"_s);
            co_return;
        }
        for (const VariantEntryData &row : _pendingVariants) {
            const QString label = u"⚠️ المتغير \""_s + row.size.value_or(QString()) + u" - "_s +
                                  row.color.value_or(QString()) + u"\""_s;
            // Written as a negated comparison so that a NaN cost is refused too; "costPrice <= 0"
            // would let it through. The retail price below is tested the same way.
            if (!(row.costPrice > 0)) {
                _showErrorSnackBar(label + u" يحتاج سعر تكلفة صحيح"_s);
                co_return;
            }
            if (row.quantity < 1) {
                _showErrorSnackBar(label + u" يحتاج كمية مخزون"_s);
                co_return;
            }
            if (!(row.retailPrice > 0)) {
                _showErrorSnackBar(label + u" يحتاج سعر بيع"_s);
                co_return;
            }
        }
    }
    // 4-5. Saving starts, for the loaded shop.
    setLoading(true);
    // Read once and used for the rest of the save, so a change of shop during one of the waits
    // cannot split the product, its pictures and its variants between two shops.
    const std::optional<QString> shopId = currentShopId();
    if (!shopId) {
        _showErrorSnackBar(u"ما انتحمّلت معلومات المحل"_s);
        setLoading(false);
        co_return;
    }

    // The product a failed variant step left: only its rows remain to add.
    if (m_awaitingVariants && m_product && m_product->id) {
        // m_product was set when the product was created, so this branch must come before the
        // creation below, which would otherwise try to add the same product again. The form closes
        // once no row has failed.
        const bool all = co_await saveVariants(*m_product->id, *shopId);
        if (alive.expired())
            co_return;
        setLoading(false);
        if (all) {
            _isDirty = false;
            leave(true);
        }
        co_return;
    }

    // 6. Prices and cost.
    const PriceMap pricesIqd = priceMap(h.retailIqd, h.wholesaleIqd, h.vipIqd);
    const PriceMap pricesUsd = priceMap(h.retailUsd, h.wholesaleUsd, h.vipUsd);
    const double rate = m_services->rate ? m_services->rate->rate() : PosExchangeRate::kFallbackRate;
    const double costIqd = amountOf(h.costIqd);
    const double costUsd = amountOf(h.costUsd);
    // A typed dinar cost wins; otherwise the dollar cost is converted. With no dinar cost, 10
    // dollars and a rate of 1500, the cost is 15000. With neither it is 0.
    const double cost = costIqd > 0 ? costIqd : costUsd > 0 ? costUsd * rate : 0;
    // Needs both the dollar choice and a dollar cost above 0. When it holds, a new product without
    // variants gets its dollar cost and currency in the draft, and the converted cost is left
    // unset.
    const bool usdPurchase = _costCurrency == u"USD"_s && costUsd > 0;

    // 7. Barcode.
    QString barcode = h.barcode.text().trimmed();
    // The generated barcode is written back into the field, so a repeated save uses the same one
    // and saveVariants, which reads the field again, builds its SKUs from it.
    if (barcode.isEmpty()) {
        barcode = _generateAutomaticBarcode();
        h.barcode.setText(barcode);
        showMessage(u" تم توليد باركود تلقائي: "_s + barcode, int(ToastKind::warning), 3000);
    }

    // 10. Units.
    const std::optional<QString> unit = textOrNone(h.unit);
    // Purchase and sale units fall back to the base unit when left empty.
    const std::optional<QString> purchaseUnit = textOrNone(h.purchaseUnit) ? textOrNone(h.purchaseUnit) : unit;
    const std::optional<QString> saleUnit = textOrNone(h.saleUnit) ? textOrNone(h.saleUnit) : unit;
    const std::optional<double> factor = optionalAmount(h.conversionFactor);
    // Conversion counts only between two different units with a factor above 0: carton to piece
    // with 12 is on, piece to piece with 12 is off. The typed factor is stored either way.
    const bool unitConversion = factor && *factor > 0 && purchaseUnit && saleUnit && *purchaseUnit != *saleUnit;

    // 11-12. The edit's refusals come before anything is stored or registered, so a refused
    // save leaves no picture file or brand behind.
    std::optional<Product> stored;
    if (m_isEditing) {
        // The form may have been open for a while, so the edit starts from a fresh copy; building
        // on m_product could write back an old stock or cost.
        stored = co_await m_services->products->getProduct(*shopId, *m_product->id);
        if (alive.expired())
            co_return;
        if (!stored)
            throw std::runtime_error("the edited product is no longer stored");
        // Refuses only the switch from no variants to variants while stock remains. A product that
        // already has variants passes whatever its stock.
        if (!stored->hasVariants && _hasVariants && stored->stock > 0) {
            _showErrorSnackBar(u"لا يمكن تفعيل المتغيرات لمنتج لديه مخزون. صفّر المخزون أولاً عبر الجرد/تعديل المخزون ثم فعّل المتغيرات."_s);
            setLoading(false);
            co_return;
        }
        const std::optional<Product> holder = co_await m_services->products->getProductByBarcode(*shopId, barcode);
        if (alive.expired())
            co_return;
        // The product being edited may itself hold the barcode, so only a match with a different
        // id is refused.
        if (holder && holder->id != m_product->id) {
            setLoading(false);
            _showErrorSnackBar(u"باركود مستخدم بمنتج آخر: "_s + holder->name);
            co_return;
        }
    }

    // 8. New pictures, each stored once: a stopped save's files are reused by the next try.
    QStringList newRefs;
    int notStored = 0;
    // A new product has no id yet, so its picture files are stored under a temporary key made from
    // the current time in microseconds.
    const QString productKey = m_isEditing ? *m_product->id
                                           : u"temp_"_s + QString::number(m_services->clock->now().toMicros());
    for (const QString &file : std::as_const(_newImages)) {
        // The map goes from the chosen file to its stored reference. It is filled as each picture
        // succeeds, so a save that stops later does not store those files a second time.
        if (const auto kept = m_storedNewImages.constFind(file); kept != m_storedNewImages.cend()) {
            newRefs.append(*kept);
            continue;
        }
        try {
            const QString ref = co_await m_services->images->saveProductImageLocally(file, productKey, *shopId);
            if (alive.expired())
                co_return;
            m_storedNewImages.insert(file, ref);
            newRefs.append(ref);
        } catch (const std::exception &e) {
            // One picture that cannot be stored does not stop the save; it is left out of the list
            // and counted for the warning at the end.
            qCWarning(lcProductForm) << "picture" << file << "not stored:" << e.what();
            ++notStored;
        }
    }
    // New pictures come first in the list, followed by the existing ones the form still shows.
    QStringList imageUrls = newRefs;
    if (m_isEditing)
        for (QString ref : std::as_const(_existingImageUrls)) {
            // A picture uploaded while the form was open: the stored address stands for it.
            if (ref.startsWith(u"local://"_s) && !stored->imageUrls.contains(ref)) {
                const QString name = fileNameOf(ref);
                for (const QString &now : stored->imageUrls)
                    if (!now.startsWith(u"local://"_s) && now.contains(name))
                        ref = now;
            }
            // Skips a picture already listed, which can happen when two references resolve to the
            // same stored address.
            if (!imageUrls.contains(ref))
                imageUrls.append(ref);
        }

    // 9. Brand.
    std::optional<QString> brandName;
    // With no brand chosen, a typed name is registered first. If that gives no id, a new product
    // still carries the typed name, while an edit carries no brand name.
    if (!_selectedBrandId) {
        if (const std::optional<QString> typed = _getBrandNameFromForm()) {
            std::optional<QString> id;
            try {
                id = m_services->brands->createBrand(*typed);
            } catch (const std::exception &e) {
                qCInfo(lcProductForm) << "brand not registered:" << e.what();
            }
            if (id) {
                _selectedBrandId = id;
                _showSuccessSnackBar(u"✅ انتسجّلت الماركة: "_s + *typed);
                brandName = typed;
            } else if (!m_isEditing) {
                brandName = typed;
            }
        }
    } else {
        const auto found = std::find_if(_brands.cbegin(), _brands.cend(),
                                        [&](const Brand &b) { return b.id == *_selectedBrandId; });
        // A chosen id missing from the form's list stops the save when the brand service does hold
        // brands. If the service holds none, the save goes on without a name.
        if (found == _brands.cend() && !m_services->brands->state().brands.isEmpty())
            throw std::runtime_error("the chosen brand is not among the shop's brands");
        if (found != _brands.cend())
            brandName = found->name;
    }

    // The category: the name chosen or typed.
    std::optional<QString> category = _selectedCategory;
    // kNewCategory is a marker in the selection, not a category, so it is swapped for the typed
    // name before it can reach the product. A blank result means no category.
    if (category && *category == kNewCategory)
        category = textOrNone(h.category);
    if (category && category->trimmed().isEmpty())
        category.reset();

    int notQueued = 0;
    QString productId;
    if (m_isEditing) {
        // 13. The edit over the product as stored now: its stock, its cost (locked while editing)
        // and the fields the form does not carry stay as they are stored.
        Product p = *stored;
        p.name = h.name.text().trimmed();
        p.description = textOrNone(h.description);
        p.category = category;
        // The id has to follow the name. No category clears it, an unchanged name keeps the stored
        // id, and a different name is looked up: changing "Shoes" to "Bags" takes the id for
        // "Bags".
        if (!category)
            p.categoryId.reset();
        else if (m_openedCategoryId && m_openedCategoryName == category)
            p.categoryId = stored->categoryId;
        else
            p.categoryId = m_services->categoryIdOf(*category);
        p.brandId = _selectedBrandId;
        p.brand = brandName;
        p.barcode = barcode;
        p.location = textOrNone(h.location);
        p.unit = unit;
        p.purchaseUnit = purchaseUnit;
        p.saleUnit = saleUnit;
        p.conversionFactor = factor;
        p.hasUnitConversion = unitConversion;
        p.expiryDate = expiry;
        // With the expiry card off, the batch number is cleared here, and expiry is empty as well
        // because step 2 was skipped.
        p.batchNumber = _showExpiryFields ? textOrNone(h.batchNumber) : std::nullopt;
        p.enableExpiryAlerts = _enableExpiryAlerts;
        p.useFEFO = _useFEFO;
        p.hasVariants = _hasVariants;
        p.trackSerial = _trackSerial;
        p.showInOnlineStore = _showInOnlineStore;
        p.defaultWarrantyMonths = _defaultWarrantyMonths;
        p.notes = textOrNone(h.notes);
        p.partNumber = textOrNone(h.partNumber);
        p.alternateNumbers = _alternateNumbers;
        p.fitment = _fitment;
        p.model = textOrNone(h.model);
        p.material = textOrNone(h.material);
        p.pricesIqd = pricesIqd;
        p.pricesUsd = pricesUsd;
        p.lowStockThreshold = optionalWhole(h.lowStockThreshold);
        p.shopId = *shopId;
        p.imageUrls = imageUrls;
        p.updatedAt = m_services->clock->now();
        p = p.withPriceDefaults();
        const bool updated = co_await m_services->controller->updateProduct(p);
        if (alive.expired())
            co_return;
        // Throwing hands over to _submitForm, which shows the error and ends the loading state.
        // The success message and the upload queue are not reached.
        if (!updated)
            throw std::runtime_error("the product controller refused the update");
        _showSuccessSnackBar(u"✅ انحدّث المنتج"_s);
        productId = *p.id;
        // Both the pictures stored just now and those from when the form opened are compared, so
        // an upload queued under either list is withdrawn if its picture is gone. This must run
        // before m_product is replaced below.
        QStringList before = stored->imageUrls;
        before.append(m_product->imageUrls);
        notQueued = followUploads(imageUrls, before, productId, *shopId);
        m_product = p;
    } else {
        // 14. A new product through the entry service.
        ProductDraft d;
        d.name = h.name.text().trimmed();
        d.description = textOrNone(h.description);
        d.category = category;
        d.brand = brandName;
        d.pricesIqd = pricesIqd;
        d.pricesUsd = pricesUsd;
        // Cost and opening stock come from the rows, not from the form's own cost and stock
        // fields. The cost is weighted by quantity: 2 pieces at 100 and 3 at 200 make 800 / 5 =
        // 160, with a stock of 5.
        if (_hasVariants) {
            double total = 0;
            std::int64_t pieces = 0;
            for (const VariantEntryData &row : std::as_const(_pendingVariants)) {
                total += double(row.quantity) * row.costPrice;
                pieces += row.quantity;
            }
            d.cost = pieces >= 1 ? total / double(pieces) : 0;
            d.initialStock = int(pieces);
        } else {
            if (!usdPurchase)
                d.cost = cost;
            d.initialStock = optionalWhole(h.stock).value_or(0);
        }
        d.location = textOrNone(h.location);
        d.unit = unit;
        if (_showExpiryFields) {
            // The draft takes the expiry as typed text, not as the timestamp the edit uses; step 2
            // has already shown that the text can be parsed.
            d.expiryDate = textOrNone(h.expiryDate);
            d.batchNumber = textOrNone(h.batchNumber);
        }
        d.enableExpiryAlerts = _enableExpiryAlerts;
        d.alertBeforeDays = 30;
        d.useFEFO = _useFEFO;
        d.lowStockThreshold = optionalWhole(h.lowStockThreshold);
        d.barcode = barcode;
        d.imageUrls = imageUrls;
        d.hasVariants = _hasVariants;
        d.trackSerial = _trackSerial;
        d.defaultWarrantyMonths = _defaultWarrantyMonths;
        if (usdPurchase) {
            d.lastPurchaseCurrency = u"USD"_s;
            d.lastUnitCostInPurchaseCurrency = costUsd;
        }
        d.purchaseUnit = purchaseUnit;
        d.saleUnit = saleUnit;
        d.conversionFactor = factor;
        d.hasUnitConversion = unitConversion;
        d.showInOnlineStore = _showInOnlineStore;
        d.partNumber = textOrNone(h.partNumber);
        d.alternateNumbers = _alternateNumbers;
        d.fitment = _fitment;
        d.model = textOrNone(h.model);
        d.material = textOrNone(h.material);
        m_lastDraft = d;

        ProductEntryOptions options;
        // Those who may not type a cost add without the cost check.
        options.enforceCostValidation = m_canTypeCost;
        const ProductEntryResult result =
            co_await m_services->entry->addOrUpdate(*m_services->brandRepository, d, *m_services->products, *shopId,
                                                    options);
        if (alive.expired())
            co_return;
        // Anything but a newly created product counts as not saved, including a result that
        // reports creation but carries no product.
        if (result.action != ProductEntryAction::created || !result.product) {
            // open() returns at once, so the wait happens in the co_await while the event loop
            // keeps running. The box is a child of the form and may be deleted with it; the
            // QPointer then turns null and deleteLater is skipped.
            QPointer<QMessageBox> box = new QMessageBox(this);
            box->setObjectName(u"productFormNotSavedDialog"_s);
            box->setWindowTitle(u"⚠️ ما انحفظ"_s);
            box->setText(u"⚠️ ما انحفظ"_s);
            box->setInformativeText(result.message.value_or(u"المنتج ما انضاف — الاسم أو الباركود مكرر"_s));
            box->addButton(u"حسناً"_s, QMessageBox::AcceptRole);
            box->open();
            co_await qCoro(box.data(), &QMessageBox::finished);
            if (box)
                box->deleteLater();
            if (!alive.expired())
                setLoading(false);
            co_return;
        }
        _showSuccessSnackBar(u"✅ انضاف المنتج"_s);
        // Kept on the form because a later save that adds only the remaining variant rows takes
        // the product id from here.
        m_product = *result.product;
        productId = result.product->id.value_or(QString());
        if (!productId.isEmpty())
            notQueued = followUploads(imageUrls, {}, productId, *shopId);
        // The new pictures belong to the product now.
        _existingImageUrls = result.product->imageUrls;
        // With the lists emptied, another save from this form does not store or attach the same
        // files again.
        _newImages.clear();
        m_storedNewImages.clear();
    }
    // Pictures that could not be stored and pictures that could not be queued are reported as one
    // number: 1 and 2 give a warning about 3. The product itself stays saved.
    if (notStored + notQueued > 0)
        showMessage(u"⚠️ "_s + QString::number(notStored + notQueued) + u" صورة ما انحفظت أو ما انضافت للرفع"_s,
                    int(ToastKind::warning), 3000);
    // The sync runs on its own and the form does not wait for it. The service is passed as a
    // parameter, not captured, so the coroutine's frame holds its own share and it survives the
    // form closing.
    if (!productId.isEmpty())
        startDetached(
            [](std::shared_ptr<SyncService> sync) -> QCoro::Task<void> { co_await sync->syncNow(); }(m_services->sync),
            u"product form sync"_s);

    if (!m_isEditing && _hasVariants && !_pendingVariants.isEmpty() && !productId.isEmpty()) {
        const bool all = co_await saveVariants(productId, *shopId);
        if (alive.expired())
            co_return;
        if (!all) {
            // The product exists: the form stays on it with the rows not created.
            m_awaitingVariants = true;
            // Rows are still unsaved, so the form counts as changed even though the product itself
            // is stored.
            _isDirty = true;
            setLoading(false);
            rebuild();
            co_return;
        }
    }
    // 15.
    _isDirty = false;
    setLoading(false);
    leave(true);
}

// Adds the pending rows in one batch and returns true when none failed; skipped duplicates do not
// count as failures. It also returns false when the form has gone, so the caller tests alive
// before using the answer.
QCoro::Task<bool> ProductFormScreen::saveVariants(QString productId, QString shopId)
{
    std::weak_ptr<bool> alive = m_alive;
    const QString barcode = m_holders->barcode.text().trimmed();
    QList<ProductVariant> records;
    for (const VariantEntryData &row : std::as_const(_pendingVariants)) {
        ProductVariant v;
        v.productId = productId;
        v.shopId = shopId;
        // Barcode 123 with size M and color Red gives "123-M - Red". A missing size or color
        // leaves its place empty.
        v.sku = barcode + u"-"_s + row.size.value_or(QString()) + u" - "_s + row.color.value_or(QString());
        // Size comes first and color second; the matching at the end of this method reads them by
        // position, so the order must not change.
        v.attributes = {{u"المقاس"_s, row.size.value_or(QString())}, {u"اللون"_s, row.color.value_or(QString())}};
        // A tier not typed above 0 sells at the retail price, so no tier is ever free and no margin
        // is taken over a zero price.
        const double retail = row.retailPrice;
        const double wholesale = row.wholesalePrice && *row.wholesalePrice > 0 ? *row.wholesalePrice : retail;
        const double vip = row.vipPrice && *row.vipPrice > 0 ? *row.vipPrice : retail;
        v.pricesIqd = {{u"retail"_s, retail}, {u"wholesale"_s, wholesale}, {u"vip"_s, vip}, {u"cost"_s, row.costPrice}};
        v.costPriceInPrimaryCurrency = row.costPrice;
        // The margin is the share of the selling price, not of the cost: a price of 200 over a
        // cost of 150 gives 50 / 200 = 0.25. Without a cost no margins are set.
        if (row.costPrice > 0) {
            QMap<QString, double> margins;
            for (const auto &[tier, price] : {std::pair{u"retail"_s, retail}, std::pair{u"wholesale"_s, wholesale},
                                              std::pair{u"vip"_s, vip}})
                if (price > 0)
                    margins.insert(tier, (price - row.costPrice) / price);
            v.profitMargins = margins;
        }
        v.lastPurchaseCurrency = row.purchaseCurrency;
        v.lastUnitCostInPurchaseCurrency = row.unitCostInPurchaseCurrency;
        v.stock = int(row.quantity);
        v.isActive = true;
        records.append(v);
    }
    m_lastVariantRecords = records;
    VariantBatchResult result;
    bool callFailed = false;
    // A thrown error and a result marked as failed are treated alike from here on, so the messages
    // and counts below have one failure case to handle.
    try {
        result = co_await m_services->variants->addVariants(productId, shopId, records);
    } catch (const std::exception &e) {
        qCWarning(lcProductForm) << "variants not added:" << e.what();
        callFailed = true;
    }
    callFailed = callFailed || result.failed;
    if (alive.expired())
        co_return false;
    const int rows = int(records.size());
    int created = callFailed ? 0 : result.createdCount();
    int duplicates = callFailed ? 0 : result.skippedDuplicateCount;
    // What was neither created nor skipped has failed: of 5 rows with 3 created and 1 duplicate, 1
    // failed.
    int failed = rows - created - duplicates;
    // An answer that accounts for none of the rows is handled like a failed call, so the save does
    // not pass as complete.
    if (callFailed || (created == 0 && duplicates == 0 && rows > 0)) {
        _showErrorSnackBar(u"عذراً، لم تُحفظ بعض المقاسات/الألوان"_s);
        created = 0;
        duplicates = 0;
        failed = rows;
    }
    if (created > 0) {
        // Drops the variant list held for this product, so a page showing it reads the new rows.
        m_services->container.invalidate(variantsForProductProvider, VariantQuery{shopId, productId});
        _showSuccessSnackBar(u"✅ انحفظت "_s + QString::number(created) + u" نوع"_s);
    }
    if (duplicates > 0)
        _showErrorSnackBar(u"ℹ️ تم تخطّي "_s + QString::number(duplicates) + u" تركيبة مكرّرة (موجودة مسبقاً)"_s);
    if (failed > 0)
        _showErrorSnackBar(u"⚠️ فشل إضافة "_s + QString::number(failed) + u" نوع، تأكد من صحة المدخلات"_s);
    // The rows created leave the list; the rest wait for the next save.
    QList<VariantEntryData> left;
    for (const VariantEntryData &row : std::as_const(_pendingVariants)) {
        // A created record belongs to a row when size and color both match, with a missing value
        // compared as empty text, just as it was written into the record.
        const bool made = std::any_of(result.createdVariants.cbegin(), result.createdVariants.cend(),
                                      [&](const ProductVariant &v) {
                                          return v.attributes.value(0).second == row.size.value_or(QString()) &&
                                                 v.attributes.value(1).second == row.color.value_or(QString());
                                      });
        if (!made)
            left.append(row);
    }
    // When some rows failed, skipped duplicates stay in the list beside them, since they are not
    // among the created ones. When none failed the list is emptied, duplicates included.
    _pendingVariants = failed > 0 ? left : QList<VariantEntryData>();
    co_return failed == 0;
}

} // namespace norvale
