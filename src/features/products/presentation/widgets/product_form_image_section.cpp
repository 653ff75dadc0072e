/*
 * Builds the picture card once, in the constructor: a title row, a fixed-height area that holds
 * either the empty state or the gallery, and the pick button. The gallery puts a preview above a
 * scrolling strip of thumbnails and records each one in a shared list as it is made. Pictures not
 * stored yet are read from disk and drawn here, while saved ones go to widgets that use the
 * picture services. Taps only call the callbacks held in the inputs; the lists and the widgets
 * stay as built, so a changed set of pictures needs a new section.
 */
#include "features/products/presentation/widgets/product_form_image_section.h"

#include "core/images_ui/smart_image_widget.h"
#include "shared/theme/material_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGreen(0x2E, 0x7D, 0x32);

// A picked file drawn as a rounded picture: covering a square for thumbnails, whole for the preview.
QPixmap picked(const QString &path, const QSize &box, bool cover)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo tagged as rotated is drawn upright;
    // it must be set before read().
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A missing or unreadable file gives a null pixmap: the label stays blank, but the thumbnail
    // still exists with its remove button.
    if (image.isNull())
        return {};
    // Covering fills the box and lets the longer side overflow: 400x200 into 56x56 becomes 112x56.
    // Otherwise the whole picture fits inside: 400x200 into 560x120 becomes 240x120.
    const QImage scaled = image.scaled(box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
    // When not covering, the canvas shrinks to the picture, so the rounded corners fall on its own
    // edges and not on empty margins.
    const QSize size = cover ? box : scaled.size();
    QPixmap pixmap(size);
    // A new pixmap starts with undefined pixels, and the corners outside the clip are never
    // painted, so they need this clear fill.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), 8, 8);
    painter.setClipPath(clip);
    // Centres the picture, cutting both ends evenly when it overflows: 112 wide on a 56 canvas
    // starts at x = -28. When not covering, both offsets are 0.
    painter.drawImage(QPointF((size.width() - scaled.width()) / 2.0, (size.height() - scaled.height()) / 2.0), scaled);
    return pixmap;
}

// A thumbnail that reports a tap.
class TappableFrame final : public QFrame {
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the frame cancels the tap. New pictures leave onTap unset, so tapping
        // one does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

QLabel *badge(const QString &text, const QColor &background, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"background:%1; color:white; font-size:10px; font-weight:bold; border-radius:7px;"
                         " padding:0 4px;"_s.arg(background.name()));
    // No layout manages the badge, so it takes its size here; the caller needs the final width and
    // height to place it in a corner.
    label->adjustSize();
    return label;
}

} // namespace

// The parameter is moved from at once, so everything below reads m_inputs.
ProductFormImageSection::ProductFormImageSection(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    card->setObjectName(u"imageSectionCard"_s);
    // The border is tied to the object name because QLabel is a QFrame too: a plain QFrame rule
    // would also draw a box around the texts inside.
    card->setStyleSheet(u"QFrame#imageSectionCard { background:white; border:1px solid #E0E0E0; border-radius:12px; }"
                        " QLabel { background:transparent; border:none; }"_s);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);

    // Saved and new pictures count together: 2 saved and 1 new show as 3/5. With none, the title
    // carries no count.
    const int total = int(m_inputs.savedImages.size() + m_inputs.newImages.size());
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(u"image"_s, kBlue, 22, card));
    m_title = new QLabel(total > 0 ? u"صور المنتج (%1/%2)"_s.arg(total).arg(kLimit) : u"صور المنتج"_s, card);
    m_title->setStyleSheet(u"font-weight:bold; font-size:16px; color:#212121;"_s);
    head->addWidget(m_title, 1);
    column->addLayout(head);

    auto *area = new QFrame(card);
    area->setObjectName(u"imageArea"_s);
    area->setFixedHeight(280);
    area->setStyleSheet(u"QFrame#imageArea { background:#FAFAFA; border:1px solid #E0E0E0; border-radius:10px; }"_s);
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(8, 8, 8, 8);
    // Both builders return a widget without a parent, which the area adopts here. The gallery
    // takes the first picture of a list without checking, so it may only be built when total is
    // above zero.
    QWidget *content = total == 0 ? _buildEmptyState() : _buildImageGallery();
    content->setParent(area);
    areaLayout->addWidget(content);
    column->addWidget(area);

    m_pick = new QPushButton(MaterialIcons::icon(u"photo_library"_s, Qt::white, 20),
                             total == 0 ? u"اختيار صورة"_s : u"إضافة صورة أخرى"_s, card);
    m_pick->setObjectName(u"pickImageButton"_s);
    m_pick->setStyleSheet(u"QPushButton { background:#1976D2; color:white; border:none; border-radius:8px;"
                          " font-weight:bold; font-size:14px; padding:10px; text-align:center; }"_s);
    connect(m_pick, &QPushButton::clicked, this, [this] {
        if (m_inputs.onPick)
            m_inputs.onPick();
    });
    column->addWidget(m_pick);
}

