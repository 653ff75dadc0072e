// Writes the store StoredStoreTest reads: every record of stored_store_records.h, through the
// record operations, sealed under the fixture's key, into the folder given (which must not hold a
// store yet). The committed copy under stored_store/ is its output; run it again only to record a
// new form of the store, never to make a changed form pass.

#include "stored_store_records.h"

#include "core/storage/secure_key_store.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>
#include <exception>
#include <memory>

using namespace norvale;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: stored_store_writer STORE_DIR\n");
        return 2;
    }
    try {
        auto keys = std::make_shared<MemoryKeyStore>();
        keys->values().insert(QString::fromUtf16(LocalStorageService::kKeyEntry), test::stored_store::keyText());
        LocalStorageService store(LocalStorageService::Options{QString::fromLocal8Bit(argv[1]), keys});
        QCoro::waitFor(store.initialize());
        test::stored_store::writeEveryRecord(store, test::stored_store::everyRecord());
        QCoro::waitFor(store.saveAuditEntry(test::stored_store::kShop, test::stored_store::auditEntry()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stored_store_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
