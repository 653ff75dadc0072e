/*
 * Takes a new quantity for one cart line and keeps it for the caller to read once the dialog has
 * closed. The constructor fills the field with the present quantity and adds a stock label when
 * there is a snapshot. A press on save sends the text through parse and then through the stock
 * check; only a number that passes both is stored, and storing it is what closes the dialog.
 */
#include "features/pos/presentation/widgets/pos_cart_panel_quantity_dialog.h"

#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/widgets/app_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {

PosCartPanelQuantityDialog::PosCartPanelQuantityDialog(const QString &displayQuantity, std::optional<int> stockSnapshot,
                                                       QWidget *parent)
    : KitDialog(parent), m_snapshot(stockSnapshot), m_field(new QLineEdit(displayQuantity, this)),
      m_save(new QPushButton(u"حفظ"_s, this)), m_cancel(new QPushButton(u"إلغاء"_s, this))
{
    setObjectName(u"posCartQuantityDialog"_s);
    setWindowTitle(u"تعديل الكمية"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(u"تعديل الكمية"_s, this);
    title->setStyleSheet(u"font-size:16px; font-weight:bold;"_s);
    column->addWidget(title);
    column->addWidget(new QLabel(u"الكمية"_s, this));
    m_field->setObjectName(u"posCartQuantityField"_s);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Selected whole, so the first key typed replaces the old quantity.
    m_field->selectAll();
    column->addWidget(m_field);
    // A snapshot of 0 is still a snapshot: the label shows it, and save then refuses every
    // quantity.
    if (m_snapshot) {
        m_stock = new QLabel(u"المتوفر: "_s + QString::number(*m_snapshot), this);
        m_stock->setObjectName(u"posCartQuantityStock"_s);
        m_stock->setStyleSheet(u"color:%1;"_s.arg(PosPalette::css(PosPalette{}.muted())));
        column->addWidget(m_stock);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(u"posCartQuantityCancel"_s);
    m_save->setObjectName(u"posCartQuantitySave"_s);
    // Enter in the field presses the default button, so it runs save as a click does.
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &PosCartPanelQuantityDialog::save);
    m_field->setFocus(Qt::OtherFocusReason);
}

std::optional<double> PosCartPanelQuantityDialog::parse(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Qt reads "nan" and "inf" as numbers: neither is a quantity.
    if (!ok || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

void PosCartPanelQuantityDialog::save()
{
    const std::optional<double> value = parse(m_field->text());
    if (!value)
        return;
    // The whole stock may be taken: with a snapshot of 3, 3 passes and 3.5 is refused.
    if (m_snapshot && *value > *m_snapshot) {
        showSnackBar(this, kAboveStock, ToastKind::error, 4s);
        return;
    }
    // Stored before accept(), whose signals may lead a listener to read quantity() at once.
    m_quantity = value;
    accept();
}

} // namespace norvale
