/*
 * Turns a theme into one Qt style sheet string. Rules are added one by one, their bodies filled
 * from the theme's colours, its measures and sizes computed for its screen type, and joined in
 * that order at the end. The order matters: when two matching selectors weigh the same, the later
 * one wins, so states and variants come after the rules they change. Kit widgets are picked out
 * mostly by dynamic properties such as kitVariant, kitRole and kitField; Qt matches these when it
 * polishes a widget, so a property changed afterwards takes effect only once the widget is
 * polished again.
 */
#include "shared/theme/pos_theme.h"

#include "shared/theme/unified_responsive.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Rounds to whole pixels, so a scaled size of 13.3 is written as "13px" and 13.5 as "14px".
QString px(double value)
{
    return QString::number(static_cast<long>(std::lround(value))) + u"px"_s;
}

QString css(const QColor &c)
{
    return cssColor(c);
}

// Picks the light theme's exact colour or the dark theme's role.
QColor pick(const ThemeData &t, QRgb light, const QColor &dark)
{
    // The QColor constructor for a QRgb ignores the alpha byte, so the light colour is always
    // opaque; a translucent one cannot be passed this way.
    return t.mode == ThemeMode::dark ? dark : QColor(light);
}

// A rule "selector { body }" with %-placeholders filled from a list.
class Sheet {
public:
    // The body arrives with its placeholders already filled. The order of calls is the order of
    // rules in the sheet, which decides between selectors of equal weight.
    void rule(const QString &selector, const QString &body) { m_parts << selector + u" { "_s + body + u" }\n"_s; }
    QString text() const { return m_parts.join(QString()); }

private:
    QStringList m_parts;
};

QString font(double size, int weight)
{
    // The weight is a number, so a second arg() call puts it into the placeholder that is left:
    // font(16, 600) gives "font-size: 16px; font-weight: 600;". The closing semicolon lets callers
    // put further declarations straight after it.
    return u"font-size: %1; font-weight: %2;"_s.arg(px(size)).arg(weight);
}

} // namespace

