/*
 * Shows a shop's suppliers as painted cards that can be searched, opened, deleted and exported to
 * a spreadsheet. The role guard builds the page, which ends by subscribing to the supplier stream;
 * each delivery replaces m_suppliers, and applyFilter() narrows that list into the model and picks
 * the page of the stack to show. Row numbers therefore refer to the filtered rows, while the
 * export reads the whole list. A delete does not touch the list itself: the change comes back
 * through the stream. Work that can outlast the screen holds a copy of m_alive and checks it
 * before using the screen again.
 */
#include "features/suppliers/presentation/supplier_list_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "features/suppliers/application/supplier_account_rules.h"
#include "features/suppliers/data/supplier_repository.h"
#include "features/suppliers/presentation/add_edit_supplier_screen.h"
#include "features/suppliers/presentation/supplier_details_screen.h"
#include "shared/features/role_guard.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/record_list_model.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSupplierList, "norvale.suppliers.list")

namespace norvale {

// The cards' rows: the stream's suppliers narrowed by the search, painted only where seen.
class SupplierListModel : public RecordListModel<Supplier> {
public:
    explicit SupplierListModel(QObject *parent) : RecordListModel([](const Supplier &s) { return s.name; }, parent) {}
};

namespace {

// Height of a whole row, gap included: cardRect() takes 6 off the top and the bottom, so the card
// is 100 high and neighbouring cards stand 12 apart. The vertical offsets in paint() are chosen
// for this height.
constexpr int kCardHeight = 112;
const QColor kOwes(0xC62828);
const QColor kSettled(0x2E7D32);
const QColor kOrange(0xE65100);

// An absent text and an empty one count the same here, so a card leaves no blank line for either.
// The export keeps the two apart and does not use this.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QRect cardRect(const QRect &row)
{
    return row.adjusted(12, 6, -12, -6);
}

// The delete button at the reading end of the card, before the arrow.
QRect deleteRectIn(const QRect &row, bool rtl)
{
    // For a 400 by 112 row at 0,0 the card spans x 12 to 387 and y 6 to 105. Its centre is y 55,
    // so the button starts at y 35; left to right it covers x 307 to 346, right to left x 52 to
    // 91. The 40 kept free at the card's edge is where paint() puts the arrow.
    const QRect card = cardRect(row);
    const int size = 40;
    const int y = card.center().y() - size / 2;
    return rtl ? QRect(card.left() + 40, y, size, size) : QRect(card.right() - 40 - size, y, size, size);
}

// Paints from the model's records by row number instead of asking the index for data, so it has to
// sit on a view that shows this same model, unsorted and without a proxy between them.
class SupplierCardDelegate : public QStyledItemDelegate {
public:
    SupplierCardDelegate(SupplierListModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height does not depend on the supplier, which is what lets the view be told that its
        // items are uniform. A height that varied by row would need that setting removed.
        return {option.rect.width(), kCardHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // records().at() requires a valid row, so a row past the end paints nothing.
        if (index.row() >= m_model->records().size())
            return;
        const Supplier &supplier = m_model->records().at(index.row());
        // Rectangles given to the painter are not mirrored for right-to-left layouts, so each
        // position below is worked out for both directions. A change to one side of such a choice
        // needs its counterpart on the other.
        const bool rtl = option.direction == Qt::RightToLeft;
        // The view uses one painter for many rows. Pen, brush, font and render hint changed here
        // would leak into the next row without the matching restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect card = cardRect(option.rect);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        painter->fillPath(path, option.palette.base());
        // The hover shade is black at alpha 10 of 255, laid over the base colour so that it suits
        // whatever palette is in use. It relies on the mouse tracking and hover attribute that
        // buildList() sets on the view.
        if (option.state & QStyle::State_MouseOver)
            painter->fillPath(path, QColor(0, 0, 0, 10));
        painter->setPen(QPen(option.palette.mid().color(), 1));
        painter->drawPath(path);

        // The orange round tile at the reading start.
        const QRect tile = rtl ? QRect(card.right() - 14 - 48, card.top() + 14, 48, 48)
                               : QRect(card.left() + 14, card.top() + 14, 48, 48);
        QColor tint = kOrange;
        tint.setAlpha(40);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tint);
        painter->drawEllipse(tile);
        QFont iconFont = AppFonts::iconFont(26);
        painter->setFont(iconFont);
        painter->setPen(kOrange);
        painter->drawText(tile, Qt::AlignCenter, MaterialIcons::glyph(u"business"_s));

        // The arrow at the far end and the delete button before it.
        const QRect arrow = rtl ? QRect(card.left() + 10, card.center().y() - 12, 24, 24)
                                : QRect(card.right() - 34, card.center().y() - 12, 24, 24);
        QFont small = AppFonts::iconFont(20);
        painter->setFont(small);
        painter->setPen(option.palette.placeholderText().color().darker(150));
        painter->drawText(arrow, Qt::AlignCenter, MaterialIcons::glyph(rtl ? u"chevron_left"_s : u"chevron_right"_s));
        const QRect del = deleteRectIn(option.rect, rtl);
        QColor delTint = kOwes;
        delTint.setAlpha(24);
        painter->setPen(Qt::NoPen);
        painter->setBrush(delTint);
        // The circle is drawn 2 smaller on each side than the rectangle, so it is 36 wide while
        // the area that takes the press stays 40 by 40.
        painter->drawEllipse(del.adjusted(2, 2, -2, -2));
        painter->setFont(AppFonts::iconFont(22));
        painter->setPen(kOwes);
        painter->drawText(del, Qt::AlignCenter, MaterialIcons::glyph(u"delete"_s));

        // The texts between the tile and the delete button.
        const int textStart = rtl ? tile.left() - 12 : tile.right() + 12;
        // In both directions textStart is the reading start and textEnd the reading end, so right
        // to left textStart is the larger number. Left to right on a 400 wide row the tile ends at
        // 73 and the button starts at 307, giving a start of 85, an end of 297 and a text width of
        // 212.
        const int textEnd = rtl ? del.right() + 10 : del.left() - 10;
        const QRect text = rtl ? QRect(textEnd, card.top() + 10, textStart - textEnd, 22)
                               : QRect(textStart, card.top() + 10, textEnd - textStart, 22);
        // Absolute: the painter would mirror a plain right alignment back to the left.
        const Qt::Alignment start = Qt::AlignVCenter | (rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
        const QFont base = option.font;
        QFont bold = base;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(option.palette.text().color());
        painter->drawText(text, start, QFontMetrics(bold).elidedText(supplier.name, Qt::ElideRight, text.width()));
        // A running position: the contact line moves it on by 20 when it is drawn, and without a
        // contact the phone takes that place directly under the name.
        QRect line = text.translated(0, 22);
        painter->setFont(base);
        const QColor grey = option.palette.placeholderText().color().darker(150);
        if (hasText(supplier.contactPerson)) {
            painter->setPen(grey);
            painter->drawText(line, start,
                              QFontMetrics(base).elidedText(u"شخص الاتصال: "_s + *supplier.contactPerson,
                                                            Qt::ElideRight, line.width()));
            line.translate(0, 20);
        }
        if (hasText(supplier.phoneNumber)) {
            painter->setPen(grey);
            QFont phoneIcon = AppFonts::iconFont(14);
            const QRect glyph = rtl ? QRect(line.right() - 16, line.top(), 16, line.height())
                                    : QRect(line.left(), line.top(), 16, line.height());
            painter->setFont(phoneIcon);
            painter->drawText(glyph, Qt::AlignCenter, MaterialIcons::glyph(u"phone"_s));
            painter->setFont(base);
            const QRect number = rtl ? line.adjusted(0, 0, -20, 0) : line.adjusted(20, 0, 0, 0);
            painter->drawText(number, start, *supplier.phoneNumber);
        }

        // The debt line along the bottom: the chip, then the amount.
        const bool owes = supplier.debtInPrimaryCurrency > 0;
        const QColor colour = owes ? kOwes : kSettled;
        const QString chip = owes ? u"مدين"_s : u"مسدد"_s;
        const QFontMetrics metrics(base);
        const int chipWidth = metrics.horizontalAdvance(chip) + 20;
        const int y = card.bottom() - 10 - 24;
        const QRect chipRect = rtl ? QRect(textStart - chipWidth, y, chipWidth, 24) : QRect(textStart, y, chipWidth, 24);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chipRect, 12, 12);
        painter->fillPath(chipPath, colour);
        painter->setPen(Qt::white);
        painter->drawText(chipRect, Qt::AlignCenter, chip);
        QFont amountFont = bold;
        // A font set in points reports a pixel size of -1, so the real size is resolved through
        // QFontInfo first. The loop below counts down from pixelSize() and needs that explicit
        // value.
        amountFont.setPixelSize(std::max(10, QFontInfo(bold).pixelSize()));
        const QString amount = supplierMoney(supplier.debtInPrimaryCurrency);
        // What the chip leaves of the text width, less a gap of 8. With the text running from 85
        // to 297 and a chip 60 wide, the chip ends at 144 and 145 remain. On a very narrow row
        // this can go below zero: the shrinking then stops at 9 pixels and the amount's rectangle
        // gets width 0 instead of a negative one.
        const int room = rtl ? chipRect.left() - 8 - textEnd : textEnd - chipRect.right() - 8;
        // Shrunk to fit on its one line.
        while (QFontMetrics(amountFont).horizontalAdvance(amount) > room && amountFont.pixelSize() > 9)
            amountFont.setPixelSize(amountFont.pixelSize() - 1);
        painter->setFont(amountFont);
        painter->setPen(colour.darker(110));
        const QRect amountRect = rtl ? QRect(textEnd, y, std::max(0, room), 24)
                                     : QRect(chipRect.right() + 8, y, std::max(0, room), 24);
        painter->drawText(amountRect, start, amount);
        painter->restore();
    }

private:
    SupplierListModel *m_model;
};

} // namespace

// The guard receives buildList() as a callback, and the list's widgets exist once it has run.
// Until then the widget pointers are null, which is why the accessors and row actions test them.
SupplierListScreen::SupplierListScreen(SupplierScreensServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"SupplierListScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_guard = new RoleGuard(m_services.employee, m_services.account, m_services.shop,
                            {EmployeeRole::owner, EmployeeRole::manager},
                            [this](QWidget *p) { return buildList(p); }, this);
    connect(m_guard, &RoleGuard::backRequested, this, [this] { leaveSupplierPage(this); });
    layout->addWidget(m_guard);
}

