#pragma once

#include "core/base/timestamp.h"
#include "features/purchase_orders/domain/purchase_order.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
#include <QDialog>
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class Clock;
class ProductRepository;
class PurchaseOrderController;
class TextController;
struct Product;

// Books the goods that arrived for one order, line by line: the quantity now, and where the shop
// tracks expiry, the batch's expiry date and number; optionally new dinar prices for the
// products received. It checks what was typed, hands it to the controller and stays open with
// its entries on any refusal, showing why. Lines of one product and variant share one quantity
// field, whose limit is what remains of all of them.
class ReceivePurchaseOrderScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("استلام بضاعة");
    static inline const QString kConfirm = QStringLiteral("تأكيد الاستلام");
    static inline const QString kNoQuantity = QStringLiteral("اكتب كمية مستلمة واحدة على الأقل");
    static inline const QString kNeedRetail = QStringLiteral("اكتب سعر التجزئة على الأقل لتحديث الأسعار");
    static inline const QString kPriceWarning = QStringLiteral("اكتب أسعار صحيحة (لا يمكن أن تكون صفراً)");
    static inline const QString kDone = QStringLiteral("✅ انحدّث الاستلام والمخزون");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoExpiry = QStringLiteral("بدون تاريخ — يتبع تاريخ المنتج");
    static constexpr int kPickerDays = 3650;
    static constexpr int kPickerOpensAt = 365;

    struct Services {
        std::shared_ptr<PurchaseOrderController> controller;
        std::shared_ptr<ProductRepository> products;
        std::function<std::optional<QString>()> currentShopId;
        // Whether the current shop tracks expiry ("expiryTracking" of its features).
        std::function<bool()> expiryTracking;
        Clock *clock = nullptr;
    };

    ReceivePurchaseOrderScreen(Services services, PurchaseOrder order, QWidget *parent = nullptr);
    ~ReceivePurchaseOrderScreen() override;

    bool isLoading() const { return m_loading; }
    bool isSubmitting() const { return m_submitting; }
    bool priceUpdateOn() const { return m_priceUpdate; }
    // The last message the screen showed and whether it was a refusal.
    QString lastMessage() const { return m_lastMessage; }
    bool lastMessageIsError() const { return m_lastIsError; }
    // The expiry picker while it is open, else null.
    QDialog *expiryPicker() const { return m_picker; }

    static QString _lineKey(const PurchaseOrderItem &line);
    static QString _productIdFromLineKey(const QString &key);

    // Submits as either confirm control does.
    void _receiveItems();

Q_SIGNALS:
    // After a successful receipt: the screen is done, with the result true.
    void finished(bool received);

private:
    struct Card;
    void _initializeFields();
    void _loadProductBrand(const QString &productId, std::function<void()> next);
    void _initializePriceControllers();
    void _loadExistingProductPrices(QStringList productIds);
    QWidget *_buildInfoChip(const QString &caption, int value, const QString &color, QWidget *parent);
    QWidget *_buildBatchExpiryFields(const QString &key, QWidget *parent);
    QWidget *_buildPriceUpdateFields(const QString &productId, QWidget *parent);
    QWidget *_buildPriceField(const QString &label, TextController *holder, const QString &productId, QWidget *parent);
    QWidget *buildCard(const PurchaseOrderItem &line);
    void buildList();
    void setPriceUpdate(bool on);
    void setSubmitting(bool on);
    void openExpiryPicker(const QString &key);
    void showExpiry(const QString &key);
    void showMessage(const QString &message, bool error);
    QDate today() const;

    Services m_services;
    PurchaseOrder m_order;
    QHash<QString, TextController *> m_quantity;     // by line key
    QHash<QString, int> m_remaining;                  // by line key
    QHash<QString, std::optional<QDate>> m_expiry;    // by line key
    QHash<QString, TextController *> m_batch;         // by line key
    QHash<QString, std::optional<QString>> m_brand;   // by product id
    QHash<QString, std::array<TextController *, 3>> m_prices;  // by product id: retail, wholesale, VIP
    QHash<QString, bool> m_priceError;                // by product id
    bool m_loading = true;
    bool m_submitting = false;
    bool m_priceUpdate = false;

    QLabel *m_error = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QToolButton *m_headerConfirm = nullptr;
    QPushButton *m_confirm = nullptr;
    QList<QCheckBox *> m_switches;
    QMultiHash<QString, QWidget *> m_priceBoxes;      // by product id
    QMultiHash<QString, QLabel *> m_priceWarnings;    // by product id
    QMultiHash<QString, QLabel *> m_expiryLabels;     // by line key
    QMultiHash<QString, QToolButton *> m_expiryClears; // by line key
    QPointer<QDialog> m_picker;
    QString m_lastMessage;
    bool m_lastIsError = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace norvale
