#pragma once

#include "features/inventory/domain/inventory_count_item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace norvale {

class InventoryCountController;

// The lines of the open count as one model: it holds only the positions of the shown lines in the
// controller's count, so a count of a hundred thousand lines is neither copied nor built as
// widgets; each card is painted when it scrolls into view.
class CountLineModel final : public QAbstractListModel {
    Q_OBJECT
public:
    CountLineModel(const InventoryCountController *controller, QObject *parent = nullptr);

    // The shown lines, positions in the open count's items.
    void setLines(QList<qsizetype> lines);
    const QList<qsizetype> &lines() const { return m_lines; }
    // The open count's line shown at `row`.
    const InventoryCountItem &itemAt(int row) const;
    // The row that shows the count's line at `line`, -1 when it is not shown.
    int rowOfLine(qsizetype line) const;
    // Repaints the row of the count's line at `line`.
    void lineChanged(qsizetype line);

    // The counted-quantity inputs of the open count, by line key: what was typed, kept while the
    // count stays open, also for lines out of view.
    QHash<QString, QString> &inputs() { return m_inputs; }
    // The text of a line's input: what was typed, or the line's count when nothing was.
    QString inputText(const InventoryCountItem &item) const;
    static QString lineKey(const InventoryCountItem &item);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The card's texts as painted.
    struct Texts {
        QString name;
        QString variant;
        QString barcode;
        QString system;
        QString input;
        // Empty while the line is not counted.
        QString variance;
    };
    Texts texts(int row) const;

private:
    const InventoryCountController *m_controller;
    QList<qsizetype> m_lines;
    // Row by line, made on first use after a change of the shown lines.
    mutable QHash<qsizetype, int> m_rowOf;
    QHash<QString, QString> m_inputs;
};

// Paints a line card (name, the system stock, the counted input, the difference) on its tint, and
// gives each line a digits-only input when it is tapped.
class CountLineDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 78;
    // A narrow window's card: the name on a line of its own above the figures.
    static constexpr int kNarrowCardHeight = 128;

    // Called with the line (its position in the count) and the normalised text on every edit.
    using Typed = std::function<void(qsizetype line, const QString &text)>;
    explicit CountLineDelegate(Typed typed, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Narrow cards (stacked) or wide ones (one row); the view lays its lines out again after a change.
    void setNarrow(bool narrow) { m_narrow = narrow; }
    bool isNarrow() const { return m_narrow; }

    // The four parts of a card, in the order name, system, input, difference, laid out in the
    // direction given: in one row (shares 3, 1, 2, 1), or, in a card of the narrow height, the
    // name across the top and the other three below it (shares 1, 2, 1).
    static QList<QRect> parts(const QRect &card, Qt::LayoutDirection direction);
    static QRect cardRect(const QRect &row);
    // Where the input box stands inside its part.
    static QRect inputBox(const QRect &part);
    // The input open now, if any.
    QLineEdit *openEditor() const { return m_editor; }

private:
    Typed m_typed;
    bool m_narrow = false;
    mutable QPointer<QLineEdit> m_editor;
};

} // namespace norvale