// Clears the shared flag. A running deletion or an export waiting in its dialog holds its own copy
// of the pointer, so the flag can still be read after the screen is gone.
SupplierListScreen::~SupplierListScreen()
{
    *m_alive = false;
}

QWidget *SupplierListScreen::buildList(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget *add = TavoControlPanel::actionButton(u"add_business"_s, u"إضافة مورد"_s, [this] { openAdd(); });
    add->setObjectName(u"supplierAdd"_s);
    m_exportButton = TavoControlPanel::actionButton(u"file_download"_s, u"تصدير Excel"_s, [this] { _exportToExcel(); });
    m_exportButton->setObjectName(u"supplierExport"_s);
    TavoControlPanel::Settings header;
    header.title = kTitle;
    header.icon = u"business_center"_s;
    header.actions = {m_exportButton, add};
    layout->addWidget(new TavoControlPanel(header, page));

    auto *searchRow = new QWidget(page);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 8, 12, 4);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(u"supplierSearch"_s);
    m_search->setPlaceholderText(u"ابحث عن مورد..."_s);
    m_search->addAction(MaterialIcons::icon(u"search"_s, QColor(0x616161), 18), QLineEdit::LeadingPosition);
    searchLayout->addWidget(m_search, 1);
    m_clear = new QToolButton(searchRow);
    m_clear->setObjectName(u"supplierSearchClear"_s);
    m_clear->setIcon(MaterialIcons::icon(u"clear"_s, QColor(0x616161), 18));
    m_clear->setToolTip(u"مسح"_s);
    m_clear->setAutoRaise(true);
    m_clear->setVisible(false);
    searchLayout->addWidget(m_clear);
    layout->addWidget(searchRow);
    // Each edit filters the suppliers already in memory again; no new read of the stream is
    // started.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        applyFilter();
    });
    // clear() emits textChanged when there was text, so the handler above hides this button and
    // brings back the full list without further code here.
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);

    // A stacked widget shows the first page added to it, so the loading page has to go in first.
    // It stays up until applyFilter() or showError() switches to another page.
    m_body = new QStackedWidget(page);
    m_loading = new UnifiedLoading(m_body);
    m_body->addWidget(m_loading);
    m_view = new QListView(m_body);
    m_view->setObjectName(u"supplierCards"_s);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUniformItemSizes(true);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setMouseTracking(true);
    // Cards are pressed, not selected. The view still emits clicked() in this mode.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    // The model and the delegate both belong to the view, so the delegate's plain pointer to the
    // model does not outlive the view that paints with it.
    m_model = new SupplierListModel(m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new SupplierCardDelegate(m_model, m_view));
    // clicked() says which row was hit but not where in it, so the position comes from
    // m_lastClick, which eventFilter() records on the press that comes before the signal.
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        // A press on the card's delete button deletes; anywhere else opens the supplier.
        if (deleteButtonRect(index.row()).contains(m_lastClick))
            confirmDelete(index.row());
        else
            openRow(index.row());
    });
    // An item view receives its mouse events on the viewport, so a filter on the view itself would
    // not see the presses.
    m_view->viewport()->installEventFilter(this);
    m_body->addWidget(m_view);
    // One fixed page of the stack for the empty, no-match and error states; the widget inside it
    // is replaced each time, so the stack's own pages stay the same.
    m_emptyHolder = new QWidget(m_body);
    new QVBoxLayout(m_emptyHolder);
    m_body->addWidget(m_emptyHolder);
    layout->addWidget(m_body, 1);

    connect(page, &QObject::destroyed, this, [this] {
        m_subscription.cancel();
        m_search = nullptr;
        m_clear = nullptr;
        m_exportButton = nullptr;
        m_view = nullptr;
        m_body = nullptr;
        m_model = nullptr;
    });
    // Has to come last: without a shop, subscribe() calls applyFilter() straight away, and that
    // needs the body, the view and the model in place.
    subscribe();
    return page;
}

