/*
 * Builds the bottom sheets in which the owner picks a unit, a supplier or a product, and the
 * button that shows a row's unit. Sheets answer through sheet->finish(): the unit sheet with the
 * unit's text, the two lists with an index into the list they were given. A caller must therefore
 * keep that same list, in the same order, until the answer comes. Dismissing a sheet gives an
 * empty optional, which UnitPicker takes as no change.
 */
#include "features/ai_assistant/presentation/invoice_review_pickers.h"

#include "core/base/async.h"
#include "features/ai_assistant/application/invoice_review_rows.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// ---- the unit box and its sheet ----

const QStringList &UnitSheet::units()
{
    // Built once, on the first call, and shared from then on; the order here is the order in which
    // the chips are laid out.
    static const QStringList list{u"قطعة"_s, u"متر"_s, u"لفة"_s, u"رول"_s, u"كرتون"_s, u"علبة"_s,
                                  u"كغ"_s,   u"غ"_s,   u"لتر"_s, u"طقم"_s, u"عبوة"_s,  u"رزمة"_s};
    return list;
}

UnitSheet::UnitSheet(const QString &current, FormBottomSheet *sheet, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"unitSheet"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Trimmed before comparing, so a unit read with stray spaces still finds its chip.
    const QString unit = current.trimmed();
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(kTitle, this);
    title->setStyleSheet(u"font-size: 16px; font-weight: bold;"_s);
    layout->addWidget(title);
    auto *chipArea = new QWidget(this);
    // Four to a line: the sheet is as tall as its content, so every line of chips shows.
    auto *chips = new QGridLayout(chipArea);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : units()) {
        auto *chip = new QPushButton(name, chipArea);
        chip->setObjectName(u"unitChip"_s);
        const bool isCurrent = name == unit;
        if (isCurrent)
            m_highlighted = name;
        chip->setStyleSheet(isCurrent ? u"background: #1976d2; color: white; border-radius: 14px; padding: 6px 14px;"_s
                                      : u"background: #eef2f6; border-radius: 14px; padding: 6px 14px;"_s);
        // The name is copied into the lambda, since the loop variable is gone by the time a chip
        // is pressed.
        connect(chip, &QPushButton::clicked, sheet, [sheet, name] { sheet->finish(name); });
        const int index = chips->count();
        chips->addWidget(chip, index / 4, index % 4);
    }
    layout->addWidget(chipArea);
    layout->addWidget(new QLabel(u"أو اكتب وحدة أخرى:"_s, this));
    auto *customLine = new QHBoxLayout;
    // A typed unit shows in the field, so the owner sees and corrects it rather than a chip.
    auto *custom = new QLineEdit(m_highlighted.isEmpty() ? unit : QString(), this);
    custom->setObjectName(u"unitCustom"_s);
    custom->setPlaceholderText(u"مثال: ربطة، صفيحة..."_s);
    auto *confirm = new QPushButton(u"تأكيد"_s, this);
    confirm->setObjectName(u"unitConfirm"_s);
    customLine->addWidget(custom, 1);
    customLine->addWidget(confirm);
    layout->addLayout(customLine);
    // A blank or all-space field does nothing and leaves the sheet open, so an empty unit is never
    // answered from here.
    connect(confirm, &QPushButton::clicked, sheet, [sheet, custom] {
        const QString typed = custom->text().trimmed();
        if (!typed.isEmpty())
            sheet->finish(typed);
    });
}

QCoro::Task<std::optional<QVariant>> UnitSheet::pick(QWidget *context, const QString &current)
{
    // The lambda holds its own copy of the unit, so building the sheet does not depend on the
    // caller's string still being alive.
    return showFormBottomSheet(context, [current](FormBottomSheet *sheet) { return new UnitSheet(current, sheet); });
}

UnitPicker::UnitPicker(QString unit, QWidget *parent) : QPushButton(parent), m_unit(std::move(unit))
{
    setMinimumWidth(36);
    // An ignored width hint lets the row's layout squeeze or stretch the box freely; the minimum
    // width set in show_() is then what keeps the text readable.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    show_();
    connect(this, &QPushButton::clicked, this, [this] { startDetached(open(), u"unit sheet"_s); });
}

// Changes the box from code without emitting chosen(), so a listener that calls it back does not
// start a loop.
void UnitPicker::setUnit(const QString &unit)
{
    if (unit == m_unit)
        return;
    m_unit = unit;
    show_();
}

void UnitPicker::show_()
{
    const QString shown = m_unit.trimmed();
    // The text is set before the width is worked out, because the measurement below reads text().
    // Its extra 22 pixels leave room for the style's 8 pixel padding and 1 pixel border on both
    // sides, 18 in all.
    setText((shown.isEmpty() ? u"اختر"_s : shown) + u" ▾"_s);
    // The unit stays whole however narrow the row's line is.
    setMinimumWidth(fontMetrics().horizontalAdvance(text()) + 22);
    setStyleSheet(u"QPushButton { text-align: right; padding: 4px 8px; border: 1px solid #bbb; border-radius: 4px;"
                  u" background: white; color: %1; } QPushButton:disabled { background: #eeeeee; }"_s.arg(
                      shown.isEmpty() ? u"#999"_s : u"#222"_s));
}

