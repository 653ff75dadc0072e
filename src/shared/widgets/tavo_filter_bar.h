#pragma once

#include <QColor>
#include <QList>
#include <QScrollArea>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace norvale {

// One filter of a TavoFilterBar.
struct TavoFilterItem {
    QString key;
    QString label;
    QString icon;                 // Material icon name
    std::optional<QColor> color;  // 0xFF2196F3 when none

    // The product list's filters: all, low stock, no image, no category, on sale.
    static QList<TavoFilterItem> productListFilters();
};

namespace detail {

// One chip of the bar: filled in its colour when selected, outlined when not.
class TavoFilterChip : public QWidget {
    Q_OBJECT
public:
    TavoFilterChip(TavoFilterItem item, QWidget *parent = nullptr);

    const TavoFilterItem &item() const { return m_item; }
    QColor chipColor() const;
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TavoFilterItem m_item;
    bool m_selected = false;
};

} // namespace detail

// A sideways-scrolling row of filter chips. Tapping a chip calls the change callback with its key,
// also when it is already selected; the owner decides what the selection becomes.
class TavoFilterBar : public QScrollArea {
    Q_OBJECT
public:
    TavoFilterBar(QList<TavoFilterItem> items, const QString &selectedKey,
                  std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);

    void setSelectedKey(const QString &key);
    QString selectedKey() const { return m_selected; }
    QList<detail::TavoFilterChip *> chips() const { return m_chips; }
    detail::TavoFilterChip *chip(const QString &key) const;

private:
    QString m_selected;
    QList<detail::TavoFilterChip *> m_chips;
    std::function<void(const QString &)> m_onChanged;
};

} // namespace norvale