std::shared_ptr<ListDeltaStream<Supplier>> SupplierListScreen::suppliersStreamProvider() const
{
    const std::optional<QString> shopId = m_services.shopId();
    // A missing repository is treated like a missing shop, and subscribe() turns the null into an
    // empty list.
    if (!shopId || !m_services.suppliers)
        return nullptr;
    return m_services.suppliers->streamSuppliers(*shopId);
}

void SupplierListScreen::subscribe()
{
    m_stream = suppliersStreamProvider();
    if (!m_stream) {
        // Counts as loaded although nothing was read: otherwise applyFilter() would return early
        // and the loading page would stay up.
        m_loaded = true;
        m_suppliers.clear();
        applyFilter();
        return;
    }
    m_subscription = m_stream->listen(
        m_view,
        [this](const QList<Supplier> &suppliers) {
            // Both m_loaded and m_suppliers must be set before applyFilter(), which does nothing
            // while the first flag is false and reads the list from the second.
            m_loaded = true;
            m_error.clear();
            m_suppliers = suppliers;
            applyFilter();
        },
        [this](std::exception_ptr error) {
            // The general text stands unless the error is an AppError, whose own message is shown
            // instead. In both cases the details of what() go to the log and are not put on the
            // page by this handler.
            QString text = FriendlyEmptyState::defaultErrorMessage();
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                qCWarning(lcSupplierList) << "the supplier list could not be read:" << e.what();
                if (const auto *app = dynamic_cast<const AppError *>(&e))
                    text = app->message();
            }
            showError(text);
        });
}

