/*
 * Asks for a barcode typed by hand, in a right-to-left modal form with one field and two buttons.
 * The confirm button and the Enter key both lead to confirm(), which stores the trimmed text and
 * closes the dialog as accepted. Backing out goes through reject() and leaves m_code untouched, so
 * the code means something only after acceptance.
 */
#include "features/products/presentation/widgets/barcode_manual_entry_dialog.h"

#include "shared/utils/arabic_digit_validator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

BarcodeManualEntryDialog::BarcodeManualEntryDialog(QWidget *parent) : KitDialog(parent)
{
    setWindowTitle(u"إدخال الباركود يدوياً"_s);
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto *title = new QLabel(u"إدخال الباركود يدوياً"_s, this);
    title->setStyleSheet(u"font-weight:bold; font-size:17px; color:#212121;"_s);
    column->addWidget(title);
    auto *label = new QLabel(u"الباركود"_s, this);
    label->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    column->addWidget(label);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(u"أدخل رقم الباركود"_s);
    m_field->setAccessibleName(u"الباركود"_s);
    // Only a hint for on-screen keyboards; a physical keyboard ignores it, so the validator below
    // does the real filtering.
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    // A code typed on an Arabic keyboard arrives in Western digits, as scanners send it.
    m_field->setValidator(new ArabicDigitValidator(m_field));
    m_field->setStyleSheet(u"QLineEdit { border:1px solid #BDBDBD; border-radius:8px; padding:8px; font-size:15px; }"_s);
    label->setBuddy(m_field);
    column->addWidget(m_field);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton(u"ارجع"_s, this);
    m_back->setStyleSheet(u"QPushButton { color:#616161; background:transparent; border:none; font-size:14px;"
                          " padding:8px 14px; }"_s);
    m_confirm = new QPushButton(u"اكمّل"_s, this);
    m_confirm->setStyleSheet(u"QPushButton { color:white; background:#1976D2; border:none; border-radius:8px;"
                             " font-weight:bold; font-size:14px; padding:8px 18px; }"_s);
    // Enter is the field's own submit; no button is the dialog's default, so it never runs twice.
    m_back->setAutoDefault(false);
    m_confirm->setAutoDefault(false);
    buttons->addWidget(m_back);
    buttons->addWidget(m_confirm);
    // The button row was created without a parent; adding it here gives the column ownership.
    column->addLayout(buttons);

    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &BarcodeManualEntryDialog::confirm);
    // Qt emits returnPressed only while the validator finds the text acceptable; the button's
    // click has no such condition.
    connect(m_field, &QLineEdit::returnPressed, this, &BarcodeManualEntryDialog::confirm);
    m_field->setFocus();
}

void BarcodeManualEntryDialog::confirm()
{
    const QString code = m_field->text().trimmed();
    // Blank input keeps the dialog open: "   " trims to "" and stops here, while " 123 " goes on
    // as "123".
    if (code.isEmpty())
        return;
    // Stored before accept(), whose signals may run slots that read the code at once.
    m_code = code;
    accept();
}

} // namespace norvale
