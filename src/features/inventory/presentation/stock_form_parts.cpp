/*
 * Builds the pieces that stock forms share: currency captions, error lines, rows of reason chips
 * and a section for linking a product picture. The helper functions keep no state, and the widgets
 * they make belong to the parent passed in. The picture section does not store which reference is
 * linked: its buttons only emit requests, and the owner answers by calling show with a reference
 * or with none.
 */
#include "features/inventory/presentation/stock_form_parts.h"

#include "shared/features/access_sources.h"
#include "shared/widgets/chip_flow_layout.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// IQD stands in for a null source, a source without a shop and a shop whose currency is empty.
QString StockFormParts::primaryCurrency(const CurrentShopSource *shop)
{
    if (!shop)
        return u"IQD"_s;
    const ShopState state = shop->shopState();
    return state.shop && !state.shop->primaryCurrency.isEmpty() ? state.shop->primaryCurrency : u"IQD"_s;
}

// Letter case is ignored, so "usd" gives "($)"; every other code, an empty one included, gets the
// dinar tag.
QString StockFormParts::currencyTag(const QString &currency)
{
    return currency.compare(u"USD"_s, Qt::CaseInsensitive) == 0 ? u"($)"_s : u"(د.ع)"_s;
}

QLabel *StockFormParts::errorLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(u"fieldError"_s);
    label->setStyleSheet(u"color: #C62828; font-size: 12px;"_s);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Visibility follows the text, so an empty string is the way to clear an error.
void StockFormParts::setError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QList<QPushButton *> StockFormParts::reasonChips(QWidget *holder, const QStringList &reasons, bool decrease,
                                                 const std::optional<QString> &selected,
                                                 const std::function<void(const QString &, bool)> &toggled)
{
    // The cast is unchecked: a holder must have either no layout or a ChipFlowLayout.
    auto *layout = static_cast<ChipFlowLayout *>(holder->layout());
    if (!layout)
        layout = new ChipFlowLayout(holder, 6, 6);
    // Chips of an earlier call are deleted at once, so pointers kept from it must not be used
    // afterwards.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Deep tints keep the words at 4.5:1 on both the light chip and the filled one.
    const QString colour = decrease ? u"#B71C1C"_s : u"#1B5E20"_s;
    const QString light = decrease ? u"#FFEBEE"_s : u"#E8F5E9"_s;
    QList<QPushButton *> chips;
    for (const QString &reason : reasons) {
        auto *chip = new QPushButton(reason, holder);
        chip->setObjectName(u"reasonChip"_s);
        chip->setCheckable(true);
        chip->setChecked(selected && *selected == reason);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(u"QPushButton { background: %1; color: %2; border: 1px solid %2; border-radius: 14px;"
                            " padding: 4px 12px; }"
                            "QPushButton:checked { background: %2; color: white; }"_s.arg(light, colour));
        // clicked reports the user's press, not the setChecked above. Chips do not exclude each
        // other: pressing a checked one again reports it with false.
        QObject::connect(chip, &QPushButton::clicked, holder, [toggled, reason](bool on) { toggled(reason, on); });
        layout->addWidget(chip);
        chips.append(chip);
    }
    return chips;
}

StockImageLinkSection::StockImageLinkSection(PictureFile pictureFile, QWidget *parent)
    : QWidget(parent), m_pictureFile(std::move(pictureFile))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(u"ربط صورة المنتج (اختياري)"_s, this);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    layout->addWidget(heading);
    m_preview = new QLabel(this);
    m_preview->setObjectName(u"linkedImagePreview"_s);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumHeight(120);
    m_preview->hide();
    layout->addWidget(m_preview);
    m_link = new QPushButton(u"ربط بصورة المنتج"_s, this);
    m_unlink = new QPushButton(u"إلغاء الربط"_s, this);
    m_unlink->hide();
    layout->addWidget(m_link);
    layout->addWidget(m_unlink);
    auto *note = new QLabel(u"يمكنك ربط صورة المنتج الموجودة لتوثيق حالة المخزون"_s, this);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #555555; font-size: 12px;"_s);
    layout->addWidget(note);
    connect(m_link, &QPushButton::clicked, this, &StockImageLinkSection::linkRequested);
    connect(m_unlink, &QPushButton::clicked, this, &StockImageLinkSection::unlinkRequested);
}

// Hides QWidget::show() for callers holding this type; it shows the parts inside, not the section
// itself.
void StockImageLinkSection::show(const std::optional<QString> &linked)
{
    m_link->setVisible(!linked);
    m_unlink->setVisible(bool(linked));
    m_preview->setVisible(bool(linked));
    if (!linked)
        return;
    // Calling an empty std::function would throw, so a missing resolver counts as no file.
    const std::optional<QString> file = m_pictureFile ? m_pictureFile(*linked) : std::nullopt;
    QPixmap picture;
    if (file)
        picture.load(*file);
    // No file and a file that fails to load end alike, in the placeholder glyph.
    if (picture.isNull()) {
        m_preview->setPixmap({});
        m_preview->setText(u"🖼️"_s);
        return;
    }
    // Fits a box at least 200 wide and 160 high: at a width of 120, an 800x400 picture becomes
    // 200x100. The width is read now, so a later resize does not rescale it.
    m_preview->setPixmap(picture.scaled(QSize(qMax(200, width()), 160), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace norvale
