/*
 * Lets the user pick sizes and colours and creates one variant for each pair. The choice lives in
 * m_sizes and m_colours; each change updates them, rebuilds the chips from them and refreshes the
 * preview, which also decides whether the create button is enabled. Creating runs as a detached
 * coroutine that hands the built variants to the controller, guarded by m_running against a second
 * start. On failure the dialog stays open; on success it stores the count, emits created and
 * closes. The dialog may be destroyed during the wait, so the coroutine checks for that before
 * touching it again.
 */
#include "features/products/presentation/widgets/size_color_matrix_dialog.h"

#include "core/base/async.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/application/size_color_variants.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Accepts ASCII digits alone and treats empty text as no number: "36" is true, "XL" is false.
// sizeChips() uses it to split the presets into the two modes.
bool onlyDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The keys must match paletteNames() exactly, since the name is the lookup key. A name without an
// entry gets the same grey as "رمادي".
QColor swatchOf(const QString &name)
{
    static const QHash<QString, QColor> swatches{
        {u"أسود"_s, QColor(0xFF000000u)}, {u"أبيض"_s, QColor(0xFFFFFFFFu)}, {u"أحمر"_s, QColor(0xFFF44336u)},
        {u"أزرق"_s, QColor(0xFF2196F3u)}, {u"أخضر"_s, QColor(0xFF4CAF50u)}, {u"أصفر"_s, QColor(0xFFFFEB3Bu)},
        {u"برتقالي"_s, QColor(0xFFFF9800u)}, {u"وردي"_s, QColor(0xFFE91E63u)}, {u"بنفسجي"_s, QColor(0xFF9C27B0u)},
        {u"رمادي"_s, QColor(0xFF9E9E9Eu)}, {u"بني"_s, QColor(0xFF795548u)}, {u"بيج"_s, QColor(0xFFF5F5DCu)},
        {u"كحلي"_s, QColor(0xFF000080u)}, {u"سماوي"_s, QColor(0xFF00BCD4u)}};
    return swatches.value(name, QColor(0xFF9E9E9Eu));
}

// Deletes the box's child widgets but keeps its layout, which is not a widget. Deleting at once
// also takes each chip out of the grid, so grid->count() is back at 0 when the rebuild starts
// placing; a deferred delete would leave the old chips counted and push the new ones further down.
void clearLayout(QWidget *box)
{
    for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
}

// Buttons and fields keep their own height: a long form scrolls instead of squeezing them until
// their text is cut.
void keepHeights(QWidget *root)
{
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QCheckBox *>(w))
            w->setMinimumHeight(w->sizeHint().height());
    }
}

} // namespace

// One list serves both modes, and its order is the order of the chips. A new entry made up of
// digits lands under numbers, anything else under letters.
const QStringList &SizeColorMatrixDialog::presetSizes()
{
    static const QStringList sizes{u"XS"_s, u"S"_s,  u"M"_s,  u"L"_s,  u"XL"_s, u"XXL"_s, u"XXXL"_s,
                                   u"36"_s, u"38"_s, u"40"_s, u"42"_s, u"44"_s, u"46"_s,  u"48"_s};
    return sizes;
}

// The order sets the chip order. A new name also needs an entry in swatchOf() to get its own
// colour.
const QStringList &SizeColorMatrixDialog::paletteNames()
{
    static const QStringList names{u"أسود"_s, u"أبيض"_s,   u"أحمر"_s,  u"أزرق"_s,  u"أخضر"_s, u"أصفر"_s, u"برتقالي"_s,
                                   u"وردي"_s, u"بنفسجي"_s, u"رمادي"_s, u"بني"_s, u"بيج"_s,  u"كحلي"_s, u"سماوي"_s};
    return names;
}

