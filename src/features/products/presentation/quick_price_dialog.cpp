/*
 * Builds a small modal form for a product's three prices and turns what was typed back into a
 * QuickPriceEdit. The dialog stores nothing itself: a click on save only emits saveRequested, and
 * its owner then reads edit() and reports back through setBusy and showError. The tier words
 * retail, wholesale and vip tie the parts together, since they choose the starting texts, the
 * object names, the result of field() and the slots that edit() fills.
 */
#include "features/products/presentation/quick_price_dialog.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

QuickPriceDialog::QuickPriceDialog(const Product &product, QWidget *parent)
    : KitDialog(parent), m_product(product), m_initial(product), m_retail(new QLineEdit(this)),
      m_wholesale(new QLineEdit(this)), m_vip(new QLineEdit(this)), m_error(new QLabel(this)),
      m_save(new QPushButton(u"حفظ"_s, this)), m_cancel(new QPushButton(u"ارجع"_s, this))
{
    setObjectName(u"quickPriceDialog"_s);
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(kTitle);
    setFixedWidth(440);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(u"price_change"_s, QColor(0xFFFF'A000u), 26).pixmap(26, 26));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(kTitle, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    titles->addWidget(title);
    auto *name = new QLabel(product.name, this);
    name->setObjectName(u"quickPriceProductName"_s);
    name->setStyleSheet(u"color: #616161;"_s);
    titles->addWidget(name);
    head->addLayout(titles, 1);
    column->addLayout(head);

    // One row per price, so that the three fields are set up alike. The tier word must match those
    // in edit() and field(); with "vip", for instance, the edit is named "quickPrice_vip" and
    // starts from initialText("vip").
    const struct {
        QLineEdit *edit;
        QString tier;
        QString label;
    } fields[] = {{m_retail, u"retail"_s, u"سعر البيع (د.ع)"_s},
                  {m_wholesale, u"wholesale"_s, u"سعر الجملة (د.ع)"_s},
                  {m_vip, u"vip"_s, u"سعر مميز (د.ع)"_s}};
    for (const auto &f : fields) {
        auto *caption = new QLabel(f.label, this);
        caption->setProperty("kitRole", u"fieldLabel"_s);
        column->addWidget(caption);
        f.edit->setObjectName(u"quickPrice_"_s + f.tier);
        f.edit->setText(m_initial.initialText(f.tier));
        // Prices typed on an Arabic keyboard arrive as Western digits.
        f.edit->setValidator(new ArabicDigitValidator(f.edit));
        // Only a hint to an on-screen keyboard; the validator above does the actual filtering.
        f.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(f.edit);
    }
    m_error->setObjectName(u"quickPriceError"_s);
    m_error->setProperty("kitRole", u"fieldError"_s);
    m_error->setWordWrap(true);
    // Hidden until showError() gets a text, so an empty error row takes no space in the layout.
    m_error->hide();
    column->addWidget(m_error);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel->setObjectName(u"quickPriceCancel"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    m_save->setObjectName(u"quickPriceSave"_s);
    m_save->setStyleSheet(u"QPushButton { background: #FFA000; color: #212121; }"
                          " QPushButton:disabled { background: #BDBDBD; color: #212121; }"_s);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QuickPriceDialog::saveRequested);
}

QuickPriceEdit QuickPriceDialog::edit() const
{
    // Works on a copy, so m_initial keeps the opening state and a second save attempt starts from
    // the same base as the first.
    QuickPriceEdit typed = m_initial;
    typed.setText(u"retail"_s, m_retail->text());
    typed.setText(u"wholesale"_s, m_wholesale->text());
    typed.setText(u"vip"_s, m_vip->text());
    return typed;
}

QLineEdit *QuickPriceDialog::field(const QString &tier) const
{
    if (tier == u"retail"_s)
        return m_retail;
    if (tier == u"wholesale"_s)
        return m_wholesale;
    if (tier == u"vip"_s)
        return m_vip;
    // A tier word other than these exact three gives null, which the caller must check.
    return nullptr;
}

void QuickPriceDialog::showError(const QString &message)
{
    m_error->setText(message);
    // An empty message clears the error and hides its row.
    m_error->setVisible(!message.isEmpty());
}

void QuickPriceDialog::setBusy(bool busy)
{
    // Only saving is blocked; cancel and the price fields stay usable.
    m_save->setEnabled(!busy);
}

} // namespace norvale
