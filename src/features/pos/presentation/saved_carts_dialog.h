#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace norvale {

class CartNotifier;
class ProviderContainer;
class SavedCarts;

// The shop's parked carts, oldest first, each restorable into the cart (with its client) or
// deletable after a question. A restored cart leaves the list, so it can't be sold twice.
class SavedCartsDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("السلات المحفوظة");
    static inline const QString kEmpty = QStringLiteral("ما في سلات محفوظة");
    static inline const QString kUnnamed = QStringLiteral("سلة محفوظة");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kRestored = QStringLiteral("✅ انترجّعت السلة والزبون");
    static inline const QString kDeleted = QStringLiteral("✅ تم حذف السلة");

    // A yes-or-no question (title, text, the yes button's label); closing it counts as no. Tests
    // answer it themselves.
    using Ask = std::function<bool(QWidget *parent, const QString &title, const QString &text, const QString &yes)>;

    SavedCartsDialog(ProviderContainer &container, QString shopId, std::function<void()> onRestored = {},
                     QWidget *parent = nullptr);
    ~SavedCartsDialog() override;

    // Opens the dialog over the parent's window until it closes.
    static void open(QWidget *parent, ProviderContainer &container, const QString &shopId,
                     std::function<void()> onRestored = {});

    void setAsk(Ask ask) { m_ask = std::move(ask); }

    // The card texts of a parked cart.
    static QString titleOf(const QVariantMap &cart);
    static QString itemsTextOf(const QVariantMap &cart);
    static QString iqdTextOf(const QVariantMap &cart);  // empty when not above 0
    static QString usdTextOf(const QVariantMap &cart);  // empty when not above 0

    // Asks, then restores the cart and its client; closes on success.
    void restore(const QString &cartId);
    // Asks, then deletes the parked cart.
    void remove(const QString &cartId);

    enum class Body { error, empty, list };
    Body body() const { return m_body; }
    QString bodyText() const;
    // The parked carts shown, in order.
    const QList<QVariantMap> &listed() const { return m_listed; }
    QWidget *cardAt(int row) const;
    QToolButton *deleteButtonAt(int row) const;
    QToolButton *closeButton() const { return m_close; }

private:
    void rebuild();

    ProviderContainer &m_container;
    QString m_shopId;
    std::function<void()> m_onRestored;
    Ask m_ask;
    std::shared_ptr<CartNotifier> m_cart;
    std::shared_ptr<SavedCarts> m_carts;
    Body m_body = Body::empty;
    QList<QVariantMap> m_listed;
    QList<QWidget *> m_cards;
    QList<QToolButton *> m_deletes;

    QToolButton *m_close = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_stateIcon = nullptr;
    QLabel *m_stateLabel = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
};

} // namespace norvale