SizeColorMatrixDialog::SizeColorMatrixDialog(std::shared_ptr<ProductVariantController> controller, Product product,
                                             QString shopId, QWidget *parent)
    : KitDialog(parent), m_controller(std::move(controller)), m_product(std::move(product)),
      m_shopId(std::move(shopId))
{
    setObjectName(u"SizeColorMatrixDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Takes 90% of the parent window's width, held between 360 and 600: a 500-pixel window gives
    // 450, a 300-pixel one gives 270 and is raised to 360, and a 1000-pixel one is capped at 600.
    const int width = parent ? std::min(600, static_cast<int>(parent->window()->width() * 0.9)) : 600;
    setMinimumWidth(std::max(360, width));
    auto *column = new QVBoxLayout(this);

    auto *header = new QFrame(this);
    header->setObjectName(u"matrixHeader"_s);
    header->setStyleSheet(u"QFrame#matrixHeader { background: #1565C0; border-radius: 10px; } QLabel { color: white; }"_s);
    auto *headRow = new QHBoxLayout(header);
    headRow->addWidget(MaterialIcons::label(u"grid_on"_s, Qt::white, 24, header));
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(u"إنشاء متغيرات سريعة"_s, header);
    title->setProperty("kitRole", u"dialogTitle"_s);
    title->setStyleSheet(u"font-weight: bold; font-size: 14pt; color: white;"_s);
    titles->addWidget(title);
    titles->addWidget(new QLabel(m_product.name, header));
    headRow->addLayout(titles, 1);
    auto *close = new QPushButton(MaterialIcons::icon(u"close"_s, Qt::white, 18), QString(), header);
    close->setToolTip(u"إغلاق"_s);
    close->setAccessibleName(u"إغلاق"_s);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    headRow->addWidget(close);
    column->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *rows = new QVBoxLayout(body);

    auto *sizeHead = new QHBoxLayout;
    sizeHead->addWidget(new QLabel(u"المقاسات"_s, body), 1);
    auto *letters = new QPushButton(u"حروف"_s, body);
    auto *numbers = new QPushButton(u"أرقام"_s, body);
    letters->setObjectName(u"lettersMode"_s);
    numbers->setObjectName(u"numbersMode"_s);
    letters->setCheckable(true);
    numbers->setCheckable(true);
    letters->setChecked(true);
    // A checkable button flips itself on each click, so clicking the active mode would uncheck it.
    // Both handlers therefore set both buttons explicitly, which keeps exactly one checked after a
    // click.
    connect(letters, &QPushButton::clicked, this, [this, letters, numbers] {
        setNumbersMode(false);
        letters->setChecked(true);
        numbers->setChecked(false);
    });
    connect(numbers, &QPushButton::clicked, this, [this, letters, numbers] {
        setNumbersMode(true);
        letters->setChecked(false);
        numbers->setChecked(true);
    });
    sizeHead->addWidget(letters);
    sizeHead->addWidget(numbers);
    rows->addLayout(sizeHead);
    m_sizeBox = new QWidget(body);
    // The layout installs itself on the box, and rebuildSizes() fetches it back with a
    // static_cast, so it must stay a QGridLayout. The colour box follows the same rule.
    new QGridLayout(m_sizeBox);
    rows->addWidget(m_sizeBox);
    auto *customSize = new QHBoxLayout;
    m_customSize = new QLineEdit(body);
    m_customSize->setObjectName(u"customSize"_s);
    m_customSize->setPlaceholderText(u"مقاس مخصص..."_s);
    auto *addSize = new QPushButton(u"إضافة"_s, body);
    connect(addSize, &QPushButton::clicked, this, [this] { addCustomSize(m_customSize->text()); });
    customSize->addWidget(m_customSize, 1);
    customSize->addWidget(addSize);
    rows->addLayout(customSize);
    auto *bulk = new QHBoxLayout;
    auto *all = new QPushButton(u"تحديد الكل"_s, body);
    auto *none = new QPushButton(u"إلغاء الكل"_s, body);
    connect(all, &QPushButton::clicked, this, &SizeColorMatrixDialog::selectAllSizes);
    connect(none, &QPushButton::clicked, this, &SizeColorMatrixDialog::clearSizes);
    bulk->addWidget(all);
    bulk->addWidget(none);
    bulk->addStretch();
    rows->addLayout(bulk);

    rows->addWidget(new QLabel(u"الألوان"_s, body));
    m_colourBox = new QWidget(body);
    new QGridLayout(m_colourBox);
    rows->addWidget(m_colourBox);
    auto *customColour = new QHBoxLayout;
    m_customColour = new QLineEdit(body);
    m_customColour->setObjectName(u"customColour"_s);
    m_customColour->setPlaceholderText(u"لون مخصص..."_s);
    auto *addColour = new QPushButton(u"إضافة"_s, body);
    connect(addColour, &QPushButton::clicked, this, [this] { addCustomColour(m_customColour->text()); });
    customColour->addWidget(m_customColour, 1);
    customColour->addWidget(addColour);
    rows->addLayout(customColour);

    rows->addWidget(new QLabel(u"خيارات الإنشاء"_s, body));
    auto *options = new QHBoxLayout;
    auto *stockColumn = new QVBoxLayout;
    stockColumn->addWidget(new QLabel(u"المخزون الافتتاحي (قطعة)"_s, body));
    // The stock and the price adjustment are read from their fields when create() runs, not as
    // they are typed, so the preview does not depend on them.
    m_stock = new QLineEdit(u"0"_s, body);
    m_stock->setObjectName(u"openingStock"_s);
    stockColumn->addWidget(m_stock);
    stockColumn->addWidget(new QLabel(u"لكل متغير"_s, body));
    auto *adjustColumn = new QVBoxLayout;
    adjustColumn->addWidget(new QLabel(u"تعديل السعر (±) د.ع"_s, body));
    m_adjustment = new QLineEdit(u"0"_s, body);
    m_adjustment->setObjectName(u"priceAdjustment"_s);
    adjustColumn->addWidget(m_adjustment);
    adjustColumn->addStretch();
    options->addLayout(stockColumn);
    options->addLayout(adjustColumn);
    rows->addLayout(options);
    // A product without a cost shows 0. The amount is rounded for this note alone; the product
    // handed to the variant builder is unchanged.
    const qint64 cost = std::llround(m_product.costPriceInPrimaryCurrency.value_or(0));
    auto *note = new QLabel(
        u"يُطبَّق المخزون والتكلفة (%1 د.ع) على كل التركيبات — عدّلها لاحقاً عند الحاجة."_s.arg(cost), body);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #616161;"_s);
    rows->addWidget(note);

    m_preview = new QFrame(body);
    m_preview->setObjectName(u"matrixPreview"_s);
    auto *previewColumn = new QVBoxLayout(m_preview);
    m_previewLabel = new QLabel(m_preview);
    m_previewLabel->setWordWrap(true);
    previewColumn->addWidget(m_previewLabel);
    rows->addWidget(m_preview);
    rows->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch();
    auto *back = new QPushButton(u"ارجع"_s, this);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    m_create = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 18), u"إنشاء المتغيرات"_s, this);
    m_create->setObjectName(u"createVariants"_s);
    m_create->setProperty("kitRole", u"primary"_s);
    connect(m_create, &QPushButton::clicked, this, &SizeColorMatrixDialog::_createVariants);
    footer->addWidget(back);
    footer->addWidget(m_create);
    column->addLayout(footer);
    resize(minimumWidth(), 640);

    // These run last because the preview writes to m_previewLabel and m_create, which must exist
    // by then. keepHeights() follows so that it covers the finished widget tree.
    rebuildSizes();
    rebuildColours();
    _buildPreview();
    keepHeights(this);
}