// Looks for the object name that _buildThumbnail gives the star, so the two names must change
// together. A null thumbnail gives false.
bool ProductFormImageSection::hasStar(QWidget *thumbnail)
{
    return thumbnail && thumbnail->findChild<QWidget *>(u"defaultStar"_s) != nullptr;
}

// Sets m_empty, which stays null when the gallery is built instead. The stretches at both ends
// keep the icon and text in the vertical middle.
QWidget *ProductFormImageSection::_buildEmptyState()
{
    m_empty = new QWidget;
    auto *column = new QVBoxLayout(m_empty);
    column->addStretch();
    column->addWidget(MaterialIcons::label(u"image"_s, QColor(0xBD, 0xBD, 0xBD), 72, m_empty), 0, Qt::AlignHCenter);
    auto *text = new QLabel(u"بدون صورة"_s, m_empty);
    text->setStyleSheet(u"color:#757575; font-size:14px;"_s);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch();
    return m_empty;
}

QWidget *ProductFormImageSection::_buildImageGallery()
{
    auto *gallery = new QWidget;
    auto *column = new QVBoxLayout(gallery);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The preview: the default picture, whole.
    if (!m_inputs.savedImages.isEmpty()) {
        m_previewSource = m_inputs.savedImages.first();
        SmartImageOptions options;
        options.height = 120;
        options.fit = ImageFit::contain;
        options.cornerRadius = 8;
        // The three services are dereferenced here, so they must be set whenever there is a saved
        // picture.
        auto *preview = new SmartImageWidget(*m_inputs.services.images, *m_inputs.services.fileStore,
                                             *m_inputs.services.networkImages, m_previewSource, options, gallery);
        preview->setObjectName(u"imagePreview"_s);
        column->addWidget(preview, 1);
    } else {
        // total is above zero and nothing is saved, so the new list has at least one entry.
        m_previewSource = m_inputs.newImages.first();
        auto *preview = new QLabel(gallery);
        preview->setObjectName(u"imagePreview"_s);
        preview->setAlignment(Qt::AlignCenter);
        preview->setPixmap(picked(m_previewSource, QSize(560, 120), false));
        column->addWidget(preview, 1);
    }

    auto *strip = new QScrollArea(gallery);
    strip->setObjectName(u"thumbnailStrip"_s);
    strip->setFixedHeight(72);
    strip->setFrameShape(QFrame::NoFrame);
    // Lets the row widen to fill the strip, where its closing stretch keeps the thumbnails
    // together at the start; once they need more room, the horizontal bar appears.
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(2, 2, 2, 2);
    rowLayout->setSpacing(8);
    // Each list is numbered from 0 on its own: with 2 saved and 1 new, the new thumbnail is third
    // in m_thumbnails but reports index 0.
    for (int i = 0; i < m_inputs.savedImages.size(); ++i)
        rowLayout->addWidget(_buildThumbnail(i, true));
    for (int i = 0; i < m_inputs.newImages.size(); ++i)
        rowLayout->addWidget(_buildThumbnail(i, false));
    rowLayout->addStretch();
    strip->setWidget(row);
    column->addWidget(strip);

    if (!m_inputs.newImages.isEmpty()) {
        m_caption = new QLabel(u"✨ %1 صورة جديدة - ستُحفظ عند الحفظ"_s.arg(m_inputs.newImages.size()), gallery);
        m_caption->setObjectName(u"newImagesCaption"_s);
        m_caption->setStyleSheet(u"color:#2E7D32; font-size:12px;"_s);
        column->addWidget(m_caption);
    }
    return gallery;
}

