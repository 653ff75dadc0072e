#pragma once

#include "features/products/application/product_list_columns.h"

#include "shared/widgets/kit_dialog.h"
#include <QHash>

#include <functional>

class QCheckBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvale {

// Which table columns show, on a copy of the screen's map: nothing reaches the screen before
// "تطبيق". The name and the actions can't be hidden; "إعادة تعيين" puts back the columns of a
// fresh table.
class ColumnSettingsDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إعدادات الأعمدة");

    ColumnSettingsDialog(ColumnVisibility visibility, std::function<void(const ColumnVisibility &)> onApply,
                         QWidget *parent = nullptr);

    const ColumnVisibility &_visibility() const { return m_visibility; }
    QCheckBox *box(const QString &key) const { return m_boxes.value(key); }
    int rowCount() const { return int(m_boxes.size()); }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *closeButton() const { return m_close; }

private:
    void buildRows();

    ColumnVisibility m_visibility;
    std::function<void(const ColumnVisibility &)> m_onApply;
    QVBoxLayout *m_rows;
    QHash<QString, QCheckBox *> m_boxes;
    QPushButton *m_reset;
    QPushButton *m_apply;
    QPushButton *m_cancel;
    QToolButton *m_close;
};

} // namespace norvale