QString buildStyleSheet(const ThemeData &t)
{
    const ColorScheme &c = t.colors;
    const ThemeMetrics &m = t.metrics;
    const ScreenType st = t.screenType;
    // Sizes that go through fs and sp are scaled here for the screen type. The measures in m are
    // used as the theme gives them, and plain numbers in the rules below stay the same on every
    // screen.
    auto fs = [st](double base) { return UnifiedResponsive::fontSize(st, base); };
    auto sp = [st](double base) { return UnifiedResponsive::spacing(st, base); };
    const bool dark = t.mode == ThemeMode::dark;
    // White text on the plain primary blue reads at 3.1:1 only; filled buttons take the deeper blue.
    const QColor primaryHover = c.primaryFilled.darker(110);
    // darker(125) divides the colour's brightness by 1.25, one step beyond the 1.1 of the hover
    // colour.
    const QColor primaryPressed = c.primaryFilled.darker(125);
    // Blue text on the white card or the grey page: the plain primary reads at 3:1 there only.
    const QColor primaryText = dark ? c.primary : QColor(0xFF1565C0u);

    Sheet s;

    // ---- Standard controls -------------------------------------------------------------------
    s.rule(u"QToolTip"_s, u"background: %1; color: #FFFFFF; border: none; padding: 6px 10px; border-radius: 6px;"_s
                              .arg(css(dark ? c.outline : QColor(0xFF323232u))));
    // A style sheet's minimum size covers the content only and padding is added outside it, so the
    // padding is taken off first. With the default measures the height is 48 - 2 * 16 = 16 px and
    // the width 120 - 2 * 24 = 72 px. The lower bound of 0 keeps a large padding from producing a
    // negative length.
    s.rule(u"QPushButton"_s,
           u"background: %1; color: %2; border: none; border-radius: %3; padding: %4 %5; min-height: %6;"
           " min-width: %7; %8"_s.arg(css(c.primaryFilled), css(c.onPrimary), px(m.buttonRadius), px(m.buttonPaddingV),
                                      px(m.buttonPaddingH), px(std::max(0.0, m.buttonMinHeight - 2 * m.buttonPaddingV)),
                                      px(std::max(0.0, m.buttonMinWidth - 2 * m.buttonPaddingH)),
                                      font(m.buttonTextSize, m.buttonTextWeight)));
    s.rule(u"QPushButton:hover"_s, u"background: %1;"_s.arg(css(primaryHover)));
    // A button pressed with the mouse is also hovered and both selectors weigh the same, so this
    // rule has to stay after the hover rule to show.
    s.rule(u"QPushButton:pressed"_s, u"background: %1;"_s.arg(css(primaryPressed)));
    s.rule(u"QPushButton:disabled"_s, u"background: %1; color: #FFFFFF;"_s.arg(css(QColor(0xFF9E9E9Eu))));
    // A flat button is a text button: its own colour on the card, never on the filled blue.
    s.rule(u"QPushButton:flat"_s, u"background: transparent; color: %1;"_s.arg(css(primaryText)));
    // Two states outweigh the single one in QPushButton:hover, so a hovered flat button gets this
    // 8% tint and not the darker fill.
    s.rule(u"QPushButton:flat:hover"_s, u"background: %1;"_s.arg(css(withOpacity(c.primary, 0.08))));
    // The plain flat rule weighs as much as QPushButton:disabled and comes later, so without this
    // rule a disabled flat button would keep its active text colour.
    s.rule(u"QPushButton:flat:disabled"_s, u"background: transparent; color: %1;"_s.arg(css(c.hint)));
    // An attribute weighs as much as a state, so this later rule also beats QPushButton:hover,
    // :pressed and :disabled; the variant therefore brings its own hover and disabled rules.
    // Radius, padding and minimum size still come from the plain QPushButton rule.
    s.rule(u"QPushButton[kitVariant=\"outlined\"]"_s,
           u"background: transparent; color: %1; border: 2px solid %1;"_s.arg(css(primaryText)));
    s.rule(u"QPushButton[kitVariant=\"outlined\"]:hover"_s, u"background: %1;"_s.arg(css(withOpacity(c.primary, 0.08))));
    s.rule(u"QPushButton[kitVariant=\"outlined\"]:disabled"_s,
           u"background: transparent; color: %1; border-color: %1;"_s.arg(css(c.hint)));
    // Replaces the large minimum size of a normal button: 24 + 2 * 8 makes it at least 40 px high,
    // and 32 + 2 * 16 at least 64 px wide.
    s.rule(u"QPushButton[kitVariant=\"text\"]"_s,
           u"background: transparent; color: %1; border: none; border-radius: 12px; padding: 8px 16px;"
           " min-height: 24px; min-width: 32px; %2"_s.arg(css(primaryText), font(14, 600)));
    s.rule(u"QPushButton[kitVariant=\"text\"]:hover"_s, u"background: %1;"_s.arg(css(withOpacity(c.primary, 0.08))));
    s.rule(u"QPushButton[kitVariant=\"text\"]:disabled"_s, u"color: %1; background: transparent;"_s.arg(css(c.hint)));

    const QString inputs = u"QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit"_s;
    // With the default measures the padding is 16 - 4 = 12 px by 20 - 4 = 16 px. The font text in
    // %7 ends with its own semicolon, so the selection colours can follow it directly.
    s.rule(inputs, u"background: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: %5 %6; %7"
                   " selection-background-color: %8; selection-color: %9;"_s
                       .arg(css(c.surface), css(c.onSurface), css(c.outline), px(m.inputRadius), px(m.inputPaddingV - 4),
                            px(m.inputPaddingH - 4), font(m.inputTextSize, 400), css(withOpacity(c.primary, 0.25)),
                            css(c.onSurface)));
    s.rule(u"QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
           " QComboBox:focus, QDateEdit:focus"_s,
           u"border: 2px solid %1;"_s.arg(css(c.primary)));
    s.rule(u"QLineEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled"_s,
           u"border-color: %1; color: %2;"_s.arg(css(dark ? c.outlineVariant : QColor(0xFFEEEEEEu)), css(c.hint)));
    s.rule(u"QComboBox::drop-down"_s, u"border: none; width: 28px;"_s);
    // The popup list is a view of its own inside the combo box, so it needs its own colours and
    // border.
    s.rule(u"QComboBox QAbstractItemView"_s,
           u"background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 4px; outline: none;"
           " selection-background-color: %4; selection-color: %2;"_s
               .arg(css(c.surface), css(c.onSurface), css(c.outline), css(withOpacity(c.primary, 0.12))));
    // The bar is a strip at most 6 px high, with no room for the percentage, so its text is made
    // transparent. The 3 px radius is half that height and gives round ends.
    s.rule(u"QProgressBar"_s, u"border: none; background: %1; border-radius: 3px; max-height: 6px; text-align: center;"
                              " color: transparent;"_s.arg(css(dark ? c.primaryContainer : QColor(0xFFE3F2FDu))));
    s.rule(u"QProgressBar::chunk"_s, u"background: %1; border-radius: 3px;"_s.arg(css(c.primary)));
    s.rule(u"QTabWidget::pane"_s, u"border: none;"_s);
    // The transparent bottom border reserves the 2 px that the selected tab's underline fills, so
    // selecting a tab does not move its label.
    s.rule(u"QTabBar::tab"_s, u"background: transparent; color: %1; padding: 10px 18px; border: none;"
                              " border-bottom: 2px solid transparent; %2"_s.arg(css(c.secondaryText), font(14, 500)));
    s.rule(u"QTabBar::tab:selected"_s,
           u"color: %1; border-bottom: 2px solid %1; font-weight: 600;"_s.arg(css(c.primary)));
    s.rule(u"QScrollBar:vertical"_s, u"background: transparent; width: 10px; margin: 0;"_s);
    s.rule(u"QScrollBar:horizontal"_s, u"background: transparent; height: 10px; margin: 0;"_s);
    // The 2 px margins leave a handle 6 px wide in the 10 px bar. The minimum length keeps it easy
    // to grab when the content is very long.
    s.rule(u"QScrollBar::handle:vertical"_s,
           u"background: %1; border-radius: 4px; min-height: 32px; margin: 2px;"_s.arg(css(withOpacity(c.hint, 0.45))));
    s.rule(u"QScrollBar::handle:horizontal"_s,
           u"background: %1; border-radius: 4px; min-width: 32px; margin: 2px;"_s.arg(css(withOpacity(c.hint, 0.45))));
    // Collapses the arrow buttons at both ends, so that only the handle is left to see.
    s.rule(u"QScrollBar::add-line, QScrollBar::sub-line"_s, u"width: 0; height: 0; border: none; background: none;"_s);
    s.rule(u"QScrollBar::add-page, QScrollBar::sub-page"_s, u"background: none;"_s);
    s.rule(u"QMenu"_s, u"background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 6px;"_s
                           .arg(css(c.surface), css(c.onSurface), css(c.outline)));
    s.rule(u"QMenu::item"_s, u"padding: 8px 18px; border-radius: 6px;"_s);
    s.rule(u"QMenu::item:selected"_s, u"background: %1;"_s.arg(css(withOpacity(c.primary, 0.12))));
    s.rule(u"QHeaderView::section"_s, u"background: %1; color: %2; padding: 8px; border: none;"
                                      " border-bottom: 1px solid %3; font-weight: 600;"_s
                                          .arg(css(c.outlineVariant), css(c.onSurface), css(c.outline)));
    // Text and border colours are used twice: %2 also keeps selected text in the normal colour
    // over the light tint, and %3 also draws the grid lines.
    s.rule(u"QTableView, QListView, QTreeView"_s,
           u"background: %1; color: %2; border: 1px solid %3; border-radius: 12px; gridline-color: %3;"
           " selection-background-color: %4; selection-color: %2; alternate-background-color: %5;"_s
               .arg(css(c.surface), css(c.onSurface), css(c.outline), css(withOpacity(c.primary, 0.12)),
                    css(c.pageBackground)));
    s.rule(u"QScrollArea"_s, u"background: transparent; border: none;"_s);
    // The calendar's month bar takes the highlight colour; white names read on the deep blue only.
    s.rule(u"QCalendarWidget QWidget#qt_calendar_navigationbar"_s, u"background: %1;"_s.arg(css(c.primaryFilled)));
    // The chain runs from scroll area to viewport to content widget. Child selectors and the
    // object name limit the rule to the content widget itself; widgets deeper inside keep their
    // backgrounds.
    s.rule(u"QScrollArea > QWidget > QWidget#kitScrollContent"_s, u"background: transparent;"_s);

    // ---- Kit surfaces ------------------------------------------------------------------------
    s.rule(u"QFrame[kitCard=\"true\"]"_s, u"background: %1; border: 1px solid %2; border-radius: %3;"_s.arg(
                                               css(c.surface), css(withOpacity(c.outline, dark ? 1.0 : 0.8)),
                                               px(m.cardRadius)));
    s.rule(u"QLabel[kitRole=\"sectionTitle\"]"_s, u"color: %1; %2"_s.arg(css(c.onSurface), font(fs(18), 700)));
    s.rule(u"QLabel[kitRole=\"caption\"]"_s, u"color: %1; %2"_s.arg(css(c.secondaryText), font(fs(12), 400)));
    s.rule(u"QLabel[kitRole=\"body\"]"_s, u"color: %1; %2"_s.arg(css(c.onSurface), font(fs(14), 400)));

    // UnifiedTextField.
    s.rule(u"QLabel[kitRole=\"fieldLabel\"]"_s, u"color: %1; %2"_s.arg(css(c.onSurface), font(fs(14), 600)));
    // The attribute makes this outweigh the general input rule, and being later it also wins over
    // the general focus rule, so the kit field needs the focus rule that follows.
    s.rule(u"QLineEdit[kitField=\"unified\"], QPlainTextEdit[kitField=\"unified\"]"_s,
           u"background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 8px 16px; %4"_s
               .arg(css(c.surface), css(c.onSurface), css(c.hint), font(fs(16), 400)));
    // The border grows by 1 px and the padding shrinks by 1 px, so the text stays in place: 1 + 16
    // = 2 + 15 across and 1 + 8 = 2 + 7 down.
    s.rule(u"QLineEdit[kitField=\"unified\"]:focus, QPlainTextEdit[kitField=\"unified\"]:focus"_s,
           u"border: 2px solid %1; padding: 7px 15px;"_s.arg(css(c.primary)));
    s.rule(u"QLineEdit[kitField=\"unified\"][hasError=\"true\"], QPlainTextEdit[kitField=\"unified\"][hasError=\"true\"]"_s,
           u"border: 1px solid %1;"_s.arg(css(c.error)));
    // The focus rule and the error rule weigh the same. Without this heavier one, a focused field
    // in error would take the 1 px border from the error rule but the smaller padding from the
    // focus rule, and its text would shift.
    s.rule(u"QLineEdit[kitField=\"unified\"][hasError=\"true\"]:focus,"
           " QPlainTextEdit[kitField=\"unified\"][hasError=\"true\"]:focus"_s,
           u"border: 2px solid %1; padding: 7px 15px;"_s.arg(css(c.error)));
    s.rule(u"QLabel[kitRole=\"fieldHelper\"]"_s, u"color: %1; %2"_s.arg(css(c.secondaryText), font(fs(12), 400)));
    s.rule(u"QLabel[kitRole=\"fieldError\"]"_s, u"color: %1; %2"_s.arg(css(c.error), font(fs(12), 400)));
    s.rule(u"QLabel[kitRole=\"fieldSuffix\"]"_s, u"color: %1; background: transparent; %2"_s.arg(
                                                     css(c.secondaryText), font(fs(14), 600)));

    // ValidatedTextField.
    const QColor validatedBorder = pick(t, 0xFFE0E0E0u, c.outline);
    s.rule(u"QLabel[kitRole=\"validatedLabel\"]"_s,
           u"color: %1; %2"_s.arg(css(pick(t, 0xFF616161u, c.secondaryText)), font(fs(14), 600)));
    // One padding value serves all four sides: a spacing of 16 gives 12 px.
    s.rule(u"QLineEdit[kitField=\"validated\"]"_s,
           u"background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: %4; %5"_s
               .arg(css(c.surface), css(c.onSurface), css(validatedBorder), px(sp(16) - 4), font(fs(16), 500)));
    // The thicker border is paid for with padding again: for a spacing of 16, 2 + 11 equals the
    // unfocused 1 + 12.
    s.rule(u"QLineEdit[kitField=\"validated\"]:focus"_s,
           u"border: 2px solid %1; padding: %2;"_s.arg(css(QColor(0xFF2196F3u)), px(sp(16) - 5)));
    // Weighs the same as the focus rule and comes after it, so a field in error keeps the alert
    // border while focused. Both use the same border width and padding, so nothing moves between
    // the two states.
    s.rule(u"QLineEdit[kitField=\"validated\"][hasError=\"true\"]"_s,
           u"border: 2px solid %1; padding: %2;"_s.arg(css(c.alert), px(sp(16) - 5)));
    s.rule(u"QLabel[kitRole=\"validatedError\"]"_s, u"color: %1; %2"_s.arg(css(c.alert), font(fs(12), 500)));

    // Empty states.
    s.rule(u"QLabel[kitRole=\"emptyEmoji\"]"_s, u"font-size: 60px; background: transparent;"_s);
    // Only the size changes here; the compact form takes its other declarations from the rule
    // above, as do the compact title and message.
    s.rule(u"QLabel[kitRole=\"emptyEmoji\"][compact=\"true\"]"_s, u"font-size: 40px;"_s);
    s.rule(u"QLabel[kitRole=\"emptyTitle\"]"_s, u"color: %1; %2"_s.arg(css(c.heading), font(18, 700)));
    s.rule(u"QLabel[kitRole=\"emptyTitle\"][compact=\"true\"]"_s, u"font-size: 15px;"_s);
    // The hint grey reads at 2.5:1 on the page; an explanation a person must read takes a deeper grey.
    s.rule(u"QLabel[kitRole=\"emptyMessage\"]"_s,
           u"color: %1; %2"_s.arg(css(pick(t, 0xFF616161u, c.secondaryText)), font(14, 400)));
    s.rule(u"QLabel[kitRole=\"emptyMessage\"][compact=\"true\"]"_s, u"font-size: 12px;"_s);
    // The zero minimums cancel those inherited from the plain QPushButton rule, so text and
    // padding alone decide the size. The danger, textGrey and filledBlue variants do the same.
    s.rule(u"QPushButton[kitVariant=\"emptyAction\"]"_s,
           u"background: %1; color: #FFFFFF; border: none; border-radius: 12px; padding: 12px 24px;"
           " min-height: 0; min-width: 0; %2"_s.arg(css(c.primaryFilled), font(15, 700)));
    s.rule(u"QPushButton[kitVariant=\"emptyAction\"]:hover"_s, u"background: %1;"_s.arg(css(primaryHover)));

    // Error view.
    s.rule(u"QLabel[kitRole=\"errorMessage\"]"_s, u"color: %1; %2"_s.arg(css(c.alert), font(fs(18), 600)));

    // Control panel header.
    s.rule(u"QLabel[kitRole=\"panelTitle\"]"_s, u"color: #FFFFFF; background: transparent; %1"_s.arg(font(18, 700)));
    // An alpha of 204 out of 255 is white at 80%, which sets the subtitle back from the fully
    // white title.
    s.rule(u"QLabel[kitRole=\"panelSubtitle\"]"_s,
           u"color: rgba(255, 255, 255, 204); background: transparent; %1"_s.arg(font(12, 400)));
    s.rule(u"QToolButton[kitRole=\"panelAction\"]"_s,
           u"background: transparent; color: #FFFFFF; border: none; border-radius: 18px; padding: 6px;"_s);
    s.rule(u"QToolButton[kitRole=\"panelAction\"]:hover"_s, u"background: rgba(255, 255, 255, 40);"_s);

    // Search box.
    s.rule(u"QFrame[kitRole=\"searchBox\"]"_s, u"background: %1; border: 1px solid %2; border-radius: 12px;"_s.arg(
                                                    css(pick(t, 0xFFFAFAFAu, c.surface)), css(validatedBorder)));
    // The surrounding searchBox frame draws the border and background. This selector weighs as
    // much as QLineEdit:focus and comes later, so the edit stays borderless while it has the focus
    // too.
    s.rule(u"QLineEdit[kitField=\"search\"]"_s,
           u"background: transparent; border: none; padding: 14px 0px; color: %1; %2"_s.arg(css(c.onSurface),
                                                                                              font(fs(15), 400)));
    s.rule(u"QToolButton[kitRole=\"searchClear\"]"_s,
           u"background: transparent; border: none; border-radius: 14px; padding: 4px;"_s);
    s.rule(u"QToolButton[kitRole=\"searchClear\"]:hover"_s, u"background: %1;"_s.arg(css(withOpacity(c.hint, 0.2))));

    // The dialog frame paints its own card from the palette; the theme gives its corner radius.
    s.rule(u"norvale--KitDialog"_s, u"qproperty-cornerRadius: %1;"_s.arg(std::lround(m.dialogRadius)));
    // Selected by object name, which outweighs any number of attributes or states on the same kind
    // of button.
    s.rule(u"QToolButton#kitDialogClose"_s, u"background: transparent; border: none; border-radius: 16px; padding: 6px;"_s);
    s.rule(u"QToolButton#kitDialogClose:hover"_s, u"background: %1;"_s.arg(css(withOpacity(c.hint, 0.15))));
    s.rule(u"QFrame[kitRole=\"sheetHandle\"]"_s, u"background: %1; border-radius: 2px;"_s.arg(css(c.outline)));
    s.rule(u"QLabel[kitRole=\"dialogTitle\"]"_s, u"color: %1; background: transparent; %2"_s.arg(css(c.onSurface), font(17, 800)));
    s.rule(u"QLabel[kitRole=\"dialogBody\"]"_s, u"color: %1; background: transparent; %2"_s.arg(css(c.bodyText), font(15, 400)));
    s.rule(u"QPushButton[kitVariant=\"danger\"]"_s,
           u"background: %1; color: #FFFFFF; border: none; border-radius: 10px; padding: 10px 20px; min-height: 0;"
           " min-width: 0; %2"_s.arg(css(c.danger), font(14, 700)));
    // The variant's own rule would otherwise win over the general hover rule, so the darker red
    // has to be given here.
    s.rule(u"QPushButton[kitVariant=\"danger\"]:hover"_s, u"background: %1;"_s.arg(css(c.danger.darker(112))));
    s.rule(u"QPushButton[kitVariant=\"textGrey\"]"_s,
           u"background: transparent; color: %1; border: none; border-radius: 10px; padding: 10px 16px; min-height: 0;"
           " min-width: 0; %2"_s.arg(css(c.secondaryText), font(14, 400)));
    s.rule(u"QPushButton[kitVariant=\"textGrey\"]:hover"_s, u"background: %1;"_s.arg(css(withOpacity(c.hint, 0.15))));

    // Segmented control.
    s.rule(u"QToolButton[kitRole=\"segment\"]"_s,
           u"background: %1; color: %2; border: 1px solid %3; border-radius: 0; padding: 8px 14px; %4"_s.arg(
               css(c.surface), css(c.onSurface), css(c.outline), font(fs(14), 500)));
    // Segments have square corners by default so that neighbours meet flush; only the outer
    // corners of the row's first and last segment are rounded.
    s.rule(u"QToolButton[kitRole=\"segment\"][segmentEdge=\"left\"]"_s,
           u"border-top-left-radius: 10px; border-bottom-left-radius: 10px;"_s);
    s.rule(u"QToolButton[kitRole=\"segment\"][segmentEdge=\"right\"]"_s,
           u"border-top-right-radius: 10px; border-bottom-right-radius: 10px;"_s);
    // For a segment that is both ends at once, such as a single one, where all four corners are
    // outer ones.
    s.rule(u"QToolButton[kitRole=\"segment\"][segmentEdge=\"both\"]"_s, u"border-radius: 10px;"_s);
    s.rule(u"QToolButton[kitRole=\"segment\"]:checked"_s,
           u"background: %1; color: %2; font-weight: 700;"_s.arg(css(withOpacity(c.primary, 0.15)), css(primaryText)));
    // Leaves out the checked segment: with two states this selector would outweigh the checked
    // rule and replace the blue tint with grey under the pointer.
    s.rule(u"QToolButton[kitRole=\"segment\"]:hover:!checked"_s, u"background: %1;"_s.arg(css(withOpacity(c.hint, 0.12))));

    // Toast.
    s.rule(u"QFrame[kitRole=\"toast\"]"_s, u"background: %1; border-radius: 12px;"_s.arg(
                                                css(dark ? QColor(0xFF2A3646u) : QColor(0xFF323232u))));
    // Each kind changes only the background and keeps the radius of the base toast rule; a toast
    // with none of these kinds keeps the neutral dark one. The colours are the same in both modes
    // because the toast text is always white.
    s.rule(u"QFrame[kitRole=\"toast\"][toastKind=\"success\"]"_s, u"background: %1;"_s.arg(css(QColor(0xFF2E7D32u))));
    s.rule(u"QFrame[kitRole=\"toast\"][toastKind=\"error\"]"_s, u"background: %1;"_s.arg(css(QColor(0xFFC62828u))));
    s.rule(u"QFrame[kitRole=\"toast\"][toastKind=\"warning\"]"_s, u"background: %1;"_s.arg(css(QColor(0xFFBF360Cu))));
    s.rule(u"QFrame[kitRole=\"toast\"][toastKind=\"accent\"]"_s, u"background: %1;"_s.arg(css(QColor(0xFF7B1FA2u))));
    s.rule(u"QLabel[kitRole=\"toastText\"]"_s, u"color: #FFFFFF; background: transparent; %1"_s.arg(font(14, 500)));

    // Unauthorised page.
    s.rule(u"QWidget[kitRole=\"unauthorizedPage\"]"_s, u"background: %1;"_s.arg(css(c.surface)));
    s.rule(u"QLabel[kitRole=\"unauthorizedTitle\"]"_s, u"color: %1; %2"_s.arg(css(c.onSurface), font(20, 700)));
    s.rule(u"QLabel[kitRole=\"unauthorizedBody\"]"_s, u"color: %1; %2"_s.arg(css(c.secondaryText), font(14, 400)));
    s.rule(u"QPushButton[kitVariant=\"filledBlue\"]"_s,
           u"background: %1; color: #FFFFFF; border: none; border-radius: 20px; padding: 10px 24px;"
           " min-height: 0; min-width: 0; %2"_s.arg(css(c.primaryFilled), font(14, 600)));

    // Feature gate expander.
    s.rule(u"QFrame[kitRole=\"gateBox\"]"_s,
           u"background: transparent; border: 1px solid %1; border-radius: 8px;"_s.arg(css(withOpacity(QColor(0xFF9E9E9Eu), 0.3))));
    s.rule(u"QToolButton[kitRole=\"gateHeader\"]"_s,
           u"background: transparent; border: none; color: %1; padding: 10px 12px; text-align: right; %2"_s.arg(
               css(pick(t, 0xFF616161u, c.secondaryText)), font(14, 600)));
    // Scaled with the screen type, unlike the gate's header above, which stays at 14 px.
    s.rule(u"QLabel[kitRole=\"gateNotice\"]"_s, u"color: %1; %2"_s.arg(css(c.secondaryText), font(fs(13), 400)));

    return s.text();
}

} // namespace norvale
