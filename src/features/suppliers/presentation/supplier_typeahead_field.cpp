/*
 * Supplier search field: it looks up a shop's suppliers as the user types and offers them in a
 * list floating under the edit, with a leading row that creates a supplier from the typed text.
 * Focus, typing or an arrow key opens the list and starts a search, whose answer goes into
 * m_results and becomes rows in rebuildList. Choosing a row or accepting the create dialog fills
 * m_selected, shows the name and reports the supplier through onSupplierSelected; editing or
 * clearing that name reports nullopt. Searches run detached, so the field may be gone or a newer
 * search begun when an answer arrives; both are checked before it is used.
 */
#include "features/suppliers/presentation/supplier_typeahead_field.h"

#include "core/base/async.h"
#include "features/suppliers/data/supplier_directory.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "features/suppliers/presentation/create_supplier_dialog.h"
#include "shared/widgets/icon_label.h"
#include "shared/utils/white_space.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSupplierPicker, "norvale.widgets.supplierpicker")

namespace norvale {

namespace {

const QColor kBlue(0xFF2196F3u);
const QColor kGrey(0xFF757575u);
constexpr int kListGap = 5;

SupplierResult resultOf(const Supplier &supplier)
{
    // A supplier that has no id yet is reported with an empty one, so receivers must not take a
    // result as proof of an id.
    return SupplierResult{supplier.id.value_or(QString()), supplier.name};
}

} // namespace

// An invalid accent means a plain row: grey icon and the title in its usual colour. A valid one
// colours both icon and title, as the create row does with kBlue.
SupplierPickerRow::SupplierPickerRow(const QString &icon, const QString &title, const QString &subtitle,
                                     const QColor &accent, QWidget *parent)
    : QFrame(parent), m_title(title), m_subtitle(subtitle)
{
    setCursor(Qt::PointingHandCursor);
    setProperty("kitRole", u"pickerRow"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(new IconLabel(icon, 20, accent.isValid() ? accent : kGrey, this));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    auto *titleLabel = new QLabel(title, this);
    if (accent.isValid()) {
        QPalette p = titleLabel->palette();
        p.setColor(QPalette::WindowText, accent);
        titleLabel->setPalette(p);
    }
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = new QLabel(subtitle, this);
        // A phone number is left-to-right text; it still stands under the title's start.
        sub->setAlignment(Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        sub->setProperty("kitRole", u"caption"_s);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
}

void SupplierPickerRow::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    // The row under the keys is tinted like the focused field's border.
    setAutoFillBackground(current);
    QPalette p = palette();
    p.setColor(QPalette::Window, current ? QColor(0xFFE3F2FDu) : QColor(Qt::transparent));
    setPalette(p);
}

void SupplierPickerRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the row, so a press dragged off it chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    // The slots this field connects remove the row with deleteLater, so it still exists here after
    // activated has been handled.
    QFrame::mouseReleaseEvent(event);
}

SupplierTypeaheadField::SupplierTypeaheadField(std::shared_ptr<SupplierDirectory> suppliers, CurrentShopSource *shop,
                                               Options options, QWidget *parent)
    : QWidget(parent), m_suppliers(std::move(suppliers)), m_shop(shop), m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = new QLabel(m_options.labelText, this);
    column->addWidget(m_label);

    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(m_options.hintText.value_or(kDefaultHint));
    m_edit->addAction(MaterialIcons::icon(u"business"_s, kGrey, 20), QLineEdit::LeadingPosition);
    m_edit->setEnabled(m_options.enabled);
    m_edit->setStyleSheet(u"QLineEdit { border: 1px solid #9E9E9E; border-radius: 12px; padding: 8px; }"
                          u"QLineEdit:focus { border: 2px solid #2196F3; }"_s);
    m_clear = new QToolButton(m_edit);
    m_clear->setIcon(MaterialIcons::icon(u"clear"_s, kGrey, 18));
    m_clear->setToolTip(u"مسح"_s);
    // Without its own cursor the button would inherit the text cursor of the edit it sits in.
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setAutoRaise(true);
    m_clear->hide();
    // A layout inside the edit lays the button over it; the stretch pushes it to the trailing end,
    // which is the left one in a right-to-left layout.
    auto *editRow = new QHBoxLayout(m_edit);
    editRow->setContentsMargins(4, 0, 4, 0);
    editRow->addStretch();
    editRow->addWidget(m_clear);
    column->addWidget(m_edit);

