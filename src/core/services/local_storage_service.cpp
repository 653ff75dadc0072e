#include "core/services/local_storage_service.h"

#include "core/base/async.h"
#include "core/storage/timestamp_adapter.h"

#include <QCoroSignal>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcLocalStore, "norvale.localstore")

namespace norvale {

namespace {

constexpr int kRetryDelayMs = 100;
// Deletions a box may gather before its file is compacted.
constexpr int kCompactAfterDeletions = 50;

QString keyEntry()
{
    return QString::fromUtf16(LocalStorageService::kKeyEntry);
}

QString encodeKey(const QByteArray &key)
{
    // URL-safe alphabet with "=" padding: 44 characters for 32 bytes.
    return QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding));
}

// Throws FormatError unless `text` is URL-safe Base64 of exactly 32 bytes.
QByteArray decodeKey(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    if (QString::fromLatin1(latin) != text)
        throw FormatError(u"the stored key is not Base64 text"_s);
    const auto decoded = QByteArray::fromBase64Encoding(
        latin, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(u"the stored key is not URL-safe Base64"_s);
    if (decoded.decoded.size() != BoxStore::kKeyLength)
        throw FormatError(u"the stored key is "_s + QString::number(decoded.decoded.size()) + u" bytes long, not 32"_s);
    return decoded.decoded;
}

// A migration first moves a plain box's entries into this encrypted companion (in the same commit
// that empties the plain box), then into the box reopened with the key. The entries therefore sit
// in exactly one of the two at every moment, and a power cut at any point loses nothing.
QString migrationBoxName(const QString &boxName)
{
    return boxName + u"~migrating"_s;
}

bool cannotDecrypt(const BoxStoreError &error)
{
    return error.reason() == BoxStoreError::Reason::CannotDecrypt;
}

} // namespace

QString LocalStorageService::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"hive"_s);
}

const QStringList &LocalStorageService::startBoxes()
{
    static const QStringList boxes{
        u"products"_s,          u"sales"_s,          u"clients"_s,           u"suppliers"_s,
        u"purchase_orders"_s,   u"categories"_s,     u"expenses"_s,          u"returns"_s,
        u"cost_layers"_s,       u"supplier_payments"_s, u"employees"_s,      u"consumed_cost_layers"_s,
        u"brands"_s,            u"discounts"_s,      u"shops"_s,             u"receipt_templates"_s,
        u"customer_reports"_s,  u"supplier_reports"_s, u"inventory_movements"_s, u"sync_queue"_s,
        u"cash_drawer_sessions"_s, u"dead_letter"_s, u"exchange_rates"_s,    u"cash_movements"_s,
        u"owner_transactions"_s, u"online_orders"_s, u"installment_plans"_s, u"installment_payments"_s,
        u"serial_numbers"_s,    u"composite_products"_s, u"product_modifiers"_s, u"product_variants"_s,
        u"inventory_counts"_s,  u"loyalty_cache"_s,      u"client_payments"_s,
    };
    return boxes;
}

const QStringList &LocalStorageService::clearedBoxes()
{
    // sync_queue is left out on purpose: see clearAllShopData.
    static const QStringList boxes{
        u"products"_s,         u"sales"_s,            u"clients"_s,           u"suppliers"_s,
        u"purchase_orders"_s,  u"categories"_s,       u"expenses"_s,          u"returns"_s,
        u"cost_layers"_s,      u"supplier_payments"_s, u"employees"_s,        u"consumed_cost_layers"_s,
        u"brands"_s,           u"discounts"_s,        u"shops"_s,             u"receipt_templates"_s,
        u"inventory_movements"_s, u"cash_drawer_sessions"_s, u"exchange_rates"_s, u"cash_movements"_s,
        u"owner_transactions"_s, u"online_orders"_s,  u"installment_plans"_s, u"installment_payments"_s,
        u"serial_numbers"_s,   u"composite_products"_s, u"product_modifiers"_s, u"product_variants"_s,
        u"inventory_counts"_s,  u"loyalty_cache"_s,      u"client_payments"_s,    u"report_cache"_s,
        u"accounts"_s,
        // The customer and supplier report caches hold clients' and suppliers' names and debts:
        // they must not outlive the account that made them.
        u"customer_reports"_s,  u"supplier_reports"_s,
    };
    return boxes;
}

LocalStorageService::LocalStorageService(Options options, QObject *parent)
    : QObject(parent), m_directory(std::move(options.directory)), m_keyStore(std::move(options.keyStore)),
      m_clock(options.clock ? options.clock : &Clock::system())
{
}

LocalStorageService::~LocalStorageService()
{
    // The features' attachments may hold boxes and watch them: they go first.
    m_attachments.clear();
    m_handles.clear();
    m_store.reset();
}

