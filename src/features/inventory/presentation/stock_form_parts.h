#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace norvale {

class CurrentShopSource;

// The controls the per-product dialog and the damage form share.
namespace StockFormParts {

// The shop's primary currency code ("IQD" without a shop).
QString primaryCurrency(const CurrentShopSource *shop);
// "(د.ع)" for dinars, "($)" for dollars: what a cost label names.
QString currencyTag(const QString &currency);
// A red line under an input, hidden while empty.
QLabel *errorLabel(QWidget *parent);
void setError(QLabel *label, const QString &text);
// One selectable chip per reason, red for a decrease and green for an increase; `selected` is
// shown checked. The chips are laid out in `holder`'s flow layout (made on first use).
QList<QPushButton *> reasonChips(QWidget *holder, const QStringList &reasons, bool decrease,
                                 const std::optional<QString> &selected,
                                 const std::function<void(const QString &reason, bool on)> &toggled);

} // namespace StockFormParts

// "ربط صورة المنتج (اختياري)": links the product's first picture for display, or shows it and
// offers to remove the link. The link travels with nothing that is recorded.
class StockImageLinkSection : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNoPictures = QStringLiteral("ما في صور للمنتج");

    using PictureFile = std::function<std::optional<QString>(const QString &reference)>;
    StockImageLinkSection(PictureFile pictureFile, QWidget *parent = nullptr);

    // Shows the linked reference's picture, or the link button when none.
    void show(const std::optional<QString> &linked);
    QPushButton *linkButton() const { return m_link; }
    QPushButton *unlinkButton() const { return m_unlink; }
    QLabel *preview() const { return m_preview; }

Q_SIGNALS:
    void linkRequested();
    void unlinkRequested();

private:
    PictureFile m_pictureFile;
    QLabel *m_preview;
    QPushButton *m_link;
    QPushButton *m_unlink;
};

} // namespace norvale