SizeColorMatrixDialog::~SizeColorMatrixDialog()
{
    *m_alive = false;
}

// Returns the presets of the current mode, selected or not. Custom sizes are not included, so they
// get no chip and can be seen in the preview text.
QStringList SizeColorMatrixDialog::sizeChips() const
{
    QStringList chips;
    for (const QString &size : presetSizes())
        if (onlyDigits(size) == m_numbers)
            chips.append(size);
    return chips;
}

// Throws the chips away and makes them again from m_sizes, which is the sole record of the choice;
// a chip's checked state is just a picture of it.
void SizeColorMatrixDialog::rebuildSizes()
{
    clearLayout(m_sizeBox);
    for (const QString &size : sizeChips()) {
        const bool selected = m_sizes.contains(size);
        auto *chip = new QPushButton(selected ? u"✓ "_s + size : size, m_sizeBox);
        chip->setObjectName(u"sizeChip_"_s + size);
        chip->setCheckable(true);
        chip->setChecked(selected);
        if (selected)
            chip->setStyleSheet(u"background: #E3F2FD; color: #0D47A1; border: 2px solid #1565C0;"_s);
        connect(chip, &QPushButton::clicked, this, [this, size] { toggleSize(size); });
        auto *grid = static_cast<QGridLayout *>(m_sizeBox->layout());
        const int at = grid->count();
        // Fills rows of four: the sixth chip has at = 5 and goes to row 1, column 1. With the
        // right-to-left direction, column 0 is on the right.
        grid->addWidget(chip, at / 4, at % 4);
    }
    // Freshly made chips do not have the minimum height yet, so it is applied after each rebuild.
    keepHeights(m_sizeBox);
}

