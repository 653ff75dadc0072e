#include "features/products/presentation/widgets/entry_refused_page.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

QWidget *EntryRefusedPage::build(const QString &objectName, const QString &title, const QString &icon, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(objectName);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    TavoControlPanel::Settings bar;
    bar.title = title;
    bar.icon = icon;
    column->addWidget(new TavoControlPanel(bar, page));
    column->addStretch();
    QLabel *lock = MaterialIcons::label(u"lock_outline"_s, QColor(0xFF9E9E9Eu), 80, page);
    lock->setAlignment(Qt::AlignCenter);
    auto *refused = new QLabel(kRefused, page);
    refused->setAlignment(Qt::AlignCenter);
    refused->setStyleSheet(u"font-weight:bold;font-size:18px;color:#424242;"_s);
    auto *why = new QLabel(kRefusedWhy, page);
    why->setAlignment(Qt::AlignCenter);
    why->setWordWrap(true);
    why->setStyleSheet(u"color:#616161;"_s);
    column->addWidget(lock, 0, Qt::AlignHCenter);
    column->addWidget(refused);
    column->addWidget(why);
    column->addStretch();
    return page;
}

} // namespace norvale