QWidget *ProductFormImageSection::_buildThumbnail(int index, bool saved)
{
    auto *frame = new TappableFrame;
    frame->setObjectName(saved ? u"savedThumbnail"_s : u"newThumbnail"_s);
    frame->setFixedSize(64, 64);
    // Only the first saved picture is the default. A new picture gets no star, even when it is the
    // one in the preview.
    const bool isDefault = saved && index == 0;
    const QString border = isDefault ? u"2px solid #2196F3"_s : saved ? u"1px solid #E0E0E0"_s : u"2px solid #43A047"_s;
    frame->setStyleSheet(u"QFrame#%1 { border:%2; border-radius:10px; background:white; }"_s.arg(frame->objectName(),
                                                                                             border));
    QWidget *picture = nullptr;
    if (saved) {
        picture = new ProductImageWidget(m_inputs.services, m_inputs.savedImages.at(index), 56, frame);
        // The index is captured by value and stays as it was when the thumbnail was built. Tapping
        // the default picture reports 0 as well.
        frame->onTap = [this, index] {
            if (m_inputs.onSetDefault)
                m_inputs.onSetDefault(index);
        };
    } else {
        auto *label = new QLabel(frame);
        label->setFixedSize(56, 56);
        label->setPixmap(picked(m_inputs.newImages.at(index), QSize(56, 56), true));
        picture = label;
    }
    // The frame has no layout, so its children are placed by hand: 56 in a 64 frame leaves 4
    // pixels on each side. Later siblings are stacked on top, so the badges and the remove button
    // must be created after the picture.
    picture->move(4, 4);

    // The badges sit on physical corners, as the picture does in either direction.
    if (isDefault) {
        auto *star = MaterialIcons::label(u"star"_s, Qt::white, 12, frame);
        star->setObjectName(u"defaultStar"_s);
        star->setFixedSize(16, 16);
        star->setAlignment(Qt::AlignCenter);
        // Adds to the style the icon label already has instead of replacing it. A radius of 8 on a
        // 16 pixel square makes a circle.
        star->setStyleSheet(star->styleSheet() + u" background:#1976D2; border-radius:8px;"_s);
        star->move(64 - 18, 2);
    }
    if (!saved) {
        QLabel *mark = badge(u"جديد"_s, kGreen, frame);
        mark->setObjectName(u"newBadge"_s);
        // Keeps 2 pixels from the right and bottom edges: a mark 30 wide and 14 high lands at 32,
        // 48.
        mark->move(64 - mark->width() - 2, 64 - mark->height() - 2);
    }
    auto *remove = new QPushButton(frame);
    remove->setObjectName(u"removeThumbnail"_s);
    remove->setToolTip(u"حذف"_s);
    remove->setFixedSize(18, 18);
    remove->setIcon(MaterialIcons::icon(u"close"_s, QColor(0xD3, 0x2F, 0x2F), 12));
    remove->setStyleSheet(u"QPushButton { background:white; border:1px solid #E0E0E0; border-radius:9px; padding:0;"
                          " min-width:18px; max-width:18px; min-height:18px; max-height:18px; }"_s);
    remove->move(2, 2);
    // The flag decides which callback gets the index, since the same number means different
    // pictures in the two lists. An unset callback is skipped.
    connect(remove, &QPushButton::clicked, this, [this, index, saved] {
        const auto &action = saved ? m_inputs.onDelete : m_inputs.onRemoveNew;
        if (action)
            action(index);
    });
    m_thumbnails.append(frame);
    return frame;
}

} // namespace norvale
