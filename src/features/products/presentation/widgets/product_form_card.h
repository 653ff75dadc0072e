#pragma once

#include <QColor>
#include <QFrame>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace norvale {

// One section of the product form: a white rounded card with a title row (an icon and the bold
// title) above its content.
class ProductFormCard : public QFrame {
    Q_OBJECT
public:
    // An empty title leaves the title row out.
    ProductFormCard(const QString &title, const QString &icon, QWidget *parent = nullptr,
                    const QColor &accent = QColor(0x21, 0x96, 0xF3));

    QVBoxLayout *body() const { return m_body; }
    QLabel *titleLabel() const { return m_title; }

private:
    QVBoxLayout *m_body;
    QLabel *m_title = nullptr;
};

// A box tinted in a colour with an icon and a wrapped text: the notices inside the sections.
QFrame *productFormNotice(const QString &text, const QColor &color, const QString &icon = QStringLiteral("info"),
                          QWidget *parent = nullptr);

// The "next" action of a form field: the focus moves on to the next field that takes it.
void focusNextField(QWidget *field);

// "#RRGGBB" of a colour, with its alpha when `alpha` is below 255 (for style sheets).
QString cssColor(const QColor &color, int alpha = 255);

} // namespace norvale
