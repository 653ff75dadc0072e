#pragma once

#include "features/inventory/domain/serial_number.h"
#include "features/pos/application/serial_checkout_guard.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace norvale {

class ProviderContainer;

// The serials of one cart line: the product's units in stock (of the line's variant when it has
// one) to tick, or to scan one by one into the field above the list. "تأكيد" closes with exactly
// `quantity` units ticked; "إلغاء", Escape and the window's close button close with nothing.
class SerialEntryDialog final : public QDialog {
    Q_OBJECT
public:
    static inline const QString kLoading = QStringLiteral("جاري تحميل الأرقام التسلسلية...");
    static inline const QString kLoadFailed = QStringLiteral("تعذّر تحميل الأرقام التسلسلية: ");
    static inline const QString kNoneInStock = QStringLiteral("لا توجد أرقام تسلسلية متوفرة بالمخزون لهذا المنتج");
    static inline const QString kNotAvailable = QStringLiteral("هذا الرقم مو متوفر بالمخزون لهذا المنتج: ");
    static inline const QString kEnoughChosen = QStringLiteral("اخترت العدد المطلوب، شيل علامة رقم حتى تبدّله");

    struct Services {
        // The product's units in stock, of the variant when one is given.
        std::function<QCoro::Task<QList<SerialNumber>>(QString productId, QString shopId, std::optional<QString> variantId)>
            loadSerials;
    };

    SerialEntryDialog(Services services, Product product, QString shopId, int quantity,
                      std::optional<QString> variantId = std::nullopt, QWidget *parent = nullptr);
    ~SerialEntryDialog() override;

    // Ticks these units (by id) when they are in the list: the line's earlier choice.
    void setChosen(const QList<SerialNumber> &serials);
    // Leaves these units (by id) out of the list: other lines of the cart carry them.
    void setExcludedIds(QSet<QString> ids);

    // The ticked units in list order; none unless the dialog closed with "تأكيد".
    std::optional<QList<SerialNumber>> result() const { return m_result; }
    QList<SerialNumber> ticked() const;
    const QList<SerialNumber> &listed() const { return m_listed; }

    enum class Body { loading, failed, empty, list };
    Body body() const { return m_body; }
    QString statusText() const;
    QListWidget *list() const { return m_list; }
    QLineEdit *scanField() const { return m_scan; }
    QLabel *counterLabel() const { return m_counter; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Opens the dialog for the request over the parent's window and answers once, when it closes.
    static QCoro::Task<std::optional<QList<SerialNumber>>> ask(QWidget *parent, Services services,
                                                               SerialEntryRequest request);

private:
    QCoro::Task<void> load();
    void showSerials();
    void onItemChanged(QListWidgetItem *item);
    void scanEntered();
    void refreshCounter();
    void setStatus(const QString &text, bool problem);

    Services m_services;
    Product m_product;
    QString m_shopId;
    int m_quantity;
    std::optional<QString> m_variantId;
    QSet<QString> m_chosenIds;
    QSet<QString> m_excludedIds;
    std::optional<QList<SerialNumber>> m_loaded;
    QList<SerialNumber> m_listed;
    std::optional<QList<SerialNumber>> m_result;
    Body m_body = Body::loading;
    bool m_filling = false;

    QLabel *m_status;
    QLineEdit *m_scan;
    QListWidget *m_list;
    QLabel *m_counter;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The serial check of the checkout, asking over `screen` while it is still shown; the units come
// from the shop's serial-number repository.
QCoro::Task<bool> ensureSerialsForCart(QWidget *screen, ProviderContainer &ref);

} // namespace norvale
