/*
 * Builds a form with a type, a title and a text, and reports the result through a signal instead
 * of sending anything itself. A picked chip goes through select(), which stores the type and
 * updates the whole row of chips. The send button goes to send(), which reads the fields, closes
 * the dialog and emits the stored type with the texts.
 */
#include "features/admin/presentation/broadcast_dialog.h"

#include "features/admin/presentation/admin_palette.h"
#include "features/admin/presentation/type_chip.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

BroadcastDialog::BroadcastDialog(const QString &title, const QString &sendLabel, QWidget *parent) : AdminDialog(title, parent)
{
    auto *column = new QVBoxLayout(this);
    auto *heading = new QHBoxLayout;
    heading->addWidget(MaterialIcons::label(u"campaign"_s, admin_palette::amber, 22, this));
    auto *headingText = new QLabel(title, this);
    headingText->setProperty("kitRole", u"dialogTitle"_s);
    headingText->setStyleSheet(u"color: %1; font-weight: bold; font-size: 15px;"_s.arg(admin_palette::text.name()));
    headingText->setMaximumWidth(300);
    // A title wider than 300 pixels is cut with an ellipsis, so a long one can't push the
    // fixed-width dialog apart.
    headingText->setText(headingText->fontMetrics().elidedText(title, Qt::ElideRight, 300));
    heading->addWidget(headingText, 1);
    column->addLayout(heading);

    auto *chips = new QHBoxLayout;
    const QList<QPair<QString, QString>> types{
        {u"إعلان"_s, u"announcement"_s}, {u"صيانة"_s, u"maintenance"_s}, {u"تحديث"_s, u"update"_s}};
    // The label is what the user reads; the value is what ends up in m_type and in the signal.
    for (const auto &[label, value] : types) {
        auto *chip = new TypeChip(label, value, this);
        connect(chip, &TypeChip::picked, this, &BroadcastDialog::select);
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch();
    column->addLayout(chips);

    m_title = new QLineEdit(this);
    m_title->setObjectName(u"BroadcastTitle"_s);
    inputDec(m_title, u"عنوان الرسالة"_s);
    column->addWidget(m_title);
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(u"BroadcastBody"_s);
    inputDec(m_body, u"نص الرسالة"_s);
    // Room for three lines: a line spacing of 16 gives 16 * 3 + 20 = 68. The padding set by
    // inputDec takes 16 of the extra 20.
    m_body->setFixedHeight(m_body->fontMetrics().lineSpacing() * 3 + 20);
    column->addWidget(m_body);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(u"إلغاء"_s, this);
    m_cancel->setObjectName(u"AdminAction"_s);
    m_send = new QPushButton(MaterialIcons::icon(u"send"_s, admin_palette::background, 16), sendLabel, this);
    m_send->setObjectName(u"BroadcastSend"_s);
    m_send->setStyleSheet(u"QPushButton { color: %1; background: %2; border: none; border-radius: 8px; padding: 6px 14px; font-weight: bold; }"_s
                              .arg(admin_palette::background.name(), admin_palette::amber.name()));
    // Buttons in a QDialog are auto-default, so Enter in the title field would press one of them.
    m_send->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &BroadcastDialog::send);
    // m_type already holds this value, but the chips haven't been told; this must follow the loop
    // that creates them.
    select(kAnnouncement);
    setFixedWidth(340 + 48);
}

void BroadcastDialog::select(const QString &type)
{
    m_type = type;
    for (TypeChip *chip : std::as_const(m_chips))
        chip->setSelectedValue(type);
}

void BroadcastDialog::send()
{
    const QString title = m_title->text().trimmed();
    // Only the title is required: an empty body is sent as it is.
    if (title.isEmpty())
        return;
    const QString body = m_body->toPlainText().trimmed();
    // Closed before anything is sent: a second press has no dialog to press in.
    accept();
    // Body comes before title. Both are strings, so a slot that swaps them still compiles.
    Q_EMIT sendRequested(body, title, m_type);
}

} // namespace norvale