// ---- initialisation ----

QCoro::Task<void> LocalStorageService::initialize()
{
    if (m_initialized)
        co_return;
    co_await _ensureInitialized();
    m_initialized = true;
}

QCoro::Task<void> LocalStorageService::_ensureInitialized()
{
    if (m_ready)
        co_return;
    std::shared_ptr<Attempt> attempt = m_attempt;
    if (!attempt) {
        attempt = std::make_shared<Attempt>();
        m_attempt = attempt;
        startDetached(runAttempt(attempt), u"open the local store"_s);
    }
    while (!attempt->done)
        co_await qCoro(this, &LocalStorageService::initializationSettled);
    if (attempt->error)
        std::rethrow_exception(attempt->error);
}

QCoro::Task<void> LocalStorageService::runAttempt(std::shared_ptr<Attempt> attempt)
{
    std::exception_ptr error;
    try {
        co_await _initializeAsync();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qCWarning(lcLocalStore) << "the local store could not be opened:" << describeException(error);
    attempt->error = error;
    attempt->done = true;
    // A failed attempt is forgotten, so the next caller starts a fresh one.
    if (m_attempt == attempt)
        m_attempt.reset();
    m_ready = !error;
    Q_EMIT initializationSettled();
}

QCoro::Task<void> LocalStorageService::_initializeAsync()
{
    if (!m_store)
        m_store = std::make_unique<BoxStore>(m_directory);

    co_await _initHiveEncryption();

    try {
        if (!m_store->isAdapterRegistered(TimestampAdapter::kTypeId))
            m_store->registerAdapter(std::make_shared<TimestampAdapter>());
    } catch (const std::exception &e) {
        qCWarning(lcLocalStore) << "timestamp adapter not registered:" << e.what();
    }

    for (const QString &name : startBoxes()) {
        std::shared_ptr<Box> box = co_await _safeOpenBox(name);
        m_handles.insert(name, std::move(box));
    }
    qCInfo(lcLocalStore) << "local store open," << (m_cipherKey ? "encrypted" : "NOT encrypted") << "in" << m_directory;
}

QCoro::Task<void> LocalStorageService::_initHiveEncryption()
{
    // Sealed entries open only under the key that sealed them. While any exist, no new key is made
    // in its place, whatever the key store answers: the start fails and both are left as they are.
    const bool sealedEntriesExist = m_store->hasEncryptedEntries();
    std::optional<QString> stored;
    bool readFailed = false;
    try {
        stored = co_await m_keyStore->read(keyEntry());
    } catch (const std::exception &e) {
        if (sealedEntriesExist)
            throw LocalStoreError(LocalStoreError::Reason::KeyStoreUnreadable,
                                  u"The secure key store could not be read ("_s + QString::fromUtf8(e.what())
                                      + u"); the local store was not opened and its key was left as it is."_s);
        readFailed = true;
        qCWarning(lcLocalStore) << "the key store could not be read; no sealed box exists, so a new key is made:" << e.what();
    }

    if (stored) {
        try {
            m_cipherKey = decodeKey(*stored);
            co_return;
        } catch (const std::exception &e) {
            if (sealedEntriesExist)
                throw LocalStoreError(LocalStoreError::Reason::EncryptedWithoutKey,
                                      u"The stored key is malformed ("_s + QString::fromUtf8(e.what())
                                          + u") and boxes sealed with a key exist; the local store was not opened and "
                                            u"the key was left as it is."_s);
            qCWarning(lcLocalStore) << "the stored key is malformed and is replaced:" << e.what();
        }
    } else if (sealedEntriesExist) {
        throw LocalStoreError(LocalStoreError::Reason::EncryptedWithoutKey,
                              u"The key store holds no key, but boxes sealed with one exist; the local store was not "
                              u"opened and no new key was made."_s);
    } else if (!readFailed) {
        const QByteArray key = BoxStore::generateSecureKey();
        bool written = true;
        try {
            co_await m_keyStore->write(keyEntry(), encodeKey(key));
        } catch (const std::exception &e) {
            written = false;
            qCWarning(lcLocalStore) << "the new key could not be stored:" << e.what();
        }
        if (written) {
            m_cipherKey = key;
            co_return;
        }
    }

    const QByteArray key = BoxStore::generateSecureKey();
    bool written = true;
    try {
        co_await m_keyStore->write(keyEntry(), encodeKey(key));
    } catch (const std::exception &e) {
        written = false;
        qCWarning(lcLocalStore) << "no key could be stored; this run keeps its boxes without encryption:" << e.what();
    }
    if (written)
        m_cipherKey = key;
    else
        m_cipherKey.reset();
}

bool LocalStorageService::_shouldCompact(int, int deletedCount)
{
    return deletedCount > kCompactAfterDeletions;
}

BoxOptions LocalStorageService::cipherOptions() const
{
    // A damaged entry is moved aside rather than costing its box: the rest stays readable.
    return BoxOptions{m_cipherKey, &LocalStorageService::_shouldCompact, true};
}

QCoro::Task<std::shared_ptr<Box>> LocalStorageService::_safeOpenBox(QString boxName)
{
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr error;
        bool closeEverything = false;
        try {
            if (m_store->isBoxOpen(boxName)) {
                try {
                    m_store->closeBox(boxName);
                } catch (const std::exception &e) {
                    closeEverything = attempt == 2;
                    qCWarning(lcLocalStore) << "closing" << boxName << "failed:" << e.what();
                }
            }
            if (closeEverything) {
                try {
                    m_store->closeAll();
                } catch (const std::exception &e) {
                    qCWarning(lcLocalStore) << "closing all boxes failed:" << e.what();
                }
                co_await m_clock->sleep(std::chrono::milliseconds(kRetryDelayMs));
            }
            co_return _openBoxWithCipher(boxName);
        } catch (...) {
            error = std::current_exception();
        }
        if (attempt >= 2)
            std::rethrow_exception(error);
        qCWarning(lcLocalStore) << "opening" << boxName << "failed, trying once more:" << describeException(error);
        co_await m_clock->sleep(std::chrono::milliseconds(kRetryDelayMs));
    }
}