    connect(m_edit, &QLineEdit::textEdited, this, &SupplierTypeaheadField::onTextEdited);
    connect(m_clear, &QToolButton::clicked, this, &SupplierTypeaheadField::clearSelection);
    m_edit->installEventFilter(this);

    // Comes last because the answer writes into m_edit and m_clear, which must exist by then.
    if (m_options.selectedSupplierId)
        loadSelected(*m_options.selectedSupplierId);
}

SupplierTypeaheadField::~SupplierTypeaheadField()
{
    *m_alive = false;
    // The list is a child of the window, not of this field, so it would stay on screen after the
    // field is gone.
    removeList();
}

std::optional<QString> SupplierTypeaheadField::searchShopId() const
{
    // An empty shop id in the options counts as none and falls back to the current shop.
    if (m_options.shopId && !m_options.shopId->isEmpty())
        return m_options.shopId;
    return currentShopId(m_shop);
}

// Fills in the name of a supplier chosen beforehand without calling notify, since the owner
// supplied the id itself. An unknown id or a failed read leaves the field as it was.
void SupplierTypeaheadField::loadSelected(const QString &supplierId)
{
    const std::optional<QString> shopId = currentShopId(m_shop);
    if (!shopId)
        return;
    QPointer<SupplierTypeaheadField> self(this);
    // The coroutine takes what it needs as by-value parameters, which live in its frame. Lambda
    // captures would live in the temporary closure, which is gone once this statement ends, while
    // the coroutine may still be waiting.
    startDetached(
        [](QPointer<SupplierTypeaheadField> field, std::shared_ptr<SupplierDirectory> suppliers, QString shop,
           QString id) -> QCoro::Task<void> {
            try {
                const std::optional<Supplier> found = co_await suppliers->getSupplierById(shop, id);
                if (field && found) {
                    field->m_selected = found;
                    field->setTextQuietly(found->name);
                }
            } catch (const std::exception &e) {
                qCDebug(lcSupplierPicker) << "selected supplier not loaded:" << e.what();
            }
        }(self, m_suppliers, *shopId, supplierId),
        u"supplier picker selection"_s);
}

// Serves two kinds of watched object: the edit, for focus and keys, and the window and the field
// itself, for changes that move the list. Returning true keeps a key from the edit.
bool SupplierTypeaheadField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        showList();
        search(m_edit->text());
    } else if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries KeypadModifier, so it is let through. Keys with Shift, Ctrl
        // or Alt stay with the edit, for instance Shift with an arrow.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (handleListKey(key->key()))
                return true;
        }
    } else if (m_list && (watched == window() || watched == this)) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placeList();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Set or reset m_selected before calling this: the clear button's visibility is taken from it.
void SupplierTypeaheadField::setTextQuietly(const QString &text)
{
    // setText does not emit textEdited: only the user's typing drops a selection.
    m_edit->setText(text);
    m_clear->setVisible(m_selected.has_value());
}

// Callers change m_selected first, so a callback that looks at the field finds the new state.
void SupplierTypeaheadField::notify(const std::optional<SupplierResult> &result)
{
    if (m_options.onSupplierSelected)
        m_options.onSupplierSelected(result);
}

void SupplierTypeaheadField::onTextEdited(const QString &text)
{
    // Only the first differing edit reports. With "Nour" selected, deleting a letter gives "Nou",
    // which drops the selection and sends nullopt; at the next letter m_selected is already empty
    // and nothing is sent.
    if (m_selected && text != m_selected->name) {
        m_selected.reset();
        m_clear->hide();
        notify(std::nullopt);
    }
    if (!m_list)
        showList();
    search(text);
}

void SupplierTypeaheadField::search(const QString &query)
{
    // Raised before the shop is checked, so even a search that can't run makes earlier ones stale.
    // If "a" is search 1 and "ab" is search 2, an answer to 1 arriving late finds m_searchNumber
    // at 2 and is dropped.
    const quint64 number = ++m_searchNumber;
    m_results.clear();
    const std::optional<QString> shopId = searchShopId();
    if (!shopId) {
        rebuildList();
        return;
    }
    QPointer<SupplierTypeaheadField> self(this);
    startDetached(
        [](QPointer<SupplierTypeaheadField> field, std::shared_ptr<SupplierDirectory> suppliers, QString text,
           QString shop, quint64 asked) -> QCoro::Task<void> {
            QList<Supplier> found;
            try {
                found = co_await suppliers->searchSuppliers(text, shop);
            } catch (const std::exception &e) {
                // A failed search leaves found empty and goes on, so the list looks as if nothing
                // matched.
                qCDebug(lcSupplierPicker) << "supplier search failed:" << e.what();
            }
            // A slower, earlier search never replaces what a later one found.
            if (!field || asked != field->m_searchNumber)
                co_return;
            // If the list was closed meanwhile, rebuildList does nothing and the results just wait
            // here; each opening of the list is followed by a new search that clears them.
            field->m_results = found;
            field->rebuildList();
        }(self, m_suppliers, query, *shopId, number),
        u"supplier picker search"_s);
    // A search that answered at once has rebuilt the list; one still waiting shows it emptied.
    if (m_searchNumber == number && m_results.isEmpty())
        rebuildList();
}

