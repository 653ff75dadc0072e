/*
 * Asks what to do with a receipt and keeps the answer for the caller. Each option button stores
 * its ReceiptChoice and accepts the dialog; cancelling or leaving for the printer settings rejects
 * it, and the choice stays none. The caller reads choice() once the dialog is over and carries out
 * the action itself, as nothing is printed, saved or shared here.
 */
#include "features/pos/presentation/receipt_options_dialog.h"

#include "shared/widgets/icon_label.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ReceiptOptionsDialog::ReceiptOptionsDialog(std::function<void()> openPrinterSettings, QWidget *parent)
    : KitDialog(parent)
{
    setObjectName(u"receiptOptionsDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowTitle(u"خيارات الإيصال"_s);
    setMinimumWidth(340);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new IconLabel(u"receipt_long"_s, 26, PosPalette{}.accent(), this));
    auto *title = new QLabel(u"خيارات الإيصال"_s, this);
    title->setObjectName(u"receiptOptionsTitle"_s);
    title->setStyleSheet(u"font-size: 18px; font-weight: 700; color: #222;"_s);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    const std::pair<ReceiptChoice, QString> options[] = {{ReceiptChoice::preview, u"معاينة الإيصال"_s},
                                                         {ReceiptChoice::print, u"طباعة الإيصال"_s},
                                                         {ReceiptChoice::a4, u"طباعة فاتورة A4"_s},
                                                         {ReceiptChoice::pdf, u"حفظ كملف PDF"_s},
                                                         {ReceiptChoice::share, u"مشاركة الإيصال"_s}};
    // The order of the table is the order of the buttons from top to bottom.
    for (const auto &[choice, label] : options) {
        ReceiptOptionButton *button = ReceiptOptionButton::forChoice(choice, label, this);
        // The choice is copied into the handler, which outlives this loop. It is stored before
        // accept(), because accept() emits finished and a slot on that signal may read choice() at
        // once.
        connect(button, &QPushButton::clicked, this, [this, choice = choice] {
            m_choice = choice;
            accept();
        });
        column->addWidget(button);
    }
    auto *actions = new QHBoxLayout;
    // An empty function means the caller offers no printer settings, and the link is left out.
    if (openPrinterSettings) {
        auto *settings = new QPushButton(u"إعدادات الطابعة"_s, this);
        settings->setObjectName(u"receiptPrinterSettings"_s);
        settings->setFlat(true);
        settings->setCursor(Qt::PointingHandCursor);
        settings->setStyleSheet(PosPalette{}.styled(u"QPushButton { color: {accent}; font-size: 14px; border: none; padding: 6px; }"_s));
        // The function is moved into the handler, so openPrinterSettings must not be used below
        // this point. The dialog is rejected first, so the settings don't open underneath a modal
        // dialog that still blocks input.
        connect(settings, &QPushButton::clicked, this, [this, open = std::move(openPrinterSettings)] {
            reject();
            open();
        });
        actions->addWidget(settings);
    }
    // The stretch keeps cancel at the far end of the row, with or without the settings link.
    actions->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, this);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(u"QPushButton { color: #666; font-size: 14px; border: none; padding: 6px; }"_s);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    column->addLayout(actions);
}

} // namespace norvale
