#pragma once

#include "features/products/presentation/widgets/product_image_widget.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace norvale {

// The form's pictures: the count of five, the preview of the default picture (the first saved, or
// the first new one), a strip of thumbnails (saved pictures first, the default starred; new ones
// marked "جديد") each with its remove mark, and the pick button. Picking, the limit, the default
// change and the removals are the form's; the section reports the taps with their indexes.
class ProductFormImageSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 5;

    struct Inputs {
        ProductPictureServices services;
        QStringList savedImages;
        // Local paths of the pictures picked and not stored yet.
        QStringList newImages;
        std::function<void()> onPick;
        std::function<void(int)> onSetDefault;
        std::function<void(int)> onDelete;
        std::function<void(int)> onRemoveNew;
    };

    explicit ProductFormImageSection(Inputs inputs, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // What the preview shows: the saved reference or the new picture's path; empty without one.
    QString previewSource() const { return m_previewSource; }
    QList<QWidget *> thumbnails() const { return m_thumbnails; }
    // Whether a thumbnail carries the default star.
    static bool hasStar(QWidget *thumbnail);
    QLabel *newCaption() const { return m_caption; }
    QPushButton *pickButton() const { return m_pick; }
    QWidget *emptyState() const { return m_empty; }

private:
    QWidget *_buildEmptyState();
    QWidget *_buildImageGallery();
    QWidget *_buildThumbnail(int index, bool saved);

    Inputs m_inputs;
    QLabel *m_title;
    QString m_previewSource;
    QList<QWidget *> m_thumbnails;
    QLabel *m_caption = nullptr;
    QPushButton *m_pick;
    QWidget *m_empty = nullptr;
};

} // namespace norvale