// Replaces whatever the body shows with an error page and leaves m_suppliers as it was. If nothing
// has loaded yet, typing in the search does not remove the page, because applyFilter() still
// returns early; the next delivery does.
void SupplierListScreen::showError(const QString &text)
{
    if (!m_body)
        return;
    m_error = text;
    if (m_empty)
        m_empty->deleteLater();
    FriendlyEmptyState::Settings settings;
    settings.emoji = u"⚠️"_s;
    settings.title = kLoadError;
    settings.message = text;
    m_empty = new FriendlyEmptyState(settings, m_emptyHolder);
    m_empty->setObjectName(u"supplierListError"_s);
    m_emptyHolder->layout()->addWidget(m_empty);
    m_body->setCurrentWidget(m_emptyHolder);
}

// An empty query matches each supplier. Otherwise the lowered query may stand anywhere in the name
// or the phone: "ALI" finds "Khalil", and "77" finds "0770". The query is not trimmed, so a typed
// space must occur in the text too. An absent phone is compared as an empty text and cannot match.
bool SupplierListScreen::matches(const Supplier &supplier, const QString &query)
{
    if (query.isEmpty())
        return true;
    const QString q = query.toLower();
    return supplier.name.toLower().contains(q) || supplier.phoneNumber.value_or(QString()).toLower().contains(q);
}

