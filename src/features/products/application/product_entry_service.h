#pragma once

#include "core/providers/provider_container.h"
#include "features/products/application/product_draft.h"
#include "features/products/application/product_entry_result.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

class BrandRepository;
class ProductRepository;

// How one addOrUpdate runs. The index and the taken set, when given, belong to the caller and are
// shared by the drafts of its batch.
struct ProductEntryOptions;

// The one road by which new products enter the catalogue. A draft whose name or barcode a product
// of the shop already has is skipped, and so is a sellable draft without cost, price or stock;
// what passes is cleaned (category, brand, barcode, price tiers, margins, unit conversion) and
// saved, with its opening stock as one saga when it has stock. An existing product is never
// changed.
class ProductEntryService {
public:
    // The shop's products by barcode and by name key, for one batch. It keeps of each product only
    // its id and creation time: the catalogue it is made from is never copied.
    class _ExistingIndex {
    public:
        // Which product holds a key that several products have.
        enum class Keeps {
            later,   // the one entered later
            // The one created first; of equal times, the greater id (the later in the store's key
            // order): whatever order they are entered in, the product a newest-first list ends with.
            oldest,
        };

        _ExistingIndex() = default;
        // Every product of the list, a later one replacing an earlier one under the same key.
        explicit _ExistingIndex(const QList<Product> &products);

        // The id of the product holding the code (trimmed) or the name key; none when no product does.
        std::optional<QString> byBarcode(const QString &barcode) const;
        std::optional<QString> byName(const QString &nameKey) const;
        bool hasName(const QString &nameKey) const { return m_byName.contains(nameKey); }
        bool hasBarcode(const QString &barcode) const { return m_byBarcode.contains(barcode); }
        QList<QString> barcodes() const { return m_byBarcode.keys(); }
        qsizetype size() const { return m_entries.size(); }

        // Enters the product under its name key and, when it has one, its trimmed barcode.
        void add(const Product &product, Keeps keeps = Keeps::later);
        void add(const QString &id, QStringView name, const std::optional<QString> &barcode, Timestamp createdAt,
                 Keeps keeps = Keeps::later);
        // The same with the trimmed barcode (empty for none) and the name key already made.
        void addKeyed(const QString &id, const QString &code, const QString &nameKey, Timestamp createdAt,
                      Keeps keeps = Keeps::later);
        // Every product of another index, each under the keys it holds there.
        void addAll(const _ExistingIndex &other, Keeps keeps = Keeps::later);
        // Room for this many products, so that filling the index does not grow its tables.
        void reserve(qsizetype count);

    private:
        struct Entry {
            QString id;
            Timestamp createdAt;
        };
        void put(QHash<QString, qsizetype> &table, const QString &key, qsizetype position, Keeps keeps);

        QList<Entry> m_entries;
        QHash<QString, qsizetype> m_byBarcode;
        QHash<QString, qsizetype> m_byName;
    };

    explicit ProductEntryService(ProviderContainer &container);

    QCoro::Task<ProductEntryResult> addOrUpdate(BrandRepository &brands, ProductDraft draft, ProductRepository &products,
                                                QString shopId);
    QCoro::Task<ProductEntryResult> addOrUpdate(BrandRepository &brands, ProductDraft draft, ProductRepository &products,
                                                QString shopId, const ProductEntryOptions &options);
    // One result per draft, in order; the shop's products are read once, and each saved draft is
    // seen by the drafts after it.
    QCoro::Task<QList<ProductEntryResult>> addOrUpdateMany(BrandRepository &brands, QList<ProductDraft> drafts,
                                                           ProductRepository &products, QString shopId);
    // The dry run of a whole table: what a save would refuse, row by row; writes nothing and reads
    // only the local catalogue, looking up the table's own names and codes.
    QList<ProductEntryResult> validateMany(const QList<ProductDraft> &drafts, ProductRepository &products,
                                           const QString &shopId) const;
    // The same against an index the caller loaded (a table checked again as the user edits it).
    QList<ProductEntryResult> validateMany(const QList<ProductDraft> &drafts, const _ExistingIndex &index) const;

    // The names' normal form for duplicate detection: trimmed, marks and tatweel dropped, hamza
    // forms, alef maqsura and teh marbuta folded (ؤ to و and ئ to ي too), white space runs as one
    // blank. Keys made by the shared search normaliser are not comparable with these.
    QString normalizeArabicText(QStringView text) const;
    // normalizeArabicText, lower-cased.
    QString nameKey(QStringView name) const;

    // ---- the steps, open to the benchmarks and tests ----
    _ExistingIndex _loadExisting(const QString &shopId, ProductRepository &products) const;
    // The shop's products that hold this name key or one of these codes, and no others: what one
    // draft can clash with, found in one walk of the catalogue's keys without hashing all of them.
    _ExistingIndex _loadExistingFor(const QString &shopId, ProductRepository &products, const QString &nameKey,
                                    const QStringList &codes) const;
    // The same for a whole table: the products holding one of these name keys or codes (trimmed),
    // found in one walk, their keys made on several threads. For these keys it answers as the
    // shop's whole index does, which a dry run of 500 rows in a shop of 300,000 need not build.
    _ExistingIndex _loadExistingFor(const QString &shopId, ProductRepository &products, const QSet<QString> &nameKeys,
                                    const QSet<QString> &codes) const;
    // The name keys and codes a dry run of these drafts looks up.
    void _keysOf(const QList<ProductDraft> &drafts, QSet<QString> &nameKeys, QSet<QString> &codes) const;
    // The wished code when it is not empty and no product of the batch has it; a generated
    // in-store code only for an empty one. None when the wished code is taken. A code counts as
    // taken when `taken` holds it or, when given, the index does.
    std::optional<QString> _ensureValidBarcode(const std::optional<QString> &wished, const QString &prefix,
                                               QSet<QString> &taken, const _ExistingIndex *index = nullptr) const;
    static bool _isNumeric(QStringView text);
    static QString _barcodePrefixFromShopId(QStringView shopId);
    static PriceMap _applyPriceDefaults(const PriceMap &pricesIqd);
    static QString _stripDiacritics(QStringView text);
    static QString _normalizeHamza(QStringView text);
    // The calendar day of an expiry text in Iraq: ISO-8601 (a date, or a date and time), or
    // day/month/year with "/", "-" or "." between. None when the text is no such date.
    static std::optional<QDate> _parseExpiryDay(QStringView text);

private:
    QCoro::Task<double> _currentRate(QString shopId) const;

    ProviderContainer &m_container;
};

struct ProductEntryOptions {
    // Callers that let some employees add products without a cost pass false.
    bool enforceCostValidation = true;
    ProductEntryService::_ExistingIndex *existingIndexCache = nullptr;
    // The codes the batch reserved besides those of the index's products.
    QSet<QString> *takenBarcodesCache = nullptr;
};

extern const Provider<ProductEntryService> productEntryServiceProvider;

} // namespace norvale