std::shared_ptr<Box> LocalStorageService::_openBoxWithCipher(const QString &boxName)
{
    if (!m_cipherKey) {
        try {
            return m_store->openBox(boxName, BoxOptions{std::nullopt, &LocalStorageService::_shouldCompact});
        } catch (const BoxStoreError &e) {
            if (!cannotDecrypt(e))
                throw;
            // Its entries exist only under a key this run does not have. Opening it in plain would
            // mean emptying it; it stays on disk as it is, and the start fails so the user hears of it.
            throw LocalStoreError(LocalStoreError::Reason::EncryptedWithoutKey,
                                  u"The box "_s + boxName
                                      + u" was written with encryption, but no key could be stored in this run; "
                                        u"it was left untouched and the local store was not opened."_s);
        }
    }

    finishInterruptedMigration(boxName);
    try {
        return m_store->openBox(boxName, cipherOptions());
    } catch (const BoxStoreError &e) {
        // Any other failure (the disk, a damaged value) may pass; the box is never touched for it.
        if (!cannotDecrypt(e))
            throw;
    }
    try {
        return _migratePlainBox(boxName);
    } catch (const BoxStoreError &e) {
        if (!cannotDecrypt(e))
            throw;
    }
    // Not one entry opens, with the key or without one: they were sealed under another key, or
    // every one is damaged. They are set aside where they can still be inspected, and the box
    // starts afresh; a box that holds a readable entry never comes here.
    const int setAside = m_store->setAsideBox(boxName);
    qCWarning(lcLocalStore) << "no entry of box" << boxName << "opens under this run's key;" << setAside
                            << "entries were set aside and the box starts empty";
    return m_store->openBox(boxName, cipherOptions());
}

std::shared_ptr<Box> LocalStorageService::_migratePlainBox(const QString &boxName)
{
    std::shared_ptr<Box> plain = m_store->openBox(boxName, BoxOptions{});
    const QMap<QString, QVariant> entries = plain->entries();
    if (entries.isEmpty()) {
        plain->close();
        return m_store->openBox(boxName, cipherOptions());
    }
    qCInfo(lcLocalStore) << "encrypting box" << boxName << "with" << entries.size() << "entries";
    const QString stagingName = migrationBoxName(boxName);
    std::shared_ptr<Box> staging = m_store->openBox(stagingName, BoxOptions{m_cipherKey, {}, true});
    {
        WriteGroup group(*m_store);
        staging->putAll(entries);
        plain->clear();
        group.commit();
    }
    plain->close();
    std::shared_ptr<Box> box = m_store->openBox(boxName, cipherOptions());
    {
        WriteGroup group(*m_store);
        box->putAll(staging->entries());
        staging->clear();
        group.commit();
    }
    m_store->deleteBoxFromDisk(stagingName);
    return box;
}

