/*
 * Shows a form in a bottom sheet whose inputs edit a shared PurchaseOrderExtraData in place. Each
 * text change is written at once, so the save button merely closes the sheet and the coroutine
 * discards the sheet's result. The delivery day is the exception: it changes only when a day is
 * taken in a calendar dialog opened over the sheet. Days are handled as Iraq calendar dates and
 * turned into timestamps only by the data type's own conversions.
 */
#include "features/purchase_orders/presentation/widgets/purchase_order_extra_data_sheet.h"

#include "core/base/clock.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/kit_dialog.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// No day gives no timestamp. Its counterpart is dayOf; both go through ShopDateUtils, because a
// conversion in the device's own time zone could move the stored day by one.
std::optional<Timestamp> PurchaseOrderExtraData::expectedDeliveryDate() const
{
    if (!expectedDeliveryDay)
        return std::nullopt;
    return Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(*expectedDeliveryDay));
}

std::optional<QDate> PurchaseOrderExtraData::dayOf(const std::optional<Timestamp> &stored)
{
    if (!stored)
        return std::nullopt;
    return ShopDateUtils::iraqDate(stored->toDateTime());
}

// With today 2024-06-10 and a set day of 2024-06-01, the range runs from 2024-06-01 to 2025-06-10
// and opens on 2024-06-01. With no set day it starts and opens on today.
DeliveryDayRange deliveryDayRange(const std::optional<QDate> &set, const Clock &clock)
{
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    DeliveryDayRange range;
    range.first = set && *set < today ? *set : today;
    range.last = today.addDays(365);
    range.start = set.value_or(today);
    return range;
}

namespace {

// Doubles as the button's prompt: with a day it shows the date, such as 2024-06-10 after the
// caption, and without one it names the field.
QString dayText(const std::optional<QDate> &day)
{
    return day ? u"تاريخ التسليم: "_s + day->toString(u"yyyy-MM-dd"_s) : u"تاريخ التسليم المتوقع"_s;
}

// Adds a captioned input bound to one string. The target is a bare pointer into the shared data,
// so that data must outlive the input; other handlers on the same page hold the shared pointer.
QLineEdit *textField(QVBoxLayout *column, QWidget *parent, const QString &label, const QString &hint,
                     const QString &name, QString *target)
{
    auto *caption = new QLabel(label, parent);
    caption->setStyleSheet(u"color:#424242; font-weight:bold;"_s);
    column->addWidget(caption);
    auto *edit = new QLineEdit(*target, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    // Connected after the initial text is set, so filling the field does not write back to the
    // data.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [target](const QString &text) { *target = text; });
    column->addWidget(edit);
    return edit;
}

// The day picker over the sheet: the range above, the set day (or today) selected.
void pickDay(QWidget *over, std::shared_ptr<PurchaseOrderExtraData> data, const Clock &clock, QPushButton *shown)
{
    const DeliveryDayRange range = deliveryDayRange(data->expectedDeliveryDay, clock);
    auto *dialog = new KitDialog(u"تاريخ التسليم المتوقع"_s, over);
    dialog->setObjectName(u"purchaseOrderDeliveryPicker"_s);
    // Opened without blocking, so the dialog has to delete itself; its handlers hold the data for
    // as long as it exists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(u"purchaseOrderDeliveryCalendar"_s);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    // The calendar selects only days inside this range, which is why an old set day has to widen
    // it for that day to be shown as selected.
    calendar->setDateRange(range.first, range.last);
    calendar->setSelectedDate(range.start);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar);
    auto *done = new QPushButton(u"تم"_s, dialog);
    done->setObjectName(u"purchaseOrderDeliveryDone"_s);
    column->addWidget(done);
    // The sheet and its button may be gone by the time a day is taken; the data is still updated
    // then.
    QPointer<QPushButton> button(shown);
    // Shared by the button and by activating a day in the calendar. Closing the dialog in another
    // way leaves the day as it was.
    const auto take = [dialog, calendar, data, button] {
        const QDate picked = calendar->selectedDate();
        // An unset day differs from any date, so confirming the preselected today stores it.
        // Taking the day already set changes nothing.
        if (picked.isValid() && data->expectedDeliveryDay != picked) {
            data->expectedDeliveryDay = picked;
            if (button) {
                button->setText(dayText(picked));
                // Turns the prompt's grey into the colour of a set value. The replacement relies
                // on the exact colour codes used when the button was styled; once the text is dark
                // it finds nothing to replace.
                button->setStyleSheet(button->styleSheet().replace(u"#757575"_s, u"#212121"_s));
            }
        }
        dialog->accept();
    };
    QObject::connect(done, &QPushButton::clicked, dialog, take);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, take);
    dialog->open();
}

} // namespace