// Builds the list as a child of the window so it can cover the widgets below the field instead of
// being clipped to it. Any earlier list goes first, so one exists at a time, and m_list and m_rows
// must be set before rebuildList, which returns without them.
void SupplierTypeaheadField::showList()
{
    removeList();
    QWidget *host = window();
    m_list = new QFrame(host);
    m_list->setObjectName(u"supplierPickerList"_s);
    m_list->setFrameShape(QFrame::StyledPanel);
    m_list->setStyleSheet(u"QFrame#supplierPickerList { background: white; border: 1px solid #E0E0E0;"
                          u" border-radius: 8px; }"_s);
    auto *outer = new QVBoxLayout(m_list);
    outer->setContentsMargins(0, 4, 0, 4);
    auto *scroll = new QScrollArea(m_list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A click in the list must not take the focus from the field: the typing goes on there.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(scroll);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    host->installEventFilter(this);
    // removeList takes the filter off the window but may leave this one; eventFilter ignores these
    // events while m_list is null, and installing the same filter again does not double it.
    installEventFilter(this);
    rebuildList();
}

void SupplierTypeaheadField::removeList()
{
    if (!m_list)
        return;
    if (QWidget *host = window())
        host->removeEventFilter(this);
    m_createRow = nullptr;
    m_rows = nullptr;
    m_current = -1;
    m_list->hide();
    // A row's activated signal can lead here through choose or createSupplier. Deleting at once
    // would destroy the row while it is still handling its click.
    m_list->deleteLater();
    m_list = nullptr;
}

// The order matches the screen because rebuildList creates the rows from top to bottom under one
// parent. Rows being replaced are unparented there, so they are not found here even before their
// deletion.
QList<SupplierPickerRow *> SupplierTypeaheadField::rows() const
{
    if (!m_list)
        return {};
    return m_list->findChildren<SupplierPickerRow *>();
}

// Null when m_current is -1, meaning the keys are still in the field.
SupplierPickerRow *SupplierTypeaheadField::currentRow() const
{
    const QList<SupplierPickerRow *> shown = rows();
    return m_current >= 0 && m_current < shown.size() ? shown[m_current] : nullptr;
}

// Moves the highlight one row. With three rows, Down at index 2 clamps 3 back to 2, and Up at 0
// stays at 0; Up from the field, at -1, does nothing.
void SupplierTypeaheadField::moveCurrent(int step)
{
    const QList<SupplierPickerRow *> shown = rows();
    if (shown.isEmpty())
        return;
    // Down from the field enters the list at its first row; the ends hold.
    const int next = m_current < 0 ? (step > 0 ? 0 : -1) : std::clamp(m_current + step, 0, int(shown.size()) - 1);
    if (next < 0)
        return;
    // currentRow reads m_current, so the old row must lose its tint before the index changes.
    if (SupplierPickerRow *was = currentRow())
        was->setCurrent(false);
    m_current = next;
    shown[m_current]->setCurrent(true);
    if (auto *scroll = m_list->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(shown[m_current], 0, 0);
}

// Tells whether the key was used up. The focus stays in the edit throughout, so the list is driven
// from here.
bool SupplierTypeaheadField::handleListKey(int key)
{
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!m_list) {
            // The list closed by Escape comes back, as a new focus would bring it.
            showList();
            search(m_edit->text());
            return true;
        }
        moveCurrent(key == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (SupplierPickerRow *row = currentRow()) {
            Q_EMIT row->activated();
            return true;
        }
        // With no row highlighted, Enter goes on to the edit as usual.
        return false;
    case Qt::Key_Escape:
        // The first Escape closes only the list; the next one passes on to whatever encloses the
        // field.
        if (!m_list)
            return false;
        removeList();
        return true;
    default:
        return false;
    }
}

void SupplierTypeaheadField::rebuildList()
{
    if (!m_list || !m_rows)
        return;
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of the list at once; deleted once the events that reach it are handled.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget, so each is deleted
        // separately.
        delete item;
    }
    m_createRow = nullptr;
    // New rows: the keys start again from the field.
    m_current = -1;
    int count = 0;
    // Text of nothing but white space offers no create row. Any other text does, even when a
    // result already has that name.
    const QString typed = white_space::trim(m_edit->text());
    if (!typed.isEmpty()) {
        m_createRow = new SupplierPickerRow(u"add_business"_s, u"إنشاء مورد جديد: \""_s + typed + u'"', QString(), kBlue,
                                            m_rows->parentWidget());
        connect(m_createRow, &SupplierPickerRow::activated, this, [this, typed] { createSupplier(typed); });
        m_rows->addWidget(m_createRow);
        ++count;
        if (!m_results.isEmpty()) {
            auto *divider = new QFrame(m_rows->parentWidget());
            divider->setFrameShape(QFrame::HLine);
            m_rows->addWidget(divider);
        }
    }
    for (const Supplier &supplier : std::as_const(m_results)) {
        auto *row = new SupplierPickerRow(u"business"_s, supplier.name, supplier.phoneNumber.value_or(QString()), QColor(),
                                          m_rows->parentWidget());
        // The supplier is captured by value because the next search clears m_results.
        connect(row, &SupplierPickerRow::activated, this, [this, supplier] { choose(supplier); });
        m_rows->addWidget(row);
        ++count;
    }
    // The create row counts too, so this message appears only when nothing is typed and nothing
    // was found.
    if (count == 0) {
        auto *empty = new QLabel(kNoResults, m_rows->parentWidget());
        empty->setObjectName(u"supplierPickerEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(16, 16, 16, 16);
        m_rows->addWidget(empty);
    }
    // Shown now rather than when the layout next runs, so the list is sized to them at once.
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *w = m_rows->itemAt(i)->widget())
            w->show();
    placeList();
}