// Works like rebuildSizes(), but over the whole palette, as colours have no modes. Custom colours
// likewise appear in the preview and not as chips.
void SizeColorMatrixDialog::rebuildColours()
{
    clearLayout(m_colourBox);
    for (const QString &name : paletteNames()) {
        const QColor swatch = swatchOf(name);
        const bool selected = m_colours.contains(name);
        QPixmap dot(14, 14);
        dot.fill(swatch);
        auto *chip = new QPushButton(QIcon(dot), selected ? u"✓ "_s + name : name, m_colourBox);
        chip->setObjectName(u"colourChip_"_s + name);
        chip->setCheckable(true);
        chip->setChecked(selected);
        if (selected) {
            // Tinted with its colour, the check mark in that colour (black on white).
            const QColor mark = name == u"أبيض"_s ? QColor(Qt::black) : swatch.darker(130);
            chip->setStyleSheet(u"background: rgba(%1, %2, %3, 50); color: %4; border: 2px solid %4;"_s.arg(swatch.red())
                                    .arg(swatch.green())
                                    .arg(swatch.blue())
                                    .arg(mark.name()));
        }
        connect(chip, &QPushButton::clicked, this, [this, name] { toggleColour(name); });
        auto *grid = static_cast<QGridLayout *>(m_colourBox->layout());
        const int at = grid->count();
        grid->addWidget(chip, at / 4, at % 4);
    }
    keepHeights(m_colourBox);
}

// Changes which chips are on show and leaves m_sizes alone, so a choice can mix letters and
// numbers. The pairs stay the same, so the preview needs no refresh.
void SizeColorMatrixDialog::setNumbersMode(bool numbers)
{
    m_numbers = numbers;
    rebuildSizes();
}

// removeOne() returns false when the size was not chosen, and it is then appended. The list thus
// keeps the order of picking: from M, L, toggling M leaves L, and toggling it again gives L, M.
void SizeColorMatrixDialog::toggleSize(const QString &size)
{
    if (!m_sizes.removeOne(size))
        m_sizes.append(size);
    rebuildSizes();
    _buildPreview();
}

void SizeColorMatrixDialog::toggleColour(const QString &colour)
{
    if (!m_colours.removeOne(colour))
        m_colours.append(colour);
    rebuildColours();
    _buildPreview();
}

// Blank text and sizes already chosen are ignored, though the field is cleared either way. Typing
// a preset such as "XL" selects its chip, because the rebuild looks sizes up by text.
void SizeColorMatrixDialog::addCustomSize(const QString &text)
{
    const QString size = text.trimmed();
    if (!size.isEmpty() && !m_sizes.contains(size))
        m_sizes.append(size);
    m_customSize->clear();
    rebuildSizes();
    _buildPreview();
}

void SizeColorMatrixDialog::addCustomColour(const QString &text)
{
    const QString colour = text.trimmed();
    if (!colour.isEmpty() && !m_colours.contains(colour))
        m_colours.append(colour);
    m_customColour->clear();
    rebuildColours();
    _buildPreview();
}

// Adds the sizes of the visible mode and keeps what was picked before, custom sizes and those of
// the other mode included. Already chosen ones are skipped, so no size is listed twice.
void SizeColorMatrixDialog::selectAllSizes()
{
    for (const QString &size : sizeChips())
        if (!m_sizes.contains(size))
            m_sizes.append(size);
    rebuildSizes();
    _buildPreview();
}

// Unlike selecting all, this empties the entire list, including sizes from the hidden mode and
// custom ones.
void SizeColorMatrixDialog::clearSizes()
{
    m_sizes.clear();
    rebuildSizes();
    _buildPreview();
}

QString SizeColorMatrixDialog::previewText() const
{
    return m_previewLabel->text();
}

