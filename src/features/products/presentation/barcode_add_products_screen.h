/*
 * Declares a widget that gathers products as editable drafts and saves them in one batch, together
 * with the bundle of services it works with. A draft sits in an Entry beside a numeric key, and
 * the cards reach their draft through that key, so positions in the list may shift under them.
 * Access is held as a decision that starts at wait, with separate widgets for loading, refusal and
 * content. The lookup and the save are coroutines, while adding, removing and clearing are plain
 * calls.
 */
#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/products/application/catalogue_access.h"
#include "features/products/application/product_entry_result.h"
#include "features/products/application/product_lookup_result.h"
#include "features/products/application/scanned_product_draft.h"
#include "features/products/presentation/widgets/entry_refused_page.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class BarcodeFrameSource;
class KitMessageDialog;

// What the barcode entry works with.
struct BarcodeAddProductsServices {
    // Plain pointers that default to null. The struct deletes none of them, so the sources and the
    // clock have to live at least as long as the screen that uses them.
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    Clock *clock = nullptr;
    // The arguments come by value, so a coroutine behind this function can hold on to them across
    // a suspension without depending on the caller's strings.
    std::function<QCoro::Task<ProductLookupResult>(QString barcode, QString shopId)> lookupByBarcode;
    std::function<QCoro::Task<QList<ProductEntryResult>>(QList<ProductDraft> drafts, QString shopId)> addOrUpdateMany;
    // The camera for the scanner page; none on a machine without one.
    std::function<std::unique_ptr<BarcodeFrameSource>()> camera;

    // From the application's container; the access sources come from the caller.
    static BarcodeAddProductsServices from(ProviderContainer &container);
};

// New products added by scanning their barcodes one after another: each code becomes a card,
// prefilled from a public product database when one knows it, and all cards are saved at once.
class BarcodeAddProductsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إضافة منتجات بالباركود");
    static inline const QString kScanNew = QStringLiteral("مسح باركود جديد");
    static inline const QString kScan = QStringLiteral("مسح الباركود");
    static inline const QString kClearAll = QStringLiteral("مسح الكل");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoShop = QStringLiteral("ما في محل محدد");
    // Taken from the refused page's own constants, so the wording here cannot drift away from what
    // that page uses.
    static inline const QString kRefused = EntryRefusedPage::kRefused;
    static inline const QString kRefusedWhy = EntryRefusedPage::kRefusedWhy;
    static inline const QString kGlobalBadge = QStringLiteral("تم ملء البيانات من قاعدة البيانات العالمية");

    explicit BarcodeAddProductsScreen(BarcodeAddProductsServices services, QWidget *parent = nullptr);
    ~BarcodeAddProductsScreen() override;

    // Who may add products here (the bulk entry's right).
    static AccessDecision _canAddProducts(const CatalogueAccess &access) { return access.bulkEntry(); }

    void _scanNewBarcode();
    // By value, unlike the plain calls below: a reference held in a suspended coroutine could
    // outlive the caller's string.
    QCoro::Task<void> _lookupAndAddProduct(QString barcode);
    void _addProductFromGlobal(const GlobalProduct &product);
    void _addProductManual(const QString &barcode);
    void _showDuplicateDialog(const QString &productName);
    // The index is a position in the list at the time of the call. A card's delete button knows
    // only its key and works out the position just before calling.
    void _removeProduct(int index);
    void _clearAll();
    QCoro::Task<void> _saveAllProducts();
    void _showSnack(const QString &text);

    // ---- state, as the tests read it ----
    QList<ScannedProductDraft> drafts() const;
    bool isSaving() const { return m_saving; }
    bool isLookingUp() const { return m_lookingUp; }
    AccessDecision accessDecision() const { return m_decision; }
    QWidget *currentPage() const;
    QWidget *contentPage() const { return m_content; }
    QWidget *refusedPage() const { return m_refused; }
    QWidget *emptyState() const { return m_empty; }
    QList<QWidget *> cards() const;
    QPushButton *scanButton() const { return m_scanNew; }
    QPushButton *saveButton() const { return m_saveAll; }
    QLabel *counterChip() const { return m_counter; }
    KitMessageDialog *openDialog() const { return m_dialog; }
    const QString &lastMessage() const { return m_lastMessage; }
    // Edits a draft as its card's fields do.
    void editDraft(int index, const std::function<void(ScannedProductDraft &)> &edit);

Q_SIGNALS:
    void lookupFinished();
    void saveFinished();

private:
    static inline const QString kPrimaryStyle =
        QStringLiteral("QPushButton{border:none;border-radius:6px;padding:6px 14px;min-height:28px;"
                       "background:#2E7D32;color:white;}QPushButton:disabled{background:#A5D6A7;}");

    // Pairs a draft with the key that its card's callbacks capture. The draft may move to another
    // index when an earlier one goes, but its key stays with it.
    struct Entry {
        quint64 key;
        ScannedProductDraft draft;
    };

    QWidget *_buildProductsList();
    QWidget *_buildProductCard(const Entry &entry, int index);
    QWidget *_buildEditableField(const QString &initial, const QString &label,
                                 std::function<void(const QString &)> onChange, QWidget *parent);
    QWidget *_buildNumberField(const QString &initial, const QString &label,
                               std::function<void(const QString &)> onChange, QWidget *parent, bool isInt = false,
                               const QString &suffix = QString());
    QWidget *_buildEmptyState();
    QWidget *buildContent();
    QWidget *buildRefusedPage();
    void refreshAccess();
    void rebuildCards();
    void refreshControls();
    void append(ScannedProductDraft draft);
    // Callers test the result for null and use it at once. A pointer into m_entries would not
    // survive the list growing or shrinking, so a field looks its entry up again on each edit.
    Entry *entryByKey(quint64 key);
    std::optional<QString> shopId() const;
    void showDialog(KitMessageDialog *dialog);
    void leave();

    BarcodeAddProductsServices m_services;
    QList<Entry> m_entries;
    // Source of the entries' keys, starting at 1. Two live entries must not share a key, or an
    // edit made on one card could land in the other's draft.
    quint64 m_nextKey = 1;
    // Starts at wait, so that the screen neither lets anyone in nor refuses them before the access
    // sources have been asked.
    AccessDecision m_decision = AccessDecision::wait;
    bool m_saving = false;
    bool m_lookingUp = false;
    QString m_lastMessage;

    // Has no default value, unlike the pointers below it, so the constructor has to set it.
    QStackedLayout *m_pages;
    QWidget *m_loading = nullptr;
    QWidget *m_refused = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_spinner = nullptr;
    QPushButton *m_scanNew = nullptr;
    QPushButton *m_saveAll = nullptr;
    QWidget *m_sweep = nullptr;
    QStackedLayout *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_listHolder = nullptr;
    // Both this and m_listHolder are created by _buildProductsList() and are null until it has
    // run.
    QVBoxLayout *m_list = nullptr;
    QList<QWidget *> m_cards;
    // A QPointer turns null by itself when the dialog is deleted, so openDialog() cannot return a
    // dangling pointer.
    QPointer<KitMessageDialog> m_dialog;
};

} // namespace norvale
