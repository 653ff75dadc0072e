// The loyalty screen's setup dialog and member sheet.

#include "features/loyalty/presentation/loyalty_screen.h"

#include "core/base/async.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/kit_dialog.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The object name makes the field findable through QObject's child lookup. The numeric flag is
// only a hint to on-screen keyboards and validates nothing, so text such as "abc" can still be
// entered and reaches saveFromDialog, which has to parse it.
QLineEdit *field(const QString &name, const QString &text, bool numeric, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    if (numeric)
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setStyleSheet(u"padding:8px; border:1px solid #BDBDBD; border-radius:8px; font-size:15px;"_s);
    return edit;
}

} // namespace

// Builds a fresh dialog on each call. With an existing programme the fields start from its values;
// without one they start from the default name, 1, 100 and 100, and the programme is saved as
// active. The method returns while the dialog is still open, and the save button's handler carries
// the result on to saveFromDialog.
void LoyaltyScreen::_showSetupDialog(const std::optional<LoyaltyProgram> &existing)
{
    // An earlier dialog is replaced, not reused. deleteLater postpones its destruction to the
    // event loop, so a call made from one of its own signal handlers does not destroy it while
    // that handler still runs.
    if (m_setupDialog)
        m_setupDialog->deleteLater();
    auto *dialog = new KitDialog(this);
    m_setupDialog = dialog;
    dialog->setObjectName(u"loyaltySetupDialog"_s);
    // Accepting or rejecting also destroys the dialog. m_setupDialog is a QPointer and turns null
    // by itself then, so setupDialog() never returns a dangling pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setWindowTitle(existing ? u"تعديل البرنامج"_s : u"إعداد برنامج الولاء"_s);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(dialog->windowTitle(), dialog);
    title->setObjectName(u"loyaltySetupTitle"_s);
    title->setStyleSheet(u"font-size:18px; font-weight:bold;"_s);
    column->addWidget(title);

    auto *form = new QFormLayout;
    QLineEdit *name = field(u"loyaltyNameField"_s, existing ? existing->name : LoyaltyProgram::kDefaultName, false, dialog);
    QLineEdit *rate = field(u"loyaltyRateField"_s, existing ? number_text::shortest(existing->pointsPerDinar) : u"1"_s,
                            true, dialog);
    QLineEdit *value = field(u"loyaltyPointValueField"_s,
                             existing ? number_text::shortest(existing->dinarPerPoint) : u"100"_s, true, dialog);
    QLineEdit *minimum = field(u"loyaltyMinimumField"_s,
                               existing ? QString::number(existing->minPointsToRedeem) : u"100"_s, true, dialog);
    form->addRow(u"اسم البرنامج"_s, name);
    form->addRow(kRateLabel, rate);
    form->addRow(u"قيمة كل نقطة (د.ع)"_s, value);
    form->addRow(u"الحد الأدنى للاستبدال"_s, minimum);
    column->addLayout(form);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"loyaltyCancelButton"_s);
    auto *save = new QPushButton(u"حفظ"_s, dialog);
    save->setObjectName(u"loyaltySaveButton"_s);
    save->setStyleSheet(u"background:#7B1FA2; color:white; padding:8px 20px; border-radius:8px;"_s);
    buttons->addStretch();
    // Centred in the row: a row of fixed-height buttons is as tall as the lowest of them.
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    buttons->addWidget(save, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // A programme that is edited keeps its switch: saving its numbers never resumes a paused one.
    const bool isActive = existing ? existing->isActive : true;
    // The raw pointers stay valid for the handler: the button that triggers it and the fields it
    // reads are all children of the same dialog. They are captured by value because this function
    // has returned by the time of the click.
    connect(save, &QPushButton::clicked, this, [this, dialog, name, rate, value, minimum, isActive] {
        // The texts are copied out before accept(), because closing this delete-on-close dialog
        // takes the fields with it.
        const QString texts[] = {name->text(), rate->text(), value->text(), minimum->text()};
        dialog->accept();
        saveFromDialog(texts[0], texts[1], texts[2], texts[3], isActive);
    });
    // open() makes the dialog window-modal and returns at once, unlike exec(), which would run a
    // nested event loop here.
    dialog->open();
}

