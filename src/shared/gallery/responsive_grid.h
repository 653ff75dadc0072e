#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

namespace norvale {

// Lays its items out in columns that follow the window: one on a phone, two on a tablet, three on
// a desktop.
class ResponsiveGrid : public QWidget {
    Q_OBJECT
public:
    explicit ResponsiveGrid(QWidget *parent = nullptr, int maxColumns = 3);
    void addItem(QWidget *item);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(int columns);

    QGridLayout *m_grid;
    QList<QWidget *> m_items;
    int m_maxColumns;
    int m_columns = 0;
};

} // namespace norvale
