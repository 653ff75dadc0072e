/*
 * Collects the serial numbers of the units one cart line sells, by scan, typing or a click on a
 * row, up to the quantity asked for. The constructor starts a load; offerLoaded() filters and
 * sorts its answer into m_availableSerials, and the setters for chosen and excluded units run that
 * step again. The rows and m_narrowedTo are positions in m_availableSerials, so they must be
 * renewed whenever that list changes. Filling the last place starts a delayed confirmation, which
 * closing the dialog or removing a unit cancels. showSerialEntryDialog() waits for the outcome as
 * a coroutine.
 */
#include "features/pos/presentation/serial_entry_dialog.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/inventory/application/serial_tracking_rules.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/inventory/presentation/warranty_months_dropdown.h"
#include "features/pos/presentation/pos_dialog_frame.h"
#include "features/pos/presentation/serial_entry_dialog_list.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/loading_spinner.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QAction>
#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcSerialEntry, "norvale.pos.serial_entry")

namespace norvale {

namespace {

// These are page numbers of m_listArea, so buildListArea() must add its pages in this order.
enum ListPage { loadingPage = 0, emptyPage = 1, rowsPage = 2 };

// What a serial field keeps of a typed or scanned text: Arabic-Indic and Persian digits read as
// digits, then only Latin letters, digits and the hyphen many makers print inside their numbers.
QString serialCharacters(QStringView text)
{
    // Digits are converted before the filter, which would otherwise drop the Arabic ones. "SN
    // ١٢-3/4" first becomes "SN 12-3/4" and then, without the space and the slash, "SN12-34".
    const QString normalized = ArabicDigitInputFormatter::normalize(text);
    QString kept;
    kept.reserve(normalized.size());
    for (const QChar c : normalized) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-')
            kept.append(c);
    }
    return kept;
}

// The text returned still holds palette names in braces, such as {disabledFill}, and `background`
// may be one too. It has to go through PosPalette::styled() before it is set as a style sheet.
QString buttonStyle(const QString &background)
{
    return u"QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 8px 16px; }"
           u"QPushButton:disabled { background: {disabledFill}; color: white; }"_s.arg(background);
}

} // namespace

