#pragma once

#include "features/products/domain/product.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QWidget;

namespace norvale {

// The products a bundle may take, filtered as the person types (the name, lower-cased, holds the
// typed text, lower-cased). A model over the list rather than a widget per row, so the sheet opens
// at once over a catalogue of hundreds of thousands.
class CompositeProductSheetModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SubtitleRole = Qt::UserRole + 1 };

    // The catalogue and the product ids a line names already: those are not offered.
    CompositeProductSheetModel(QList<Product> catalogue, QSet<QString> taken, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setFilter(const QString &text);
    const Product &productAt(int row) const;
    // "الكلفة: " cost " • البيع: " retail " د.ع", whole amounts.
    static QString subtitleOf(const Product &product);

private:
    QList<Product> m_catalogue;
    // The offered products, as rows of the catalogue.
    QList<int> m_candidates;
    // The lower-cased names of the offered products, made on the first keystroke.
    QStringList m_keys;
    QList<int> m_rows;
};

// The sheet "اختر منتجاً": opens at 70 % of the window's height, draggable between 50 % and 90 %;
// answers the product tapped, none when the sheet was left.
QCoro::Task<std::optional<Product>> showCompositeProductSheet(QWidget *context, QList<Product> catalogue,
                                                              QSet<QString> taken);

} // namespace norvale
