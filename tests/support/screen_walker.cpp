/*
 * Turns a shown window into a list of faults: Latin words, cut-off text and weak contrast. walk()
 * grabs one picture of the window, then visits its visible child widgets and picks by widget class
 * how to read each one's text. checkText() judges the words alone, while checkContrast() measures
 * colours in that picture, so picture and widget geometry must belong to the same moment. Both
 * append to the one list walk() returns. Only labels and buttons are measured for room and
 * contrast; the other kinds get just the word check. saveContactSheet() stands apart and tiles
 * pictures it is given.
 */
#include "support/screen_walker.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::test {

namespace {

// A button's or label's text as drawn: no mnemonic ampersands, rich text as its plain reading.
QString shownText(const QString &text, bool rich)
{
    if (rich) {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    return text;
}

// Doubled ampersands are parked as a control character while the single ones, which only mark a
// shortcut, are removed; then they come back as one. "A && &B" is read as "A & B". Removing first
// would lose the ampersand that is really drawn.
QString buttonText(const QAbstractButton *b)
{
    QString t = b->text();
    t.replace(u"&&"_s, u"\x01"_s).remove(u'&').replace(u'\x01', u'&');
    return t;
}

// Lets checkContrast() pass over texts made only of signs, such as "+" or "...", which have no
// letter or digit to read.
bool hasReadableCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

// Undoes the sRGB curve for one 0 to 255 channel, giving linear light from 0 to 1. Near black the
// curve is a straight line: 10 becomes about 0.039, is under the limit and is divided by 12.92,
// giving about 0.003.
double channel(double c)
{
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored: the colour must
// be opaque.
double luminance(const QColor &c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The colour most of the widget's visible pixels have: the ground its text is drawn on.
std::optional<QColor> backgroundUnder(const QImage &shot, const QRect &area)
{
    // Counts each colour in the area. Forcing the alpha byte to FF keeps pixels of the same colour
    // under one key, since a 32-bit RGB image gives that byte no meaning. Reading lines as QRgb
    // needs the 32-bit format walk() converts to.
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    QRgb best = 0;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    // No pixel was counted: the area lies wholly outside the picture, so there is no ground to
    // judge against.
    if (bestCount == 0)
        return std::nullopt;
    return QColor(best);
}

double luminanceOf(QRgb c)
{
    return luminance(QColor(c));
}

// The drawn pixel that stands out most from the ground: the core of the glyphs, whatever style
// rule (a checked state, a hover) chose their colour. Anything else drawn there (an icon, a
// border) can only make the contrast look better, never worse, so a fault reported is real.
QColor inkOver(const QImage &shot, const QRect &area, const QColor &ground)
{
    // The search starts from the ground itself at ratio 1, so an area of one flat colour returns
    // the ground. The ratio puts the lighter colour on top, which finds dark ink on light ground
    // and light ink on dark ground alike.
    const double lg = luminance(ground);
    const QRect r = area.intersected(shot.rect());
    QRgb best = ground.rgb();
    double bestRatio = 1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const double l = luminanceOf(line[x] | 0xFF000000u);
            const double ratio = (std::max(l, lg) + 0.05) / (std::min(l, lg) + 0.05);
            if (ratio > bestRatio) {
                bestRatio = ratio;
                best = line[x] | 0xFF000000u;
            }
        }
    }
    return QColor(best);
}

QString widgetName(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += u'#' + w->objectName();
    return name;
}

// WCAG counts text of 24 px, or 18.66 px in bold, as large: 3:1 is enough for it.
bool isLargeText(const QWidget *w)
{
    // QFontInfo tells the size and weight of the font really used. The widget's own font can't be
    // asked for pixels when its size was set in points: pixelSize() is then -1. Whole pixels make
    // 19 the first size that reaches 18.66.
    const QFontInfo info(w->font());
    return info.pixelSize() >= 24 || (info.bold() && info.pixelSize() >= 19) || (w->font().weight() >= QFont::DemiBold && info.pixelSize() >= 19);
}

// Measured line by line, because a text with line breaks is as wide as its longest line, not as
// all its lines together.
int widestLine(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

bool takesLatinInput(const QLineEdit *line)
{
    return line->inputMethodHints() & (Qt::ImhLatinOnly | Qt::ImhEmailCharactersOnly | Qt::ImhUrlCharactersOnly);
}

} // namespace

QString kindName(ScreenFault::Kind kind)
{
    // There is no default branch, so a compiler that checks switches over enums can point at a
    // kind added without a name here.
    switch (kind) {
    case ScreenFault::Kind::latin:
        return u"latin"_s;
    case ScreenFault::Kind::clipped:
        return u"clipped"_s;
    case ScreenFault::Kind::contrast:
        return u"contrast"_s;
    case ScreenFault::Kind::frame:
        return u"frame"_s;
    }
    return {};
}

QString ScreenFault::describe() const
{
    // All five values go into one arg() call, which fills the places in a single pass. Chained
    // calls would also replace a "%1" that happens to stand in the widget's own text.
    return u"%1: %2 %3 \"%4\" %5"_s.arg(screen, kindName(kind), widget, text, detail);
}

ScreenWalker::ScreenWalker() : ScreenWalker(Options{}) {}

ScreenWalker::ScreenWalker(Options options) : m_options(std::move(options)) {}

// The order of the colours doesn't matter, as the lighter one is always divided by the darker. The
// 0.05 keeps black from dividing by zero and sets the top of the range: white on black is 1.05 /
// 0.05 = 21.
double ScreenWalker::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList ScreenWalker::latinWords(const QString &text) const
{
    // A word starts with a letter or digit and may go on with dots, underscores, plus signs and
    // hyphens, so "a.b-2" is one word, while "QR/PDF" is two and each is looked up by itself.
    static const QRegularExpression word(u"[\\p{L}\\p{N}][\\p{L}\\p{N}._+\\-]*"_s,
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        QString w = it.next().captured();
        // Punctuation that ends a sentence is caught by the pattern too. Cutting it off turns
        // "PDF." into "PDF", which can then be found among the allowed tokens.
        while (!w.isEmpty() && !w.back().isLetterOrNumber())
            w.chop(1);
        bool latin = false;
        // One Latin letter is enough, even in a word that also has Arabic letters or digits. Plain
        // numbers have none and pass.
        for (const QChar c : w) {
            if (c.isLetter() && c.script() == QChar::Script_Latin)
                latin = true;
        }
        // A compact amount ("1234.6K"): the catalogue's figures write thousands and millions so.
        static const QRegularExpression compactAmount(u"^[0-9]+(\\.[0-9]+)?[KM]$"_s);
        // The lookup is exact and case-sensitive: with the default tokens "PDF" passes, but "pdf"
        // and "PDF-2" are reported.
        if (latin && !m_options.allowedTokens.contains(w) && !compactAmount.match(w).hasMatch())
            found.append(w);
    }
    return found;
}

// Gives at most one fault for a text, with all its Latin words in the detail.
void ScreenWalker::checkText(QWidget *w, const QString &text, const QString &screen, QList<ScreenFault> &out) const
{
    const QStringList latin = latinWords(text);
    if (!latin.isEmpty())
        out.append({screen, ScreenFault::Kind::latin, widgetName(w), text, latin.join(u", "_s)});
}

void ScreenWalker::checkContrast(QWidget *w, const QString &text, const QImage &shot, QWidget *window,
                                 const QString &screen, QList<ScreenFault> &out) const
{
    // Disabled widgets are left out: WCAG sets no contrast for inactive controls.
    if (!w->isEnabled() || !hasReadableCharacter(text))
        return;
    const QRegion visible = w->visibleRegion();
    // A label scrolled almost out of its view shows a strip of its background and no line of its
    // text: there is no ink to judge until it is scrolled in.
    if (visible.isEmpty() || visible.boundingRect().height() < w->fontMetrics().height())
        return;
    // The visible part is in the widget's coordinates and the picture in the window's, so its
    // corner is mapped over. Pixels scrolled or clipped away are kept out, as they would belong to
    // something else.
    const QRect area(w->mapTo(window, visible.boundingRect().topLeft()), visible.boundingRect().size());
    const auto ground = backgroundUnder(shot, area);
    if (!ground)
        return;
    // Anti-aliased small glyphs never quite reach their colour: when the darkest (or lightest)
    // pixel is near the colour the style gives the text, that colour is the one to judge.
    QColor ink = inkOver(shot, area, *ground);
    // Near means that the red, green and blue differences add up to less than 48: a style of
    // #202020 drawn as #2A2A2A differs by 30 and is judged as #202020. A translucent style colour
    // is not used, since what is seen then depends on the ground.
    const QColor styled = w->palette().color(QPalette::Active, w->foregroundRole());
    if (styled.alpha() == 255 && std::abs(styled.red() - ink.red()) + std::abs(styled.green() - ink.green()) +
                                         std::abs(styled.blue() - ink.blue()) < 48)
        ink = styled;
    const double ratio = contrast(ink, *ground);
    const double needed = isLargeText(w) ? 3.0 : m_options.minimumContrast;
    // The small allowance keeps rounding from failing a pair that sits exactly on the limit.
    if (ratio + 1e-6 < needed)
        out.append({screen, ScreenFault::Kind::contrast, widgetName(w), text,
                    u"%1 on %2 is %3:1"_s.arg(ink.name(), ground->name(), QString::number(ratio, 'f', 2))});
}

QList<ScreenFault> ScreenWalker::walk(QWidget *window, const QString &screen) const
{
    QList<ScreenFault> out;
    // One picture serves all the widgets. The 32-bit format is required by the pixel loops, which
    // read each line as QRgb.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // findChildren() doesn't return the window itself, so its title is checked here, and only for
    // a top-level window, where a title is shown.
    if (!window->windowTitle().isEmpty() && window->isWindow())
        checkText(window, window->windowTitle(), screen, out);
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // The window() test drops dialogs and popups that are children of this window but windows
        // of their own: they are not in its picture.
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0 || w->window() != window)
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Qt decides between plain and rich for an AutoText label by the same
            // mightBeRichText() test, so the text is read as the label draws it.
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            const QString text = shownText(label->text(), rich).trimmed();
            // An icon-font label spells its glyph's name; a person sees the glyph.
            if (text.isEmpty() || label->font().family().contains(u"Material"_s, Qt::CaseInsensitive))
                continue;
            checkText(w, text, screen, out);
            const QFontMetrics fm = label->fontMetrics();
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                               -label->margin());
            // A wrapping label moves long text to further lines, so a lack of room shows in its
            // height. Two pixels are tolerated: a need of 40 passes at 38 and is reported at 37.
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height() + 2)
                    out.append({screen, ScreenFault::Kind::clipped, widgetName(w), text,
                                u"needs %1 px of height, has %2"_s.arg(needed).arg(label->height())});
            } else {
                int needed = 0;
                if (rich) {
                    QTextDocument doc;
                    doc.setDefaultFont(label->font());
                    // A text document has a margin of its own by default, which would be added to
                    // the width and report labels that fit.
                    doc.setDocumentMargin(0);
                    doc.setHtml(label->text());
                    needed = int(std::ceil(doc.idealWidth()));
                } else {
                    needed = widestLine(fm, text);
                }
                const int lines = int(text.count(u'\n')) + 1;
                // Height is looked at only when the width fits, so a label gives at most one
                // clipped fault. The slack is 1 px across and 3 px down: a 20 px line passes in 17
                // px and fails in 16.
                if (needed > room.width() + 1)
                    out.append({screen, ScreenFault::Kind::clipped, widgetName(w), text,
                                u"needs %1 px, has %2"_s.arg(needed).arg(room.width())});
                else if (fm.height() * lines > room.height() + 3)
                    out.append({screen, ScreenFault::Kind::clipped, widgetName(w), text,
                                u"needs %1 px of height, has %2"_s.arg(fm.height() * lines).arg(room.height())});
            }
            checkContrast(w, text, shot, window, screen, out);
        } else if (auto *push = qobject_cast<QPushButton *>(w)) {
            const QString text = buttonText(push).trimmed();
            if (text.isEmpty())
                continue;
            checkText(w, text, screen, out);
            // The option describes the button to its style, which then says how much room is left
            // inside frame and padding. The flat flag is set by hand because initFrom() fills in
            // only what all widgets share.
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = text;
            option.icon = push->icon();
            option.iconSize = push->iconSize();
            if (push->isFlat())
                option.features |= QStyleOptionButton::Flat;
            const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            const QFontMetrics fm = push->fontMetrics();
            // An icon takes its width plus a 4 px gap from the text's room: 60 px of text beside a
            // 16 px icon needs 80.
            const int needed = widestLine(fm, text) + (push->icon().isNull() ? 0 : push->iconSize().width() + 4);
            if (needed > room.width() + 1)
                out.append({screen, ScreenFault::Kind::clipped, widgetName(w), text,
                            u"needs %1 px, has %2"_s.arg(needed).arg(room.width())});
            else if (fm.height() > room.height() + 3)
                out.append({screen, ScreenFault::Kind::clipped, widgetName(w), text,
                            u"needs %1 px of height, has %2"_s.arg(fm.height()).arg(room.height())});
            // This branch must stay ahead of the QAbstractButton one, which a push button would
            // match as well.
            checkContrast(w, text, shot, window, screen, out);
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            const QString text = buttonText(button).trimmed();
            if (text.isEmpty())
                continue;
            checkText(w, text, screen, out);
            auto *tool = qobject_cast<QToolButton *>(w);
            // Such a button draws its icon and not its text, so size and contrast have nothing to
            // measure; the words were checked above all the same.
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                continue;
            // Check boxes, radio buttons and tool buttons are compared with their size hint, which
            // already counts the indicator or icon beside the text.
            if (button->sizeHint().width() > button->width() + 1)
                out.append({screen, ScreenFault::Kind::clipped, widgetName(w), text,
                            u"needs %1 px, has %2"_s.arg(button->sizeHint().width()).arg(button->width())});
            checkContrast(w, text, shot, window, screen, out);
        } else if (auto *line = qobject_cast<QLineEdit *>(w)) {
            // A field made for Latin input (a shop's link name, an e-mail, a web address) holds
            // the shop's own data, and its hint shows a sample of it: Latin is right there.
            if (line->text().isEmpty() && !line->placeholderText().isEmpty() && !takesLatinInput(line))
                checkText(w, line->placeholderText(), screen, out);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // The text of an editable box is what a user typed. Its inner line edit is a child
            // widget and comes by in this loop itself.
            if (!combo->isEditable())
                checkText(w, combo->currentText(), screen, out);
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            checkText(w, group->title(), screen, out);
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                checkText(w, tabs->tabText(i), screen, out);
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            // The space keeps prefix and suffix two words: "USD" and "QR" are both allowed, but
            // joined as "USDQR" they would be reported.
            checkText(w, spin->prefix() + u' ' + spin->suffix(), screen, out);
        } else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(w)) {
            checkText(w, dspin->prefix() + u' ' + dspin->suffix(), screen, out);
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            QAbstractItemModel *model = view->model();
            if (!model)
                continue;
            for (int c = 0; c < model->columnCount(); ++c)
                checkText(w, model->headerData(c, Qt::Horizontal).toString(), screen, out);
            // Only the first 50 top-level rows are read, which bounds the work on a long list;
            // rows nested under them are not visited.
            const int rows = std::min(model->rowCount(), 50);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < model->columnCount(); ++c)
                    checkText(w, model->index(r, c).data().toString(), screen, out);
            }
        }
    }
    return out;
}