void SupplierTypeaheadField::placeList()
{
    if (!m_list)
        return;
    QWidget *host = m_list->parentWidget();
    // While the field is not visible the list is hidden but kept; the field's Show event brings it
    // back through eventFilter.
    if (!isVisible() || !host) {
        m_list->hide();
        return;
    }
    const QPoint below = m_edit->mapTo(host, QPoint(0, m_edit->height() + kListGap));
    // The 8 is the outer layout's top and bottom margins of 4. With a frame 1 wide and rows 100
    // high, the list wants 8 + 2 + 100 = 110; beyond kListMaxHeight the rows scroll.
    int wanted = 8 + 2 * m_list->frameWidth();
    if (m_rows && m_rows->parentWidget())
        wanted += m_rows->parentWidget()->sizeHint().height();
    m_list->setGeometry(below.x(), below.y(), m_edit->width(), std::min(wanted, kListMaxHeight));
    m_list->show();
    m_list->raise();
}

void SupplierTypeaheadField::choose(const Supplier &supplier)
{
    m_selected = supplier;
    setTextQuietly(supplier.name);
    notify(resultOf(supplier));
    // Giving up the focus lets a later click raise FocusIn again, which reopens the list.
    m_edit->clearFocus();
    removeList();
}

void SupplierTypeaheadField::createSupplier(const QString &name)
{
    // This only schedules the deletion, so name, which refers to text held by the row's
    // connection, is still valid below.
    removeList();
    m_edit->clearFocus();
    // The field's own shop when it names one: the supplier belongs where the owner searches.
    const std::optional<QString> shopId = searchShopId();
    if (!shopId)
        return;
    auto *dialog = new CreateSupplierDialog(m_suppliers, *shopId, name, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // open returns at once, so the result arrives by signal. With this field as context, the
    // connection ends if the field is destroyed while the dialog is still open.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        if (!dialog->supplier())
            return;
        const Supplier created = *dialog->supplier();
        m_selected = created;
        setTextQuietly(created.name);
        notify(resultOf(created));
    });
    dialog->open();
}

// The selection is reset first so that setTextQuietly hides the clear button along with emptying
// the text.
void SupplierTypeaheadField::clearSelection()
{
    m_selected.reset();
    setTextQuietly(QString());
    notify(std::nullopt);
}

} // namespace norvale