// The clock is taken from m_services because the parameter has been moved from by then; without
// one in the services the system clock serves. As in the client picker, the dialog belongs to the
// window of `parent`, and a null parent is accepted.
SerialEntryDialog::SerialEntryDialog(Services services, Product product, QString shopId, int quantity,
                                     std::optional<QString> variantId, QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr), m_services(std::move(services)),
      m_clock(m_services.clock ? m_services.clock : &Clock::system()), m_product(std::move(product)),
      m_shopId(std::move(shopId)), m_quantity(quantity), m_variantId(std::move(variantId))
{
    const PosDialogFrame frame = buildPosDialogFrame(this, u"serialEntryDialog"_s, kTitle);
    frame.outer->addWidget(frame.card);
    QFrame *card = frame.card;
    QVBoxLayout *column = frame.column;
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    setMinimumWidth(420);
    setMaximumSize(500, 600);
    resize(500, 600);

    column->addWidget(buildHeader(card));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(18, 0, 18, 0);
    body->setSpacing(10);
    column->addLayout(body, 1);

    auto *warrantyRow = new QHBoxLayout;
    warrantyRow->setSpacing(8);
    warrantyRow->addWidget(new IconLabel(u"verified_user"_s, 22, PosPalette{}.accent(), card));
    auto *warrantyLabel = new QLabel(u"الضمان:"_s, card);
    warrantyRow->addWidget(warrantyLabel);
    // The callback keeps m_warrantyMonths current, and _confirm() reads that member rather than
    // the dropdown.
    m_warranty = new WarrantyMonthsDropdown(std::nullopt, [this](std::optional<int> months) { m_warrantyMonths = months; }, card);
    warrantyRow->addWidget(m_warranty, 1);
    body->addLayout(warrantyRow);

    auto *entryRow = new QHBoxLayout;
    entryRow->setSpacing(8);
    m_entry = new QLineEdit(card);
    m_entry->setObjectName(u"serialEntryField"_s);
    m_entry->setPlaceholderText(u"امسح أو أدخل الرقم التسلسلي..."_s);
    m_entry->addAction(MaterialIcons::icon(u"qr_code_scanner"_s, PosPalette{}.muted(), 20), QLineEdit::LeadingPosition);
    m_entry->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Serial numbers read left to right whatever the dialog's direction.
    m_entry->setLayoutDirection(Qt::LeftToRight);
    entryRow->addWidget(m_entry, 1);
    m_add = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 18), u"إضافة"_s, card);
    m_add->setObjectName(u"serialAddButton"_s);
    m_add->setStyleSheet(PosPalette{}.styled(buttonStyle(u"{accent}"_s)));
    entryRow->addWidget(m_add);
    body->addLayout(entryRow);

    m_chosenBlock = new QWidget(card);
    m_chosenBlock->setObjectName(u"serialChosenBlock"_s);
    auto *chosenColumn = new QVBoxLayout(m_chosenBlock);
    chosenColumn->setContentsMargins(0, 0, 0, 0);
    chosenColumn->setSpacing(6);
    chosenColumn->addWidget(new QLabel(u"الأرقام المختارة:"_s, m_chosenBlock));
    m_chips = new QWidget(m_chosenBlock);
    new ChipFlowLayout(m_chips, 6, 6);
    chosenColumn->addWidget(m_chips);
    body->addWidget(m_chosenBlock);

    body->addWidget(buildListArea(card), 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(18, 4, 18, 0);
    footer->setSpacing(8);
    m_back = new QPushButton(u"ارجع"_s, card);
    m_back->setObjectName(u"serialBackButton"_s);
    m_back->setProperty("kitVariant", u"textGrey"_s);
    m_confirm = new QPushButton(MaterialIcons::icon(u"check"_s, Qt::white, 18), QString(), card);
    m_confirm->setObjectName(u"serialConfirmButton"_s);
    m_confirm->setStyleSheet(PosPalette{}.styled(buttonStyle(u"{green}"_s)));
    // Enter belongs to the entry field: a scanner ends every number with it.
    for (QPushButton *button : {m_add, m_back, m_confirm})
        button->setAutoDefault(false);
    // Centred in the row: a row of fixed-height buttons is as tall as the lowest of them.
    footer->addWidget(m_back, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footer->addWidget(m_confirm, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    // textEdited fires for the user's edits alone, so the clear() and setText() calls made in code
    // do not come back through onEntryEdited().
    connect(m_entry, &QLineEdit::textEdited, this, &SerialEntryDialog::onEntryEdited);
    connect(m_entry, &QLineEdit::returnPressed, this, [this] { _onSerialSubmitted(m_entry->text()); });
    connect(m_add, &QPushButton::clicked, this, [this] { _onSerialSubmitted(m_entry->text()); });
    // The row clicked is not the position in m_availableSerials once the list is filtered, so the
    // position comes from the model. A click on a unit already chosen is ignored without a
    // message.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.data(SerialEntryListModel::chosenRole).toBool())
            _addSerial(m_availableSerials.at(index.data(SerialEntryListModel::positionRole).toInt()));
    });
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &SerialEntryDialog::_confirm);

    // Last, because it fills the dropdown, focuses the field and rebuilds the chips and the list,
    // which must all exist by then.
    initState();
}