void ScreenWalker::saveContactSheet(const QList<QPair<QString, QImage>> &shots, const QString &path)
{
    if (shots.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    constexpr int kCell = 480;
    constexpr int kCaption = 28;
    const int columns = 4;
    // Rounds up so that a last, partly filled row gets its place: 9 shots in 4 columns give (9 +
    // 3) / 4 = 3 rows.
    const int rows = int((shots.size() + columns - 1) / columns);
    int cellHeight = 0;
    // Every shot is scaled to the cell's width, and the tallest result sets the height of all
    // rows: 960 x 1280 becomes 480 x 640. The null test also avoids a division by a width of zero;
    // such a shot leaves only its caption.
    for (const auto &shot : shots)
        cellHeight = std::max(cellHeight, shot.second.isNull() ? 0 : shot.second.height() * kCell / shot.second.width());
    QImage sheet(columns * kCell, rows * (cellHeight + kCaption), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < shots.size(); ++i) {
        const int x = (i % columns) * kCell;
        const int y = (i / columns) * (cellHeight + kCaption);
        p.setPen(Qt::black);
        p.drawText(QRect(x, y, kCell, kCaption), Qt::AlignCenter, shots[i].first);
        if (!shots[i].second.isNull())
            p.drawImage(QRect(x, y + kCaption, kCell, shots[i].second.height() * kCell / shots[i].second.width()),
                        shots[i].second);
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    sheet.save(path);
}

} // namespace norvale::test
