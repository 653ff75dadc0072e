#pragma once

#include "features/reports/domain/inventory_valuation_model.h"
#include "features/reports/presentation/_shared/compact_metric_card.h"

#include <QCoroTask>
#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace norvale {

// A product's brand name, or none; asked again each time a row is built.
using BrandNameLookup = std::function<QCoro::Task<std::optional<QString>>(QString productId)>;

// The small rounded "🏤 brand" chip of a row: empty and hidden until its product's brand is known,
// and hidden for a product without one.
QLabel *brandChip(const QString &productId, const BrandNameLookup &lookup, QWidget *parent);

// Up to five entries by value, highest first, or "ما في منتجات للعرض".
class ValuationTopList : public QFrame {
    Q_OBJECT
public:
    static inline const QString kNone = QStringLiteral("ما في منتجات للعرض");
    ValuationTopList(QList<ProductValuation> entries, const BrandNameLookup &lookup, QWidget *parent = nullptr);
    // The names shown, in order.
    const QStringList &names() const { return m_names; }

private:
    QStringList m_names;
};

// A product entry: badge, name with its brand chip, "الكمية: … | value"; opened, its code, its
// average cost and its layer lines.
class ValuationProductCard : public QFrame {
    Q_OBJECT
public:
    ValuationProductCard(ProductValuation entry, const BrandNameLookup &lookup, QWidget *parent = nullptr);
    const ProductValuation &entry() const { return m_entry; }
    QPushButton *header() const { return m_header; }
    QLabel *subtitle() const { return m_subtitle; }
    bool isExpanded() const { return m_details != nullptr && m_details->isVisible(); }
    void setExpanded(bool expanded);
    // Null until first opened.
    QWidget *details() const { return m_details; }
    QLabel *codeLine() const { return m_code; }
    QList<QLabel *> layerLines() const { return m_layerLines; }

    static QString unitOrDefault(const std::optional<QString> &unit);

private:
    void buildDetails();

    ProductValuation m_entry;
    QPushButton *m_header;
    QLabel *m_subtitle;
    QWidget *m_details = nullptr;
    QLabel *m_code = nullptr;
    QList<QLabel *> m_layerLines;
};

// The products tab: the matching entries as cards, made a page at a time as the list scrolls.
class ValuationProductsPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNoMatch = QStringLiteral("ما في منتجات مطابقة للبحث");
    static constexpr int kPage = 40;

    ValuationProductsPage(BrandNameLookup lookup, QWidget *parent = nullptr);
    void show(QList<ProductValuation> entries);
    QList<ValuationProductCard *> cards() const { return m_cards; }
    QLabel *noMatch() const { return m_noMatch; }
    int matching() const { return int(m_entries.size()); }
    // Makes the next page of cards.
    void more();

private:
    BrandNameLookup m_lookup;
    QList<ProductValuation> m_entries;
    QList<ValuationProductCard *> m_cards;
    QLabel *m_noMatch;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_column;
};

// The categories tab: by value, highest first.
class ValuationCategoriesPage : public QWidget {
    Q_OBJECT
public:
    explicit ValuationCategoriesPage(QWidget *parent = nullptr);
    void show(const QList<CategoryValuation> &categories);
    // Each line's name and "{n} منتج | {q} وحدة", in order.
    QStringList lines() const;

private:
    QVBoxLayout *m_column;
    QWidget *m_list;
    QStringList m_lines;
};

} // namespace norvale