QString SupplierListScreen::debtChip(double debt)
{
    return (debt > 0 ? u"مدين "_s : u"مسدد "_s) + supplierMoney(debt);
}

void SupplierListScreen::applyFilter()
{
    // Before the first delivery m_suppliers is empty for lack of an answer, and going on would
    // tell the owner that the shop has no suppliers.
    if (!m_body || !m_loaded)
        return;
    const QString query = m_search ? m_search->text() : QString();
    QList<Supplier> shown;
    for (const Supplier &supplier : std::as_const(m_suppliers)) {
        if (matches(supplier, query))
            shown.append(supplier);
    }
    m_model->setRecords(shown);
    // The old page goes at once, not later, so that the holder's layout does not contain two of
    // them when the new one is added.
    if (m_empty) {
        delete m_empty;
        m_empty = nullptr;
    }
    if (!shown.isEmpty()) {
        m_body->setCurrentWidget(m_view);
        return;
    }
    FriendlyEmptyState::Settings empty;
    // Decided by the full list, not by the filtered one: a shop with five suppliers and a search
    // that hits none gets the no-match page, while a shop with none gets the invitation to add
    // one, even with text in the search field.
    if (m_suppliers.isEmpty()) {
        empty.emoji = u"🏪"_s;
        empty.title = kEmptyTitle;
        empty.message = u"اضغط على \"إضافة مورد\" لبدء إدارة الموردين"_s;
    } else {
        empty.emoji = u"🔍"_s;
        empty.title = kNoMatchTitle;
        empty.message = u"جرب استعمال كلمات بحث مختلفة"_s;
    }
    m_empty = new FriendlyEmptyState(empty, m_emptyHolder);
    m_emptyHolder->layout()->addWidget(m_empty);
    m_body->setCurrentWidget(m_emptyHolder);
}

FriendlyEmptyState *SupplierListScreen::emptyState() const
{
    // m_empty can exist while another page is in front, so the current page of the stack decides.
    return m_body && m_body->currentWidget() == m_emptyHolder ? m_empty.data() : nullptr;
}

QString SupplierListScreen::errorTitle() const
{
    return emptyState() && !m_error.isEmpty() ? kLoadError : QString();
}

// The body is tested first because it marks whether the page exists at all; without a page the
// answer is false.
bool SupplierListScreen::isLoading() const
{
    return m_body && m_body->currentWidget() == m_loading;
}

