#pragma once

#include "features/products/domain/composite_product.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGridLayout;
class QScrollArea;
class QStackedLayout;

namespace norvale {

class CompositeProductController;
class PosCompositeCard;

// The bundle grid: the shop's active bundles as cards. It asks for the bundles once when it finds
// none loaded; after a failure it asks again only when the cashier presses retry, so a cloud that
// keeps failing is not asked again on every redraw.
class PosCompositeGrid final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kRetry = QStringLiteral("إعادة المحاولة");
    static inline const QString kEmptyTitle = QStringLiteral("ما في باقات متاحة");
    static inline const QString kEmptyHint = QStringLiteral("أنشئ باقات من إدارة المنتجات المركبة");

    struct Services {
        CompositeProductController *controller = nullptr;
        // The one dinar price the bundle sells at.
        std::function<double(const CompositeProduct &)> priceOf;
        std::function<void(const CompositeProduct &)> onQuickAdd;
        std::function<void(const CompositeProduct &)> onShowDetails;
    };

    PosCompositeGrid(Services services, QString shopId, QWidget *parent = nullptr);

    void setScreenWidth(int width);
    // Shows the current state again (prices follow the tier).
    void refresh();
    // Asks the controller for the bundles (the error view's retry).
    void retry();

    enum class Shown { loading, failed, empty, grid };
    Shown shown() const { return m_shown; }
    QList<PosCompositeCard *> cards() const { return m_cards; }
    int loadsRequested() const { return m_loads; }
    int columns() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestLoad();
    void follow();
    void placeCards();

    Services m_services;
    QString m_shopId;
    QPointer<CompositeProductController> m_controller;
    Shown m_shown = Shown::loading;
    int m_loads = 0;
    int m_screenWidth = 1280;
    QList<PosCompositeCard *> m_cards;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_failed;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_gridHost;
    QGridLayout *m_grid;
};

} // namespace norvale
