/*
 * Asks which variant of a product a bundle line takes and hands the answer back to a waiting
 * coroutine. pick() opens the dialog and suspends until it finishes; the constructor splits the
 * variants into choosable and unavailable ones and builds a tile for each one it shows. A tap or
 * key press on a choosable tile calls choose(), which stores the variant and accepts, and that
 * wakes pick(). Leaving by the back button rejects instead, so pick() answers with no variant.
 */
#include "features/products/presentation/composites/variant_picker_dialog.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QLabel *iconOf(const QString &name, const QColor &colour, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(MaterialIcons::icon(name, colour, size).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

// A frame that acts as a button when it is given a function. With an empty function it takes no
// focus, shows no hand cursor and passes its events to QFrame.
class VariantTile : public QFrame {
public:
    VariantTile(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        if (m_onTap) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must land inside the tile, so pressing a tile and dragging off it before
        // letting go chooses nothing.
        if (m_onTap && isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_onTap && isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                                       || event->key() == Qt::Key_Space)) {
            // Returning without the base call keeps the key event from travelling up to the
            // dialog, where QDialog uses Enter to click its default button.
            m_onTap();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// The product is moved into m_product first, so the body reads the name from the member; the
// parameter is no longer usable there.
VariantPickerDialog::VariantPickerDialog(Product product, QList<ProductVariant> variants, QWidget *parent)
    : KitDialog(parent), m_product(std::move(product))
{
    setObjectName(u"variantPickerDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(u"اختر نوع "_s + m_product.name);
    for (const ProductVariant &v : variants) {
        // Both conditions must hold: an active variant with stock 0 and a switched-off one with
        // stock 5 both go to the unavailable list. Each list keeps the order of the input.
        if (v.stock >= 1 && v.isActive)
            m_available.append(v);
        else
            m_unavailable.append(v);
    }
    auto *column = new QVBoxLayout(this);
    auto *note = new QFrame(this);
    note->setObjectName(u"variantPickerNote"_s);
    note->setStyleSheet(u"#variantPickerNote { background:#E3F2FD; border-radius:8px; }"_s);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->addWidget(iconOf(u"info"_s, QColor(0x15, 0x65, 0xC0), 20, note));
    auto *noteText = new QLabel(u"اختر النوع المطلوب للباقة. سيتم استخدام سعر الكلفة الخاص بالنوع."_s, note);
    noteText->setWordWrap(true);
    noteText->setStyleSheet(u"color:#0D47A1; font-size:13px;"_s);
    noteRow->addWidget(noteText, 1);
    column->addWidget(note);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(400);
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    if (m_available.isEmpty()) {
        auto *none = new QWidget(body);
        none->setObjectName(u"variantPickerNone"_s);
        auto *noneColumn = new QVBoxLayout(none);
        noneColumn->addWidget(iconOf(u"inventory_2"_s, QColor(0x9E, 0x9E, 0x9E), 48, none), 0, Qt::AlignHCenter);
        auto *text = new QLabel(u"ما في أنواع متوفرة الحين"_s, none);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(u"color:#616161; font-size:14px;"_s);
        noneColumn->addWidget(text);
        list->addWidget(none);
    } else {
        auto *heading = new QLabel(u"الأنواع المتاحة ("_s + QString::number(m_available.size()) + u")"_s, body);
        heading->setObjectName(u"variantPickerAvailableHeading"_s);
        heading->setStyleSheet(u"color:#212121; font-weight:bold; font-size:14px;"_s);
        list->addWidget(heading);
        // The loop index is the position in m_available, the same index that choose() takes, so
        // the list must not be reordered once the tiles exist.
        for (int i = 0; i < m_available.size(); ++i)
            list->addWidget(tile(m_available[i], true, i));
    }
    if (!m_unavailable.isEmpty()) {
        // The heading counts every unavailable variant, including those that get no tile below.
        auto *heading = new QLabel(u"غير متوفر ("_s + QString::number(m_unavailable.size()) + u")"_s, body);
        heading->setObjectName(u"variantPickerUnavailableHeading"_s);
        heading->setStyleSheet(u"color:#616161; font-weight:bold; font-size:14px;"_s);
        list->addWidget(heading);
        for (int i = 0; i < m_unavailable.size() && i < kShownUnavailable; ++i)
            list->addWidget(tile(m_unavailable[i], false, i));
        // Five unavailable variants give three tiles and "+ 2"; exactly three give three tiles and
        // no extra line.
        if (m_unavailable.size() > kShownUnavailable) {
            auto *more = new QLabel(u"+ "_s + QString::number(m_unavailable.size() - kShownUnavailable)
                                        + u" أنواع أخرى غير متوفرة"_s,
                                    body);
            more->setObjectName(u"variantPickerMore"_s);
            more->setStyleSheet(u"color:#616161; font-size:13px;"_s);
            list->addWidget(more);
        }
    }
    // The stretch takes the spare height, so a short list stays at the top instead of spreading
    // over the scroll area.
    list->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto *back = new QPushButton(u"ارجع"_s, this);
    back->setObjectName(u"variantPickerBack"_s);
    back->setStyleSheet(u"QPushButton { color:#1976D2; background:transparent; border:none; padding:8px 16px; font-weight:bold; }"_s);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(back);
    column->addLayout(actions);
    // Keeps the minimum width inside the parent's window: a window 500 wide gives 476, one 1200
    // wide gives 560. Without a parent no minimum is set here.
    if (parent && parent->window())
        setMinimumWidth(qMin(560, parent->window()->width() - 24));
}

// Builds one row with icon, name, cost, stock and a trailing mark. The tile starts without a
// parent; adding it to the list's layout gives it to the scrolled body, which then owns it. The
// index matters only for enabled tiles, since a disabled one gets an empty function.
QWidget *VariantPickerDialog::tile(const ProductVariant &variant, bool enabled, int index)
{
    QPointer<VariantPickerDialog> self(this);
    auto *t = new VariantTile(enabled ? std::function<void()>([self, index] { if (self) self->choose(index); })
                                      : std::function<void()>(),
                              nullptr);
    // The object name serves twice: the style rules below select by it, and tiles() finds the
    // tiles by it. Renaming one means changing all three places.
    t->setObjectName(enabled ? u"variantPickerTile"_s : u"variantPickerTileOff"_s);
    t->setEnabled(enabled);
    t->setStyleSheet(enabled ? u"#variantPickerTile { background:white; border:1px solid #E0E0E0; border-radius:8px; }"
                               " #variantPickerTile:focus { border:1px solid #1976D2; }"_s
                             : u"#variantPickerTileOff { background:#F5F5F5; border:1px solid #EEEEEE; border-radius:8px; }"_s);
    auto *row = new QHBoxLayout(t);
    row->addWidget(iconOf(u"style"_s, enabled ? QColor(0x19, 0x76, 0xD2) : QColor(0x9E, 0x9E, 0x9E), 22, t));
    auto *texts = new QVBoxLayout;
    auto *name = new QLabel(variant.displayName(), t);
    name->setObjectName(u"variantPickerName"_s);
    name->setStyleSheet(enabled ? u"color:#212121; font-weight:bold;"_s : u"color:#616161;"_s);
    texts->addWidget(name);
    auto *sub = new QHBoxLayout;
    // A variant without a cost price is shown with cost 0.
    auto *cost = new QLabel(u"الكلفة: "_s + number_text::fixed(variant.costPriceInPrimaryCurrency.value_or(0), 0) + u" د.ع"_s, t);
    cost->setStyleSheet(u"color:#616161; font-size:12px;"_s);
    sub->addWidget(cost);
    auto *stock = new QLabel(u"المخزون: "_s + QString::number(variant.stock), t);
    stock->setObjectName(u"variantPickerStock"_s);
    // Among choosable tiles, stock 10 is orange and stock 11 is blue, as kLowStock itself is no
    // longer low. A disabled tile stays grey whatever its stock.
    const QString colour = !enabled ? u"#616161"_s : variant.stock < kLowStock ? u"#BF360C"_s : u"#1565C0"_s;
    stock->setStyleSheet(u"color:%1; font-size:12px; font-weight:bold;"_s.arg(colour));
    stock->setProperty("stockColour", colour);
    sub->addWidget(stock);
    sub->addStretch();
    texts->addLayout(sub);
    row->addLayout(texts, 1);
    row->addWidget(enabled ? iconOf(u"add_circle"_s, QColor(0x2E, 0x7D, 0x32), 24, t)
                           : iconOf(u"block"_s, QColor(0x9E, 0x9E, 0x9E), 22, t));
    return t;
}

// Searches by object name through the whole dialog, once per kind, which puts the choosable tiles
// first. Unavailable variants beyond the third have no tile and are not in the result.
QList<QWidget *> VariantPickerDialog::tiles() const
{
    QList<QWidget *> found;
    for (QWidget *w : findChildren<QWidget *>(u"variantPickerTile"_s))
        found.append(w);
    for (QWidget *w : findChildren<QWidget *>(u"variantPickerTileOff"_s))
        found.append(w);
    return found;
}

void VariantPickerDialog::choose(int availableIndex)
{
    // An index outside the list is ignored and the dialog stays open.
    if (availableIndex < 0 || availableIndex >= m_available.size())
        return;
    // Must be stored before accept(), because accept() emits finished and pick() reads chosen()
    // after that signal.
    m_chosen = m_available[availableIndex];
    accept();
}

QCoro::Task<std::optional<ProductVariant>> VariantPickerDialog::pick(QWidget *parent, Product product,
                                                                     QList<ProductVariant> variants)
{
    // A QPointer, because the dialog can be deleted together with its parent while the coroutine
    // is suspended.
    QPointer<VariantPickerDialog> dialog = new VariantPickerDialog(std::move(product), std::move(variants), parent);
    // open() shows the dialog and returns at once; the waiting happens in the co_await, so the
    // event loop keeps running.
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<ProductVariant> chosen;
    if (dialog) {
        if (code == QDialog::Accepted)
            chosen = dialog->chosen();
        // Deletion is left to the event loop, so the dialog outlives the tap or click handler that
        // may still be closing it.
        dialog->deleteLater();
    }
    co_return chosen;
}

} // namespace norvale