QList<Supplier> SupplierListScreen::shownSuppliers() const
{
    return m_model ? m_model->records() : QList<Supplier>();
}

// Uses the same geometry as paint(), so the button reacts where it is drawn, scrolling included. A
// row out of range gives an empty rectangle, which contains no point, so a press there cannot
// count as a delete.
QRect SupplierListScreen::deleteButtonRect(int row) const
{
    if (!m_view || !m_model || row < 0 || row >= m_model->rowCount())
        return {};
    return deleteRectIn(m_view->visualRect(m_model->index(row)), m_view->layoutDirection() == Qt::RightToLeft);
}

// Notes the position of the press and passes the event on, so the view still handles it and emits
// clicked(). The choice between deleting and opening thus follows where the button went down, not
// where it was released.
bool SupplierListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress)
        m_lastClick = static_cast<QMouseEvent *>(event)->position().toPoint();
    return QWidget::eventFilter(watched, event);
}

void SupplierListScreen::openRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->records().size())
        return;
    // The details screen takes the supplier by value, so later changes to the model's rows do not
    // affect the copy it starts with.
    openSupplierPage(this, new SupplierDetailsScreen(m_services, m_model->records().at(row)));
}

void SupplierListScreen::openAdd()
{
    AddEditSupplierScreen::Services form{m_services.suppliers, m_services.currentShopId};
    auto *page = new AddEditSupplierScreen(std::move(form), std::nullopt);
    // The list follows the stream: the form's result is not needed.
    connect(page, &AddEditSupplierScreen::closeRequested, page, [page] { leaveSupplierPage(page); });
    openSupplierPage(this, page);
}