QCoro::Task<void> showPurchaseOrderExtraDataSheet(QWidget *context, std::shared_ptr<PurchaseOrderExtraData> data,
                                                  const Clock *clock)
{
    // Null selects the system clock. A clock passed in must live as long as the sheet, because the
    // builder keeps only its address.
    const Clock *time = clock ? clock : &Clock::system();
    const SheetHeights heights{0.85, 0.5, 0.95};
    // Runs when the sheet wants its content, and captures the data by shared pointer since the
    // handlers it connects keep using it.
    std::function<QWidget *(FormBottomSheet *)> build = [data, time](FormBottomSheet *sheet) {
        sheet->setObjectName(u"purchaseOrderExtraDataSheet"_s);
        sheet->setWindowTitle(u"بيانات إضافية وفاتورة"_s);
        sheet->closeButton()->setToolTip(u"إغلاق"_s);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Created without a parent; the scroll area takes ownership once the page is filled and
        // set on it.
        auto *page = new QWidget;
        page->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 0, 16, 16);
        column->setSpacing(6);
        textField(column, page, u"رقم فاتورة المورد"_s, u"أدخل رقم فاتورة المورد"_s,
                  u"purchaseOrderSupplierInvoice"_s, &data->supplierInvoiceNumber);
        textField(column, page, u"الرقم المرجعي الداخلي"_s, u"رقم مرجعي للمتابعة الداخلية"_s,
                  u"purchaseOrderInternalReference"_s, &data->internalReferenceNumber);
        textField(column, page, u"شروط الدفع"_s, u"مثل: Net 30, نقدي عند التسليم"_s, u"purchaseOrderPaymentTerms"_s,
                  &data->paymentTerms);
        auto *day = new QPushButton(dayText(data->expectedDeliveryDay), page);
        day->setObjectName(u"purchaseOrderDeliveryDay"_s);
        day->setIcon(MaterialIcons::icon(u"event"_s, QColor(0x19, 0x76, 0xD2), 20));
        day->setStyleSheet(u"QPushButton { text-align:right; padding:10px; border:1px solid #BDBDBD;"
                           " border-radius:8px; background:white; color:%1; }"_s.arg(
                               data->expectedDeliveryDay ? u"#212121"_s : u"#757575"_s));
        // The range is worked out at each click, so it follows the current date and any day chosen
        // earlier in the same sheet.
        QObject::connect(day, &QPushButton::clicked, day, [sheet, data, time, day] { pickDay(sheet, data, *time, day); });
        column->addWidget(day);
        auto *notesCaption = new QLabel(u"ملاحظات"_s, page);
        notesCaption->setStyleSheet(u"color:#424242; font-weight:bold;"_s);
        column->addWidget(notesCaption);
        auto *notes = new QPlainTextEdit(data->notes, page);
        notes->setObjectName(u"purchaseOrderNotes"_s);
        notes->setPlaceholderText(u"ملاحظات أو تفاصيل إضافية"_s);
        // Room for four lines plus 16 pixels: a line spacing of 20 gives a height of 96.
        notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 4 + 16);
        // This signal carries no text, so the handler reads the whole field each time.
        QObject::connect(notes, &QPlainTextEdit::textChanged, notes,
                         [data, notes] { data->notes = notes->toPlainText(); });
        column->addWidget(notes);
        column->addStretch();
        auto *save = new QPushButton(u"حفظ"_s, page);
        save->setObjectName(u"purchaseOrderExtraSave"_s);
        save->setStyleSheet(
            u"QPushButton { background:#1565C0; color:white; border-radius:8px; padding:10px; font-weight:bold; }"_s);
        // Nothing is stored here, since every field has already written its value.
        QObject::connect(save, &QPushButton::clicked, sheet, [sheet] { sheet->finish(true); });
        column->addWidget(save);
        scroll->setWidget(page);
        return scroll;
    };
    // The coroutine's own copy of the data pointer lasts until the sheet closes, and the caller
    // resumes only then.
    auto sheetTask = showFormBottomSheet(context, heights, std::move(build));
    (void)co_await std::move(sheetTask);
}

} // namespace norvale
