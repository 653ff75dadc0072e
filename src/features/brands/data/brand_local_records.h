#pragma once

#include "core/services/local_records.h"
#include "features/brands/domain/brand.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class LocalStorageService;

struct BrandForm {
    using Record = Brand;  // Brand.toMap, read with the key's id
    static const RecordCodec<Record> codec;
    static bool isActive(const Record &r) { return r.isActive; }
    static QString name(const Record &r) { return r.name; }
};

// The brands of the local store (box "brands", keys <shop id>_<brand id>). All of them throw
// LocalStoreError (NotInitialized) before the store is open.
class BrandLocalRecords {
public:
    explicit BrandLocalRecords(LocalStorageService &store) : m_store(store) {}

    // A failed write is logged and dropped.
    void saveBrand(const QString &shopId, const Brand &brand);
    // The same save raising its failure, for writers that must report it.
    void storeBrand(const QString &shopId, const Brand &brand);
    // None for an unreadable entry (logged).
    std::optional<Brand> getBrand(const QString &shopId, const QString &brandId);
    // Active brands only, by name in character-code order; empty when the box can't be read.
    QList<Brand> getAllBrands(const QString &shopId);

private:
    LocalStorageService &m_store;
};

} // namespace norvale