void SizeColorMatrixDialog::_buildPreview()
{
    // Each size goes with each colour, so 3 sizes and 2 colours make 6 variants; if either list is
    // empty the product is 0 and the hint is shown instead.
    const qsizetype pairs = m_sizes.size() * m_colours.size();
    if (pairs > 0) {
        m_preview->setStyleSheet(u"QFrame#matrixPreview { background: #E8F5E9; border: 1px solid #66BB6A; border-radius: 8px; }"
                                 " QLabel { color: #1B5E20; }"_s);
        // The count goes in first, then both lists in a single arg() call. Filling them together
        // matters because they can hold typed text: a custom size containing "%3" is not taken for
        // the colours' placeholder, as it would be with chained calls.
        m_previewLabel->setText(u"سيتم إنشاء %1 متغير\nالمقاسات: %2\nالألوان: %3"_s.arg(pairs).arg(
            m_sizes.join(u", "_s), m_colours.join(u", "_s)));
    } else {
        m_preview->setStyleSheet(u"QFrame#matrixPreview { background: #FFF3E0; border: 1px solid #FFA726; border-radius: 8px; }"
                                 " QLabel { color: #E65100; }"_s);
        m_previewLabel->setText(u"اختر مقاس واحد ولون واحد على الأقل لإنشاء المتغيرات"_s);
    }
    // While a batch is running the chips still respond, so the m_running test stops a new pick
    // from enabling the button again.
    m_create->setEnabled(pairs >= 1 && !m_running);
}

// Checks the state itself as well as relying on the disabled button, so a direct call during a run
// or with an incomplete choice does nothing. m_running must be set before create() starts, since
// create() is what clears it.
void SizeColorMatrixDialog::_createVariants()
{
    if (m_running || m_sizes.isEmpty() || m_colours.isEmpty())
        return;
    m_running = true;
    m_create->setEnabled(false);
    m_create->setText(u"جاري الإنشاء..."_s);
    startDetached(create(), u"size-colour matrix"_s);
}

QCoro::Task<void> SizeColorMatrixDialog::create()
{
    // A weak reference held in the coroutine can still be checked after the dialog is gone, while
    // reading any member then would not be possible.
    std::weak_ptr<bool> alive = m_alive;
    // Built before the wait, so chips toggled while the batch is being saved do not change what is
    // being created.
    const QList<ProductVariant> variants =
        buildSizeColorVariants(m_product, m_shopId, m_sizes, m_colours, readOpeningStock(m_stock->text()),
                               readAdjustment(m_adjustment->text()));
    const VariantBatchResult result =
        co_await m_controller->addVariants(m_product.id.value_or(QString()), m_shopId, variants);
    // This must stay the first thing after co_await: everything below uses the dialog's members.
    if (alive.expired())
        co_return;
    // Cleared before the failure branch, because _buildPreview() enables the button for a retry
    // only when no run is marked.
    m_running = false;
    m_create->setText(u"إنشاء المتغيرات"_s);
    // Success closes this dialog, so the message is shown over the parent where there is one.
    QWidget *over = parentWidget() ? parentWidget() : this;
    if (result.failed) {
        // A failure is not "0 created": the dialog stays open with the choice as it was.
        m_lastMessage = u"صار خطأ — حاول مرة ثانية"_s;
        showSnackBar(over, m_lastMessage, ToastKind::error, std::chrono::seconds(4));
        _buildPreview();
        co_return;
    }
    const int created = result.createdCount();
    // Skipped and invalid counts are mentioned when above zero. A run that creates 0 because of
    // duplicates, without failed set, still takes this success path and closes the dialog.
    m_lastMessage = result.skippedDuplicateCount > 0
                        ? u"✅ انتأنشأ %1 متغير (تخطّي %2 مكرّر)"_s.arg(created).arg(result.skippedDuplicateCount)
                        : u"✅ انتأنشأ %1 متغير"_s.arg(created);
    if (result.invalidCount > 0)
        m_lastMessage += u" — %1 غير صالح"_s.arg(result.invalidCount);
    showSnackBar(over, m_lastMessage, ToastKind::success);
    // Stored before the signal and accept(), so the count is in place when handlers of created or
    // finished run.
    m_result = created;
    // The local variable hides the signal of the same name, hence the explicit this->.
    Q_EMIT this->created(created);
    accept();
}

// Opens the dialog without blocking and returns straight away; the outcome arrives through done.
// The dialog deletes itself on closing, so the returned pointer must not be used after that.
SizeColorMatrixDialog *showSizeColorMatrixDialog(QWidget *parent, std::shared_ptr<ProductVariantController> controller,
                                                 const Product &product, const QString &shopId,
                                                 std::function<void(std::optional<int>)> done)
{
    auto *dialog = new SizeColorMatrixDialog(std::move(controller), product, shopId, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished is sent for both accept() and reject(), so done is also called when the user backs
    // out.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done] {
        if (done)
            done(dialog->result());
    });
    dialog->open();
    return dialog;
}

} // namespace norvale