void LocalStorageService::finishInterruptedMigration(const QString &boxName)
{
    const QString stagingName = migrationBoxName(boxName);
    if (!m_store->boxExists(stagingName))
        return;
    std::shared_ptr<Box> staging;
    try {
        staging = m_store->openBox(stagingName, BoxOptions{m_cipherKey, {}, true});
    } catch (const BoxStoreError &e) {
        if (!cannotDecrypt(e))
            throw;
        qCWarning(lcLocalStore) << "an interrupted encryption of" << boxName << "was made under a lost key";
        m_store->deleteBoxFromDisk(stagingName);
        return;
    }
    if (!staging->isEmpty()) {
        // The plain box was emptied in the commit that filled the companion, so the box itself
        // holds nothing yet and opens under the key.
        qCInfo(lcLocalStore) << "finishing the interrupted encryption of" << boxName;
        std::shared_ptr<Box> box = m_store->openBox(boxName, cipherOptions());
        WriteGroup group(*m_store);
        box->putAll(staging->entries());
        staging->clear();
        group.commit();
    }
    m_store->deleteBoxFromDisk(stagingName);
}

std::shared_ptr<Box> LocalStorageService::_ensureBoxOpen(std::shared_ptr<Box> &handle, const QString &boxName)
{
    if (handle && handle->isOpen())
        return handle;
    try {
        handle = _openBoxWithCipher(boxName);
    } catch (const std::exception &e) {
        qCWarning(lcLocalStore) << "reopening" << boxName << "failed, trying once more:" << e.what();
        handle = _openBoxWithCipher(boxName);
    }
    return handle;
}

// ---- box watch ----

std::unique_ptr<BoxWatch> LocalStorageService::watchBox(const QString &boxName)
{
    auto watch = std::make_unique<BoxWatch>(boxName);
    startDetached(attachWatch(QPointer<BoxWatch>(watch.get()), boxName), u"watch box "_s + boxName);
    return watch;
}

QCoro::Task<void> LocalStorageService::attachWatch(QPointer<BoxWatch> watch, QString boxName)
{
    try {
        co_await _ensureInitialized();
    } catch (const std::exception &e) {
        qCDebug(lcLocalStore) << "watch of" << boxName << "ends: the store did not open:" << e.what();
        if (watch)
            watch->finish();
        co_return;
    }
    if (!watch)
        co_return;
    try {
        std::shared_ptr<Box> box = m_store->openedBox(boxName);
        if (!box)
            box = _openBoxWithCipher(boxName);
        watch->attach(std::move(box));
        co_return;
    } catch (const std::exception &e) {
        qCWarning(lcLocalStore) << "watch of" << boxName << "could not take the box, opening it again:" << e.what();
    }
    try {
        watch->attach(_openBoxWithCipher(boxName));
    } catch (const std::exception &e) {
        qCWarning(lcLocalStore) << "watch of" << boxName << "ends:" << e.what();
        watch->finish();
    }
}

// ---- notices ----

void LocalStorageService::notifyChange(const QString &collectionPath, const QString &shopId)
{
    const QString collection = collectionPath.section(u'/', 0, 0);
    if (collection == u"products"_s)
        notifyProductsChanged(shopId);
    else if (collection == u"purchase_orders"_s)
        notifyPurchaseOrdersChanged(shopId);
    else if (collection == u"suppliers"_s)
        notifySuppliersChanged(shopId);
}

void LocalStorageService::notifyProductsChanged(const QString &shopId)
{
    Q_EMIT productsChanged(shopId);
}

void LocalStorageService::notifyPurchaseOrdersChanged(const QString &shopId)
{
    Q_EMIT purchaseOrdersChanged(shopId);
}

void LocalStorageService::notifySuppliersChanged(const QString &shopId)
{
    Q_EMIT suppliersChanged(shopId);
}

// ---- clearing ----

QCoro::Task<int> LocalStorageService::clearAllShopData(QSet<QString> keep)
{
    co_await _ensureInitialized();
    int emptied = 0;
    for (const QString &name : clearedBoxes()) {
        if (keep.contains(name))
            continue;
        std::shared_ptr<Box> box = m_handles.value(name);
        // A box opened on first use (the report cache) may not be open yet in this run: it is
        // opened to be emptied, since what it kept from an earlier run is still on disk.
        if (!box && !startBoxes().contains(name)) {
            try {
                box = boxFor(name, records::Access::reopen);
            } catch (const std::exception &e) {
                qCWarning(lcLocalStore) << "clearing" << name << "failed: the box did not open:" << e.what();
                continue;
            }
        }
        if (!box || !box->isOpen()) {
            qCWarning(lcLocalStore) << "clearing skipped" << name << ": the box is not open";
            continue;
        }
        try {
            box->clear();
            ++emptied;
        } catch (const std::exception &e) {
            qCWarning(lcLocalStore) << "clearing" << name << "failed:" << e.what();
        }
    }
    co_return emptied;
}

int LocalStorageService::setAsideEntryCount() const
{
    return m_store ? m_store->setAsideCount() : 0;
}

QCoro::Task<void> LocalStorageService::clearAuthData()
{
    // The store holds no sign-in data of its own.
    co_await _ensureInitialized();
}

} // namespace norvale
