/*
 * Lays out a header, a column of shop cards and a footer in one scrolling viewport, drawing the
 * cards from a pool that is reused. A change of shops, header, footer or size goes through
 * relayout, which computes the positions in content coordinates and then places the children; a
 * scroll only repeats the placing. m_tops and m_heights run parallel to m_shops, so they must be
 * recomputed after the shops change and before anything is placed.
 */
#include "features/admin/presentation/shop_card_list.h"

#include "features/admin/presentation/shop_card.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace norvale {

ShopCardList::ShopCardList(CardFactory makeCard, QWidget *parent) : QAbstractScrollArea(parent), m_makeCard(std::move(makeCard))
{
    setObjectName(QStringLiteral("ShopCardList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAutoFillBackground(false);
}

void ShopCardList::setHeader(QWidget *header)
{
    m_header = header;
    if (m_header)
        m_header->setParent(viewport());
    relayout();
}

void ShopCardList::setFooter(QWidget *footer)
{
    m_footer = footer;
    if (m_footer)
        m_footer->setParent(viewport());
    relayout();
}

void ShopCardList::setShops(QList<AdminShopSummary> shops, std::optional<QString> busyShopId)
{
    m_shops = std::move(shops);
    m_busy = std::move(busyShopId);
    relayout();
}

void ShopCardList::relayout()
{
    computeOffsets();
    placeChildren();
}

// Zero for a null or hidden header, though the spacing around it stays. Otherwise its height at
// the inner width: a viewport of 400 leaves 400 - 2 * 16 = 368.
int ShopCardList::headerHeight() const
{
    if (!m_header || m_header->isHidden())
        return 0;
    const int width = viewport()->width() - 2 * kSideMargin;
    return m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
}

int ShopCardList::footerHeight() const
{
    if (!m_footer || m_footer->isHidden())
        return 0;
    const int width = viewport()->width() - 2 * kSideMargin;
    return m_footer->hasHeightForWidth() ? m_footer->heightForWidth(width) : m_footer->sizeHint().height();
}

void ShopCardList::computeOffsets()
{
    m_tops.resize(m_shops.size());
    m_heights.resize(m_shops.size());
    // With a header of 200 the first card starts at 10 + 200 + 10 = 220; if that card is 150 tall,
    // the next starts at 380.
    int y = kSpacing + headerHeight() + kSpacing;
    for (qsizetype i = 0; i < m_shops.size(); ++i) {
        m_tops[i] = y;
        m_heights[i] = ShopCard::heightFor(m_shops[i]);
        y += m_heights[i] + kSpacing;
    }
    // The footer, then 32 points of space at the end.
    m_contentHeight = y + footerHeight() + 32;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Set after the tops and heights are filled: a smaller range can lower the scroll value, which
    // calls scrollContentsBy and places cards from those lists at once.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

void ShopCardList::placeChildren()
{
    const int scroll = verticalScrollBar()->value();
    const int width = viewport()->width() - 2 * kSideMargin;
    const int viewHeight = viewport()->height();
    if (m_header && !m_header->isHidden()) {
        m_header->setGeometry(kSideMargin, kSpacing - scroll, width, headerHeight());
        m_header->show();
    }
    // The first card whose bottom is below the view's top, then every card that starts above its bottom.
    const qsizetype after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), scroll) - m_tops.cbegin();
    // The card before the first one starting below the scroll value may still reach into view.
    // With tops 220 and 380, heights 150 and scroll 375, this gives card 0; it ends at 370, so the
    // loop moves on to card 1.
    qsizetype begin = std::max<qsizetype>(0, after - 1);
    while (begin < m_tops.size() && m_tops[begin] + m_heights[begin] < scroll)
        ++begin;
    qsizetype end = begin;
    while (end < m_tops.size() && m_tops[end] < scroll + viewHeight)
        ++end;
    const qsizetype needed = end - begin;
    while (qsizetype(m_pool.size()) < needed) {
        ShopCard *card = m_makeCard(viewport());
        m_pool.push_back(card);
    }
    for (qsizetype i = 0; i < qsizetype(m_pool.size()); ++i) {
        ShopCard *card = m_pool[size_t(i)];
        // The pool never shrinks: surplus cards are hidden and kept for a view that needs more.
        if (i >= needed) {
            card->hide();
            continue;
        }
        const qsizetype index = begin + i;
        const AdminShopSummary &shop = m_shops[index];
        // Pool slot i takes shop begin + i, so a scroll can give a card another shop; a kept card
        // pointer does not stand for one shop.
        card->setShop(shop, m_busy && *m_busy == shop.id);
        card->setGeometry(kSideMargin, m_tops[index] - scroll, width, m_heights[index]);
        card->show();
    }
    if (m_footer && !m_footer->isHidden()) {
        const int top = (m_shops.isEmpty() ? kSpacing + headerHeight() + kSpacing : m_tops.last() + m_heights.last() + kSpacing);
        m_footer->setGeometry(kSideMargin, top - scroll, width, footerHeight());
        m_footer->show();
    }
}

ShopCard *ShopCardList::cardOf(const QString &shopId) const
{
    for (ShopCard *card : m_pool) {
        if (card->isVisible() && card->shop().id == shopId)
            return card;
    }
    return nullptr;
}

// Tests isHidden, so it also answers while the list itself is off screen; cardOf tests isVisible
// and finds nothing then.
QList<ShopCard *> ShopCardList::visibleCards() const
{
    QList<ShopCard *> shown;
    for (ShopCard *card : m_pool) {
        if (!card->isHidden())
            shown.append(card);
    }
    return shown;
}

void ShopCardList::scrollToShop(const QString &shopId)
{
    for (qsizetype i = 0; i < m_shops.size(); ++i) {
        if (m_shops[i].id == shopId) {
            verticalScrollBar()->setValue(m_tops[i] - kSpacing);
            // Needed when the value did not change, since the bar then reports no scroll.
            placeChildren();
            return;
        }
    }
}

void ShopCardList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ShopCardList::scrollContentsBy(int, int)
{
    placeChildren();
}

bool ShopCardList::viewportEvent(QEvent *event)
{
    // A header or footer that grows (the audit section filled) moves what lies below it.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace norvale
