#pragma once

#include "features/admin/domain/admin_shop_summary.h"

#include <QAbstractScrollArea>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace norvale {

class ShopCard;

// The dashboard's one scrolling list: a header above the shop cards and a footer below them, with
// cards built only for the shops in view. Each card's height is known from its shop, so a
// thousand shops cost a thousand numbers, and scrolling hands the few cards to other shops.
class ShopCardList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kSpacing = 10;
    static constexpr int kSideMargin = 16;

    using CardFactory = std::function<ShopCard *(QWidget *parent)>;

    ShopCardList(CardFactory makeCard, QWidget *parent = nullptr);

    // Both stay owned by the list; either may be null.
    void setHeader(QWidget *header);
    void setFooter(QWidget *footer);
    void setShops(QList<AdminShopSummary> shops, std::optional<QString> busyShopId);
    // The header or footer changed its height.
    void relayout();

    const QList<AdminShopSummary> &shops() const { return m_shops; }
    // The cards built so far (shown or kept for reuse).
    int builtCards() const { return int(m_pool.size()); }
    // The shown card of a shop, if it is in view.
    ShopCard *cardOf(const QString &shopId) const;
    QList<ShopCard *> visibleCards() const;
    // Scrolls so the shop's card is in view.
    void scrollToShop(const QString &shopId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    int headerHeight() const;
    int footerHeight() const;
    void computeOffsets();
    void placeChildren();

    CardFactory m_makeCard;
    QWidget *m_header = nullptr;
    QWidget *m_footer = nullptr;
    QList<AdminShopSummary> m_shops;
    std::optional<QString> m_busy;
    QList<int> m_tops;   // each card's top in content coordinates
    QList<int> m_heights;
    int m_contentHeight = 0;
    std::vector<ShopCard *> m_pool;
};

} // namespace norvale
