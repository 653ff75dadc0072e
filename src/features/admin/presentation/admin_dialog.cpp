/*
 * Gives the administrator's dialogs their own look: the constructor applies the dashboard's style
 * sheet, and paintEvent() draws the card behind the child widgets.
 */
#include "features/admin/presentation/admin_dialog.h"

#include "features/admin/presentation/admin_palette.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace norvale {

AdminDialog::AdminDialog(const QString &title, QWidget *parent) : KitDialog(parent)
{
    setObjectName(u"AdminDialog"_s);
    setStyleSheet(admin_palette::styleSheet());
    setWindowTitle(title);
}

void AdminDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp and is
    // not cut at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(r, cornerRadius(), cornerRadius());
    p.fillPath(card, admin_palette::surface);
    p.setPen(QPen(admin_palette::outline, 1));
    p.drawPath(card);
}

} // namespace norvale