QCoro::Task<void> UnitPicker::open()
{
    if (!isEnabled())
        co_return;
    // The row's box may be destroyed while the sheet is open, so members are touched again only
    // after this pointer is checked.
    QPointer<UnitPicker> self(this);
    // The sheet follows the window, which outlives every box on it.
    std::optional<QVariant> answer = co_await UnitSheet::pick(window(), m_unit);
    if (!self || !answer)
        co_return;
    const QString unit = answer->toString();
    // The box is updated before the signal, so a listener that reads unit() gets the new one.
    // Choosing the same unit again still emits chosen().
    setUnit(unit);
    Q_EMIT chosen(unit);
}

// ---- the supplier and product pickers ----

namespace {
const SheetHeights kPickerHeights{0.7, 0.7, 0.7};
}

// Creates the list and the empty-result label before the search box is connected, because fill()
// writes to both on each change of the text.
PickerList::PickerList(FormBottomSheet *sheet, const QString &title, const QString &hint, const QString &empty,
                       QList<std::pair<QString, QString>> entries, QWidget *parent)
    : QWidget(parent), m_entries(std::move(entries))
{
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setStyleSheet(u"font-size: 16px; font-weight: bold;"_s);
    layout->addWidget(heading);
    auto *search = new QLineEdit(this);
    search->setObjectName(u"pickerSearch"_s);
    search->setPlaceholderText(u"🔍 "_s + hint);
    layout->addWidget(search);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"pickerList"_s);
    layout->addWidget(m_list, 1);
    m_empty = new QLabel(empty, this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(u"color: #777;"_s);
    layout->addWidget(m_empty);
    connect(search, &QLineEdit::textChanged, this, &PickerList::setQuery);
    connect(m_list, &QListWidget::itemClicked, sheet,
            [sheet](QListWidgetItem *item) { sheet->finish(item->data(Qt::UserRole)); });
    // Focus is asked for once control is back in the event loop, after construction is over; with
    // the search box as context, the call is dropped if the box is destroyed first.
    QTimer::singleShot(0, search, [search] { search->setFocus(); });
    fill();
}

void PickerList::setQuery(const QString &query)
{
    m_query = query;
    fill();
}

// Rebuilds the visible items from m_entries. The query and the names go through the same folding
// before they are compared, and the second line is not searched.
void PickerList::fill()
{
    m_list->clear();
    const QString key = invoice_review::_norm(m_query);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const auto &[name, detail] = m_entries[i];
        if (!key.isEmpty() && !invoice_review::_norm(name).contains(key))
            continue;
        auto *item = new QListWidgetItem(QString(name + u"\n"_s + detail + u"   ‹"_s), m_list);
        // The stored index is the place in m_entries, not the visible row: if only the third entry
        // matches, it sits at row 0 but answers 2. The name and detail are stored apart because
        // the item's text joins them.
        item->setData(Qt::UserRole, int(i));
        item->setData(Qt::UserRole + 1, name);
        item->setData(Qt::UserRole + 2, detail);
    }
    m_empty->setVisible(m_list->count() == 0);
}

QStringList PickerList::shownNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names.append(m_list->item(i)->data(Qt::UserRole + 1).toString());
    return names;
}

// Looks only at the items now in the list; where two share a name, the first one's detail is
// returned.
QString PickerList::detailOf(const QString &name) const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole + 1).toString() == name)
            return m_list->item(i)->data(Qt::UserRole + 2).toString();
    return {};
}

namespace {
// Makes one entry per supplier in the given order and skips none, which is what lets the picked
// index be used on the supplier list itself.
QList<std::pair<QString, QString>> supplierEntries(const QList<Supplier> &suppliers)
{
    QList<std::pair<QString, QString>> entries;
    for (const Supplier &supplier : suppliers)
        entries.append({supplier.name, u"الدين الحالي: "_s + invoice_review::_intStr(supplier.debtInPrimaryCurrency)
                                           + u" د.ع"_s});
    return entries;
}

// Keeps one entry per product in the given order, for the same reason as the suppliers; filtering
// here would shift the answered index.
QList<std::pair<QString, QString>> productEntries(const QList<Product> &products)
{
    QList<std::pair<QString, QString>> entries;
    for (const Product &product : products)
        entries.append({product.name, u"المخزون: "_s + QString::number(product.stock)});
    return entries;
}
} // namespace

SupplierPickerSheet::SupplierPickerSheet(const QList<Supplier> &suppliers, FormBottomSheet *sheet, QWidget *parent)
    : PickerList(sheet, u"اختر المورّد"_s, u"ابحث باسم المورّد..."_s, u"ما في موردين — استعمل «مورّد جديد»"_s,
                 supplierEntries(suppliers), parent)
{
    setObjectName(u"supplierPicker"_s);
}

QCoro::Task<std::optional<QVariant>> SupplierPickerSheet::pick(QWidget *context, const QList<Supplier> &suppliers)
{
    // The sheet is built from a copy of the list, and the answer is the index within it.
    return showFormBottomSheet(context, kPickerHeights,
                               [suppliers](FormBottomSheet *sheet) { return new SupplierPickerSheet(suppliers, sheet); });
}

ProductPickerSheet::ProductPickerSheet(const QList<Product> &products, FormBottomSheet *sheet, QWidget *parent)
    : PickerList(sheet, u"اختر المنتج الموجود"_s, u"ابحث باسم المنتج..."_s, u"ما في نتائج"_s, productEntries(products),
                 parent)
{
    setObjectName(u"productPicker"_s);
}

QCoro::Task<std::optional<QVariant>> ProductPickerSheet::pick(QWidget *context, const QList<Product> &products)
{
    return showFormBottomSheet(context, kPickerHeights,
                               [products](FormBottomSheet *sheet) { return new ProductPickerSheet(products, sheet); });
}

} // namespace norvale