void SupplierListScreen::confirmDelete(int row)
{
    if (!m_model || row < 0 || row >= m_model->records().size())
        return;
    // A copy, not the row number: the dialog stays open while the stream goes on delivering, and
    // by the time of the answer the same row may hold another supplier.
    const Supplier supplier = m_model->records().at(row);
    auto *dialog = new KitMessageDialog(u"🗑️ تأكيد الحذف"_s,
                                        u"هل تريد حذف المورد \""_s + supplier.name + u"\"؟ سيتم حذف سجلاته المرتبطة."_s,
                                        this);
    dialog->setObjectName(u"supplierDeleteDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->addButton(u"ارجع"_s, KitMessageDialog::Role::reject)->setObjectName(u"supplierDeleteBack"_s);
    QPushButton *yes = dialog->addButton(u"حذف"_s, KitMessageDialog::Role::accept);
    yes->setObjectName(u"supplierDeleteConfirm"_s);
    yes->setStyleSheet(u"QPushButton { background: #C62828; color: white; border-radius: 8px; padding: 6px 16px; }"_s);
    // The dialog's result code is ignored and the clicked button is compared instead, so an end
    // that is not a press on the delete button deletes nothing. Deletion on close is deferred, so
    // the dialog and its button are still valid in this handler.
    connect(dialog, &QDialog::finished, this, [this, dialog, yes, supplier](int) {
        if (dialog->clickedButton() == yes)
            deleteSupplier(supplier);
    });
    // Returns at once without an event loop of its own; the answer arrives through finished().
    dialog->open();
}

void SupplierListScreen::deleteSupplier(Supplier supplier)
{
    const std::optional<QString> shopId = m_services.shopId();
    if (!shopId || !supplier.id || !m_services.suppliers)
        return;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures would live in the local lambda object, which is gone
    // once this method returns and the deletion is still waiting.
    auto run = [](SupplierListScreen *self, std::shared_ptr<bool> alive, std::shared_ptr<SupplierRepository> suppliers,
                  QString shop, QString id) -> QCoro::Task<void> {
        // Starts out as the success message; each failure branch replaces both text and kind, so
        // one toast at the end serves all outcomes.
        QString message = kDeleted;
        ToastKind kind = ToastKind::success;
        try {
            co_await suppliers->deleteSupplier(shop, id);
        } catch (const SupplierRefusal &refusal) {
            // A supplier still owed money, or with an order open, stays: the owner is told why.
            message = u"⚠️ "_s + refusal.message();
            kind = ToastKind::error;
        } catch (const std::exception &e) {
            qCWarning(lcSupplierList) << "the supplier could not be deleted:" << e.what();
            message = kFailed;
            kind = ToastKind::error;
        }
        // The screen may have been closed during the wait. The deletion has run its course
        // regardless; what is dropped is the message.
        if (*alive)
            showSnackBar(self, message, kind, std::chrono::seconds(4));
    };
    startDetached(run(this, m_alive, m_services.suppliers, *shopId, *supplier.id), u"supplier deletion"_s);
}

// Seven titles in the order of exportRow()'s cells. A column added, removed or moved in one has to
// change in the other as well.
QStringList SupplierListScreen::exportHeaders()
{
    return {u"الاسم"_s, u"جهة الاتصال"_s, u"الهاتف"_s, u"البريد"_s, u"الدين (IQD)"_s, u"طلبات الشراء"_s, u"ملاحظات"_s};
}

QVariantList SupplierListScreen::exportRow(const Supplier &supplier)
{
    // Absent: "-"; present but empty: an empty cell, as the form saves a supplier without phone.
    const auto textOrDash = [](const std::optional<QString> &text) { return text ? *text : u"-"_s; };
    // The debt goes out as the stored number, sign included, without the money formatting of the
    // cards, so the sheet can calculate with it.
    return {supplier.name,
            textOrDash(supplier.contactPerson),
            textOrDash(supplier.phoneNumber),
            textOrDash(supplier.email),
            supplier.debtInPrimaryCurrency,
            supplier.totalPurchaseOrders,
            textOrDash(supplier.notes)};
}

QString SupplierListScreen::exportFileName(const Clock &clock)
{
    // The day is Iraq's, not the computer's: at 21:30 UTC on 5 March 2025 it is already 00:30 on
    // the 6th there, and the name ends in 20250306.
    return u"الموردون_"_s + ShopDateUtils::iraqDate(clock.now().toDateTime()).toString(u"yyyyMMdd"_s);
}

void SupplierListScreen::_exportToExcel()
{
    // m_exporting keeps a second export from starting while the first is still in its save dialog,
    // whose event loop goes on handling input.
    if (m_exporting || !m_loaded || m_suppliers.isEmpty() || !m_services.files)
        return;
    m_exporting = true;
    if (m_exportButton)
        m_exportButton->setEnabled(false);
    // A local copy, because m_alive is itself a member and could not be read after the screen was
    // destroyed during the dialog.
    std::shared_ptr<bool> alive = m_alive;
    try {
        const Clock &clock = m_services.clock ? *m_services.clock : Clock::system();
        // Filled before the dialog opens, so a delivery that arrives while it is up does not alter
        // the exported rows. The search is not applied.
        QList<QVariantList> rows;
        for (const Supplier &supplier : std::as_const(m_suppliers))
            rows.append(exportRow(supplier));
        UnifiedExcelExportService excel(*m_services.files, clock);
        const ExportMessenger messenger = [this, alive](const QString &text, bool isError) {
            if (*alive)
                showSnackBar(this, text, isError ? ToastKind::error : ToastKind::success);
        };
        // The save dialog runs its own event loop: the screen may be gone when it returns.
        excel.exportExcel(rows, kExportFailed, exportFileName(clock), exportHeaders(), kExportSheet, kExported,
                          messenger);
    } catch (const std::exception &e) {
        qCWarning(lcSupplierList) << "the supplier export failed:" << e.what();
    }
    if (!*alive)
        return;
    // Placed after the catch so that a failed export also frees the button for another try.
    m_exporting = false;
    if (m_exportButton)
        m_exportButton->setEnabled(true);
}

} // namespace norvale