// Each number falls back on its own: a rate of "abc", a value of "50" and an empty minimum give
// the default rate, 50 and the default minimum.
void LoyaltyScreen::saveFromDialog(const QString &name, const QString &rate, const QString &value,
                                   const QString &minimum, bool isActive)
{
    // The shop is looked up at save time, not when the dialog opened; without one nothing is sent
    // to the controller.
    const std::optional<QString> shopId = currentShopId(m_shop.get());
    if (!shopId)
        return;
    bool ok = false;
    double parsedRate = rate.toDouble(&ok);
    if (!ok)
        parsedRate = LoyaltyProgram::kDefaultPointsPerDinar;
    double parsedValue = value.toDouble(&ok);
    if (!ok)
        parsedValue = LoyaltyProgram::kDefaultDinarPerPoint;
    // Only whole numbers pass: "100" gives 100, while "100.5" fails and takes the default instead
    // of being rounded.
    int parsedMinimum = minimum.toInt(&ok);
    if (!ok)
        parsedMinimum = LoyaltyProgram::kDefaultMinPointsToRedeem;
    // The name is saved as typed; the controller puts unsafe numbers back to their defaults.
    startSave(m_controller->saveProgram(*shopId, name, parsedRate, parsedValue, parsedMinimum, isActive),
              u"save the loyalty settings"_s);
}

// Stacks a figure over its caption. The labels belong to the item and the item to the given
// parent, so the caller only has to place it in a layout. All items share one object name.
QWidget *LoyaltyScreen::_buildDetailItem(const QString &value, const QString &label, QWidget *parent)
{
    auto *item = new QWidget(parent);
    item->setObjectName(u"loyaltyDetailItem"_s);
    auto *column = new QVBoxLayout(item);
    auto *shown = new QLabel(value, item);
    shown->setObjectName(u"loyaltyDetailValue"_s);
    shown->setAlignment(Qt::AlignCenter);
    shown->setStyleSheet(u"font-size:18px; font-weight:bold;"_s);
    column->addWidget(shown);
    auto *caption = new QLabel(label, item);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(u"font-size:12px; color:#9E9E9E;"_s);
    column->addWidget(caption);
    return item;
}

// Copies the account's figures into plain labels once, when the sheet is built; no label is bound
// to later changes of the account.
void LoyaltyScreen::_showMemberDetails(const LoyaltyAccount &account)
{
    if (m_memberSheet)
        m_memberSheet->deleteLater();
    auto *sheet = new FormBottomSheet(this);
    m_memberSheet = sheet;
    sheet->setObjectName(u"loyaltyMemberSheet"_s);
    sheet->setWindowTitle(account.clientName);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setLayoutDirection(Qt::RightToLeft);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    // An empty name has no first letter, so the circle shows a question mark instead of staying
    // blank.
    auto *circle = new QLabel(account.clientName.isEmpty() ? u"?"_s : account.clientName.left(1), content);
    circle->setObjectName(u"loyaltyAvatar"_s);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(80, 80);
    // The radius of 40 is half the fixed size of 80, which is what makes the square label round;
    // change the two together.
    circle->setStyleSheet(u"background:#E1BEE7; color:#4A148C; font-weight:bold; font-size:36px; border-radius:40px;"_s);
    column->addWidget(circle, 0, Qt::AlignHCenter);
    auto *name = new QLabel(account.clientName, content);
    name->setObjectName(u"loyaltySheetName"_s);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(u"font-size:22px; font-weight:bold;"_s);
    column->addWidget(name);
    // Members without a phone get no row at all, so no empty gap is left under the name.
    if (account.clientPhone) {
        auto *phone = new QLabel(*account.clientPhone, content);
        phone->setAlignment(Qt::AlignCenter);
        phone->setStyleSheet(u"color:#757575;"_s);
        column->addWidget(phone);
    }
    auto *figures = new QHBoxLayout;
    figures->addWidget(_buildDetailItem(number_text::wholeGrouped(account.currentPoints), u"النقاط الحالية"_s, content));
    figures->addWidget(_buildDetailItem(number_text::wholeGrouped(account.lifetimePoints), u"إجمالي المكتسب"_s, content));
    figures->addWidget(_buildDetailItem(number_text::wholeGrouped(account.redeemedPoints), u"المستبدل"_s, content));
    column->addLayout(figures);
    // The shop's own day: the joining date in Iraq time, whatever the machine's zone.
    const QDate joined = account.joinedAt.toDateTime().toTimeZone(ShopDateUtils::iraqZone()).date();
    // A member who joined at 22:30 UTC on 4 March 2024 joined at 01:30 on 5 March in Iraq (UTC+3),
    // and is shown as 5/3/2024, without leading zeros.
    auto *since = new QLabel(u"عضو منذ: "_s + joined.toString(u"d/M/yyyy"_s), content);
    since->setObjectName(u"loyaltyMemberSince"_s);
    since->setAlignment(Qt::AlignCenter);
    column->addWidget(since);
    sheet->setContent(content);
    sheet->open();
}

} // namespace norvale
