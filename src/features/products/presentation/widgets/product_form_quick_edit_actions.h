#pragma once

#include <QColor>
#include <QFrame>
#include <QPushButton>

#include <functional>

namespace norvale {

// One button of the quick-edit strip: its icon above its label on a background tinted with its
// colour.
class QuickActionButton : public QPushButton {
    Q_OBJECT
public:
    QuickActionButton(const QString &icon, const QString &label, std::function<void()> action, const QColor &color,
                      QWidget *parent = nullptr);
};

// The strip above the sections while a stored product is edited: "تعديل سريع" with the
// edit-prices and change-image buttons.
class ProductFormQuickEditActions : public QFrame {
    Q_OBJECT
public:
    ProductFormQuickEditActions(std::function<void()> onEditPrices, std::function<void()> onChangeImage,
                                QWidget *parent = nullptr);

    QuickActionButton *editPricesButton() const { return m_prices; }
    QuickActionButton *changeImageButton() const { return m_image; }

private:
    QuickActionButton *m_prices;
    QuickActionButton *m_image;
};

} // namespace norvale
