/*
 * Builds the small text pieces of a printed page. The chip and the pill are both made by the
 * shared label builder, which puts their colours and shape after the common font rule, so a change
 * there reaches both; the two text helpers only rework strings and touch no widget.
 */
#include "shared/widgets/printed_page_parts.h"

#include "shared/utils/number_text.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {

QString PrintedPageParts::_num(double value)
{
    return number_text::wholeGrouped(value);
}

QString PrintedPageParts::leftToRight(const QString &text)
{
    // An embedding rather than an isolate: Qt's layout honours both, and the embedding keeps a
    // leading minus on the left of its number.
    return u"\u202A"_s + text + u"\u202C"_s;
}

QLabel *PrintedPageParts::label(const QString &text, const QString &style, QWidget *parent, const QString &name)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    // The caller's rules come last because a later rule wins: the chip's own background replaces
    // the transparent one set here.
    l->setStyleSheet(u"font-family:'Cairo'; background:transparent; "_s + style);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QLabel *PrintedPageParts::_statusChip(const QString &text, const QString &foreground, const QString &background,
                                      QWidget *parent)
{
    QLabel *chip = label(u"● "_s + text,
                         u"color:%1; background:%2; border-radius:10px; padding:2px 10px; font-size:11px; "
                         "font-weight:700;"_s.arg(foreground, background),
                         parent, u"statusChip"_s);
    // The bare text without the dot, so a lookup by status need not strip it.
    chip->setProperty("status", text);
    return chip;
}

QLabel *PrintedPageParts::_footerPill(const QString &text, bool bold, QWidget *parent)
{
    return label(text,
                 u"color:#37474F; background:#F1F4F8; border-radius:8px; padding:1px 8px; font-size:10px; "
                 "font-weight:%1;"_s.arg(bold ? u"700"_s : u"400"_s),
                 parent, u"footerPill"_s);
}

} // namespace norvale