// The band at the top: the title, the product and the badge of what is still missing.
QWidget *SerialEntryDialog::buildHeader(QWidget *card)
{
    auto *header = new QFrame(card);
    header->setObjectName(u"serialEntryHeader"_s);
    header->setStyleSheet(PosPalette{}.styled(u"#serialEntryHeader { background: {accent}; border-top-left-radius: 12px;"
                          u" border-top-right-radius: 12px; } #serialEntryHeader QLabel { color: white; }"_s));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 14, 18, 14);
    headerRow->setSpacing(12);
    headerRow->addWidget(new IconLabel(u"qr_code_scanner"_s, 30, Qt::white, header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(kTitle, header);
    title->setObjectName(u"serialEntryTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title->setFont(bold);
    auto *name = new QLabel(m_product.name, header);
    name->setObjectName(u"serialEntryProduct"_s);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(name);
    headerRow->addLayout(titles, 1);
    // Left empty here; rebuild() sets its text and colour from the number of units chosen.
    m_badge = new QLabel(header);
    m_badge->setObjectName(u"serialEntryBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    return header;
}

// Where the rows go: a spinner while the units load, the empty texts, or the rows.
QWidget *SerialEntryDialog::buildListArea(QWidget *card)
{
    m_listArea = new QStackedWidget(card);
    auto *spinnerPage = new QWidget(m_listArea);
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    auto *spinner = new LoadingSpinner(spinnerPage);
    spinner->setClock(m_clock);
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_listArea->addWidget(spinnerPage);
    auto *emptyPageWidget = new QWidget(m_listArea);
    auto *emptyColumn = new QVBoxLayout(emptyPageWidget);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new IconLabel(u"inventory_2"_s, 48, PosPalette{}.muted(), emptyPageWidget), 0,
                           Qt::AlignCenter);
    m_emptyText = new QLabel(emptyPageWidget);
    m_emptyText->setObjectName(u"serialEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    m_failureText = new QLabel(emptyPageWidget);
    m_failureText->setObjectName(u"serialLoadFailure"_s);
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setStyleSheet(PosPalette{}.styled(u"color: {red};"_s));
    // Shown by rebuildList() under the empty text once a load has failed.
    m_failureText->hide();
    emptyColumn->addWidget(m_failureText);
    emptyColumn->addStretch(1);
    m_listArea->addWidget(emptyPageWidget);
    m_list = new QListView(m_listArea);
    m_list->setObjectName(u"serialList"_s);
    // The view measures one row and uses its size for the others, which keeps a long list quick to
    // lay out.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list takes no focus, so after a click on a row the next scan still lands in the entry
    // field.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_model = new SerialEntryListModel(m_availableSerials, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SerialEntryRowDelegate(m_list));
    m_listArea->addWidget(m_list);
    return m_listArea;
}

// _loadAvailableSerials() holds its own copy of the shared flag. A load that ends after the dialog
// is gone reads false there and stops before it touches a member.
SerialEntryDialog::~SerialEntryDialog()
{
    *m_alive = false;
    m_autoConfirm.cancel();
}

void SerialEntryDialog::initState()
{
    // The member is set as well as the dropdown, so confirming without touching the dropdown still
    // applies the starting warranty.
    m_warrantyMonths = initialSaleWarranty(m_product);
    m_warranty->setValue(m_warrantyMonths);
    m_entry->setFocus();
    // A constructor cannot wait, so the load runs detached. QCoro tasks start at once, which means
    // the spinner page is set before the constructor returns.
    startDetached(_loadAvailableSerials(), u"serial entry"_s);
}

QCoro::Task<void> SerialEntryDialog::_loadAvailableSerials()
{
    // Copied into the coroutine before the wait, since m_alive itself goes away with the dialog.
    const std::shared_ptr<bool> alive = m_alive;
    m_isLoading = true;
    rebuild();
    QList<SerialNumber> loaded;
    // The error is kept in a local instead of being handled in the catch block: the dialog may
    // have been destroyed during the wait, so no member may be touched before the flag is read.
    std::optional<QString> failure;
    try {
        if (m_services.loadSerials)
            loaded = co_await m_services.loadSerials(m_product.id.value_or(QString()), m_shopId, m_variantId);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!*alive)
        co_return;
    // This must come before offerLoaded(), whose rebuild would otherwise stay on the spinner page.
    m_isLoading = false;
    if (failure) {
        qCWarning(lcSerialEntry) << "loading the serials in stock failed:" << *failure;
        m_loadFailed = true;
        m_failureText->setText(kLoadFailed + *failure);
        // A failure leaves an empty list and not an unset one. offerLoaded() therefore still runs,
        // and the empty page appears with the error under it.
        loaded.clear();
    }
    m_loaded = std::move(loaded);
    offerLoaded();
}

void SerialEntryDialog::offerLoaded()
{
    // A setter called before the load has ended just stores its value; the load runs this step
    // itself when its answer arrives.
    if (!m_loaded)
        return;
    const QString productId = m_product.id.value_or(QString());
    // The offer is rebuilt from the full answer in m_loaded each time, so a unit that is no longer
    // excluded comes back without another load.
    m_availableSerials.clear();
    for (const SerialNumber &serial : *m_loaded) {
        // The loader's answer is checked, not trusted: a unit sold a moment ago, one of another
        // product or variant, or one another line carries must not be offered.
        if (serial.status != SerialStatus::inStock || serial.productId != productId
            || (m_variantId && serial.variantId != m_variantId) || m_excludedNumbers.contains(serial.serialNumber)
            || (serial.id && m_excludedIds.contains(*serial.id)))
            continue;
        m_availableSerials.append(serial);
    }
    // In number order, so a cashier reading the box's label finds the unit at a glance.
    std::stable_sort(m_availableSerials.begin(), m_availableSerials.end(),
                     [](const SerialNumber &a, const SerialNumber &b) { return a.serialNumber < b.serialNumber; });
    // The lower-case copies run parallel to m_availableSerials, and _filteredSerials() uses an
    // index in one as a position in the other. They are made once here, not at each keystroke.
    m_loweredNumbers.clear();
    m_loweredNumbers.reserve(m_availableSerials.size());
    for (const SerialNumber &serial : std::as_const(m_availableSerials))
        m_loweredNumbers.append(serial.serialNumber.toLower());

    // Chosen units stay chosen only while they are still offered; the line's earlier choice joins them.
    QList<SerialNumber> kept;
    // A unit with an id is looked up by that id and one without by its number. The result points
    // to the newly loaded entry, so the choice takes over its current data.
    auto offered = [this](const SerialNumber &wanted) -> const SerialNumber * {
        for (const SerialNumber &serial : std::as_const(m_availableSerials)) {
            if (wanted.id ? serial.id == wanted.id : serial.serialNumber == wanted.serialNumber)
                return &serial;
        }
        return nullptr;
    };
    // Units already chosen take their places before the preset ones. With a quantity of 2, A and B
    // chosen and a preset of B and C, the result is A and B: the second B is a duplicate and no
    // place is left for C.
    for (const QList<SerialNumber> *source : {&m_selectedSerials, &m_preset}) {
        for (const SerialNumber &wanted : *source) {
            const SerialNumber *serial = offered(wanted);
            const bool twice = serial && std::any_of(kept.cbegin(), kept.cend(), [serial](const SerialNumber &s) {
                return s.serialNumber == serial->serialNumber;
            });
            if (serial && !twice && kept.size() < m_quantity)
                kept.append(*serial);
        }
    }
    // The preset is used once. Kept longer, it would bring back a unit the cashier has removed the
    // next time an exclusion changes.
    m_preset.clear();
    m_selectedSerials = std::move(kept);
    // These positions refer to the list as it was before this rebuild.
    m_narrowedTo.reset();
    rebuild();
}

// This adds to the current choice and does not replace it. A line filled this way does not confirm
// itself, because the delayed confirmation starts in _addSerial().
void SerialEntryDialog::setChosen(const QList<SerialNumber> &serials)
{
    m_preset = serials;
    offerLoaded();
}

void SerialEntryDialog::setExcludedIds(QSet<QString> ids)
{
    m_excludedIds = std::move(ids);
    offerLoaded();
}

void SerialEntryDialog::setExcludedNumbers(QSet<QString> numbers)
{
    m_excludedNumbers = std::move(numbers);
    offerLoaded();
}

// Gives positions in ascending order, which is number order since the list is sorted. Candidates
// left by an ambiguous entry take precedence over the search text until they are reset.
QList<int> SerialEntryDialog::_filteredSerials() const
{
    if (m_narrowedTo)
        return *m_narrowedTo;
    QList<int> rows;
    rows.reserve(m_availableSerials.size());
    const QString query = m_searchQuery.toLower();
    for (int i = 0; i < m_loweredNumbers.size(); ++i) {
        if (query.isEmpty() || m_loweredNumbers.at(i).contains(query))
            rows.append(i);
    }
    return rows;
}

void SerialEntryDialog::_onSerialSubmitted(const QString &submitted)
{
    const QString text = serialCharacters(submitted);
    if (text.isEmpty())
        return;
    // A number equal to the text wins wherever it stands: typing a whole number must never pick
    // another unit that merely ends with it.
    const auto exact = std::find_if(m_availableSerials.cbegin(), m_availableSerials.cend(), [&](const SerialNumber &s) {
        return s.serialNumber.compare(text, Qt::CaseInsensitive) == 0;
    });
    // Endings are compared with case, whole numbers without. With AB123, CD123 and 123 in stock,
    // "123" picks the last one; if that one is missing, two endings match and the cashier has to
    // choose.
    QList<int> endings;
    if (exact == m_availableSerials.cend()) {
        for (int i = 0; i < m_availableSerials.size(); ++i) {
            if (m_availableSerials.at(i).serialNumber.endsWith(text))
                endings.append(i);
        }
    }
    // The field empties whatever the outcome, and the list with it, ready for the next scan.
    m_entry->clear();
    m_searchQuery.clear();
    m_narrowedTo.reset();
    bool added = false;
    if (exact != m_availableSerials.cend()) {
        added = _addSerial(*exact);
    } else if (endings.size() == 1) {
        added = _addSerial(m_availableSerials.at(endings.first()));
    } else if (endings.size() > 1) {
        // Which unit is meant is the cashier's call: show the candidates and pick none.
        m_narrowedTo = endings;
        showSnackBar(this, kSeveralEndWith.arg(text), ToastKind::warning);
    } else {
        // Numbers carried by other lines were left out of the offer, so they are searched
        // separately. The cashier then learns that the number is already taken instead of reading
        // that it does not exist.
        const bool onAnotherLine = std::any_of(m_excludedNumbers.cbegin(), m_excludedNumbers.cend(), [&](const QString &n) {
            return n.compare(text, Qt::CaseInsensitive) == 0 || n.endsWith(text);
        });
        if (onAnotherLine)
            showSnackBar(this, kAlreadyChosen, ToastKind::warning, 4s);
        else
            showSnackBar(this, kNotFound + text, ToastKind::error);
    }
    // A successful _addSerial() has rebuilt the list already. In the other cases the search text
    // has been cleared and the rows may have been narrowed, so they are refreshed here.
    if (!added)
        rebuildList();
    // The add button may have taken the focus, and the next scan needs it in the field.
    m_entry->setFocus();
}

// Returns true when the unit was added, which is also when the list has been rebuilt. The limit is
// tested before the duplicate, so a full line reports the limit even for a number it already
// holds.
bool SerialEntryDialog::_addSerial(const SerialNumber &serial)
{
    if (m_selectedSerials.size() >= m_quantity) {
        showSnackBar(this, u"تم اختيار الحد الأقصى ("_s + QString::number(m_quantity) + u')', ToastKind::warning);
        return false;
    }
    const bool chosen = std::any_of(m_selectedSerials.cbegin(), m_selectedSerials.cend(),
                                    [&](const SerialNumber &s) { return s.serialNumber == serial.serialNumber; });
    if (chosen) {
        showSnackBar(this, kAlreadyChosen, ToastKind::warning, 4s);
        return false;
    }
    m_selectedSerials.append(serial);
    // A click on a row arrives with the search text still in the field; _onSerialSubmitted() has
    // cleared it already.
    m_entry->clear();
    m_searchQuery.clear();
    m_narrowedTo.reset();
    rebuild();
    // Scheduled after the rebuild, so the complete state is on screen during the delay.
    if (m_selectedSerials.size() == m_quantity)
        scheduleAutoConfirm();
    return true;
}

void SerialEntryDialog::_removeSerial(const SerialNumber &serial)
{
    m_selectedSerials.removeIf([&](const SerialNumber &s) { return s.serialNumber == serial.serialNumber; });
    // The line is short again: a confirmation still pending would close it short.
    m_autoConfirm.cancel();
    rebuild();
}

// Up to 12 characters are shown whole. A longer number keeps its last 8: "ABCD12345678X" becomes
// "...2345678X". The chip's tooltip holds the full number.
QString SerialEntryDialog::_formatSerial(const QString &text)
{
    if (text.size() <= 12)
        return text;
    return u"..."_s + text.right(8);
}

void SerialEntryDialog::_confirm()
{
    m_autoConfirm.cancel();
    // The result is set before accept(), which wakes the coroutine waiting for the dialog. Going
    // back skips this step, so the result stays unset, which differs from a list. The number of
    // units is not checked here, so a short line can be confirmed.
    m_result = applyWarrantyToSerials(m_selectedSerials, m_warrantyMonths);
    accept();
}

void SerialEntryDialog::scheduleAutoConfirm()
{
    // Cancelled first so that one confirmation at most is pending.
    m_autoConfirm.cancel();
    m_autoConfirm = m_clock->callAfter(kAutoConfirmDelay, this, [this] {
        // Only a dialog still open, and still complete, confirms by itself.
        if (isVisible() && m_selectedSerials.size() == m_quantity)
            _confirm();
    });
}

// accept() and reject() both end in QDialog::done(), so this one place stops the delayed
// confirmation for either way of closing.
void SerialEntryDialog::done(int r)
{
    m_autoConfirm.cancel();
    QDialog::done(r);
}

void SerialEntryDialog::onEntryEdited(const QString &text)
{
    const QString kept = serialCharacters(text);
    if (kept != text) {
        // The caret stays after the characters kept before it.
        const int caret = static_cast<int>(serialCharacters(QStringView(text).left(m_entry->cursorPosition())).size());
        // setText() moves the caret to the end, so it is put back afterwards. For "A/B" with the
        // caret at 2, the text becomes "AB" and the caret goes to 1.
        m_entry->setText(kept);
        m_entry->setCursorPosition(caret);
    }
    m_searchQuery = kept;
    // Typing starts a new search, so candidates left by an earlier ambiguous entry no longer
    // apply.
    m_narrowedTo.reset();
    rebuildList();
}

void SerialEntryDialog::rebuild()
{
    const int count = static_cast<int>(m_selectedSerials.size());
    const bool complete = count == m_quantity;
    // With a quantity of 3 and one unit chosen, the badge counts 2 remaining and the button reads
    // 1/3.
    m_badge->setText(complete ? kComplete : QString::number(m_quantity - count) + u" متبقي"_s);
    // The count darkens the header's blue under it: a lighter pill would no longer carry white text.
    m_badge->setStyleSheet(PosPalette{}.styled(u"QLabel { background: %1; color: white; border-radius: 12px; padding: 4px 12px;"
                           u" font-weight: bold; }"_s.arg(complete ? u"{green}"_s : u"rgba(0,0,0,0.22)"_s)));
    m_confirm->setText(u"تأكيد ("_s + QString::number(count) + u'/' + QString::number(m_quantity) + u')');
    m_confirm->setEnabled(count >= 1);
    rebuildChips();
    rebuildList();
}

void SerialEntryDialog::rebuildChips()
{
    QLayout *flow = m_chips->layout();
    // takeAt() hands over the layout item but not its widget, so both are deleted. It returns null
    // once the layout is empty, which ends the loop.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SerialNumber &serial : std::as_const(m_selectedSerials)) {
        auto *chip = new QFrame(m_chips);
        chip->setObjectName(u"serialChip"_s);
        chip->setStyleSheet(PosPalette{}.styled(u"#serialChip { background: {blueTint}; border: 1px solid {blueLine}; border-radius: 14px; }"_s));
        // A number is read left to right; in a right-to-left chip "..." would land on its far end.
        chip->setLayoutDirection(Qt::LeftToRight);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 3, 4, 3);
        row->setSpacing(4);
        auto *label = new QLabel(_formatSerial(serial.serialNumber), chip);
        label->setObjectName(u"serialChipLabel"_s);
        label->setTextFormat(Qt::PlainText);
        label->setToolTip(serial.serialNumber);
        row->addWidget(label);
        auto *remove = new QToolButton(chip);
        remove->setObjectName(u"serialChipRemove"_s);
        remove->setIcon(MaterialIcons::icon(u"close"_s, PosPalette{}.accent(), 16));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        // The unit is captured by value, because m_selectedSerials changes while the chip exists.
        connect(remove, &QToolButton::clicked, this, [this, serial] { _removeSerial(serial); });
        row->addWidget(remove);
        flow->addWidget(chip);
    }
    // Hides the heading too when nothing is chosen, which leaves its space to the list.
    m_chosenBlock->setVisible(!m_selectedSerials.isEmpty());
}

void SerialEntryDialog::rebuildList()
{
    // While the units load there are no rows to refresh, so the model is left alone and the
    // spinner is shown.
    if (m_isLoading) {
        m_listArea->setCurrentIndex(loadingPage);
        return;
    }
    QSet<QString> chosen;
    for (const SerialNumber &serial : std::as_const(m_selectedSerials))
        chosen.insert(serial.serialNumber);
    // The rows first: the old ones may point past a list that has just been rebuilt.
    m_model->setRows(_filteredSerials());
    m_model->setChosen(std::move(chosen));
    if (m_model->rows().isEmpty()) {
        // Nothing offered at all and nothing matching the search are told apart by the unfiltered
        // list.
        m_emptyText->setText(m_availableSerials.isEmpty() ? kNoneAvailable : kNoResults);
        m_failureText->setVisible(m_loadFailed);
        m_listArea->setCurrentIndex(emptyPage);
    } else {
        m_listArea->setCurrentIndex(rowsPage);
    }
}

QStringList SerialEntryDialog::shownNumbers() const
{
    QStringList numbers;
    // The model may still hold rows while another page is shown, so the page decides whether any
    // are visible.
    if (m_listArea->currentIndex() != rowsPage)
        return numbers;
    for (int position : m_model->rows())
        numbers.append(m_availableSerials.at(position).serialNumber);
    return numbers;
}

QStringList SerialEntryDialog::chipLabels() const
{
    QStringList labels;
    for (const QLabel *label : m_chips->findChildren<QLabel *>(u"serialChipLabel"_s, Qt::FindChildrenRecursively))
        labels.append(label->text());
    return labels;
}

QString SerialEntryDialog::emptyText() const
{
    return m_listArea->currentIndex() == emptyPage ? m_emptyText->text() : QString();
}

QCoro::Task<std::optional<QList<SerialNumber>>> showSerialEntryDialog(QWidget *context,
                                                                      SerialEntryDialog::Services services,
                                                                      SerialEntryRequest request)
{
    // On the heap under a guarded pointer, because the window that owns the dialog may destroy it
    // during the wait.
    QPointer<SerialEntryDialog> dialog = new SerialEntryDialog(std::move(services), std::move(request.product),
                                                               request.shopId, request.quantity, request.variantId, context);
    // Exclusions go in before the choice. If the units were loaded already, with a quantity of 1
    // and a choice of X and Y where X is taken elsewhere, X would fill the place, Y would be
    // dropped with the preset, and excluding X afterwards would leave nothing.
    dialog->setExcludedIds(std::move(request.takenElsewhere));
    dialog->setExcludedNumbers(std::move(request.serialNumbersElsewhere));
    dialog->setChosen(request.chosen);
    // open() returns at once, so the wait below suspends this coroutine without a nested event
    // loop.
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QList<SerialNumber>> result;
    // A dialog destroyed during the wait gives no value, the same answer as going back.
    if (dialog) {
        result = dialog->result();
        // The coroutine can resume while the dialog is still emitting finished(), so the deletion
        // is left to the event loop.
        dialog->deleteLater();
    }
    co_return result;
}

SerialEntryDialog::Services SerialEntryDialog::Services::of(ProviderContainer &container)
{
    const std::shared_ptr<SerialNumberRepository> repository = container.read(serialNumberRepositoryProvider);
    Services services;
    // The loader shares ownership of the repository, so it can be called after this function
    // returns. The clock below is a plain pointer and must outlive the dialogs that use these
    // services.
    services.loadSerials = [repository](QString productId, QString shopId, std::optional<QString> variantId) {
        return repository->getAvailableSerialNumbers(std::move(productId), std::move(shopId), std::move(variantId));
    };
    services.clock = container.read(clockProvider).get();
    return services;
}

QCoro::Task<bool> ensureSerialsForCart(QWidget *screen, ProviderContainer &ref)
{
    QPointer<QWidget> view(screen);
    const SerialEntryDialog::Services services = SerialEntryDialog::Services::of(ref);
    SerialGuardSteps steps;
    // Asking makes sense while the screen exists and is shown; the screen may go away between two
    // questions.
    steps.canAsk = [view] { return !view.isNull() && view->isVisible(); };
    steps.enterSerials = [view, services](SerialEntryRequest request) {
        return showSerialEntryDialog(view.data(), services, std::move(request));
    };
    // This calls the overload that takes the steps, not this function again. That one decides when
    // to ask, and the two steps above give it the dialog and the test for whether it may be shown.
    co_return co_await ensureSerialsForCart(ref, std::move(steps));
}

} // namespace norvale
