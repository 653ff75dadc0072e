#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

class QWidget;

namespace norvale::test {

// One thing a person would trip over on a screen.
struct ScreenFault {
    // frame: a dialog outside the kit's dialog frame, untitled, off its place or square-cornered.
    enum class Kind { latin, clipped, contrast, frame };
    QString screen;
    Kind kind = Kind::latin;
    // The widget's class and object name, and the text it shows.
    QString widget;
    QString text;
    QString detail;

    QString describe() const;
};

QString kindName(ScreenFault::Kind kind);

// Walks every visible widget of a shown window and reports what a reader of this Arabic
// interface would stumble on: a text with a Latin word that is not one of the allowed tokens (the
// shop's own data, "QR", "PDF", "USD"; the hint of a field made for Latin input, such as a shop's
// link name or an e-mail address, which shows a sample of such data), a label or button whose text is wider or taller than the
// room its widget gives it (cut or ended in an ellipsis), and body text whose contrast with the
// background it is drawn on is under the given ratio (WCAG AA: 4.5). The background is read from
// the window's own pixels under the widget, so a transparent label on a blue card is measured
// against the blue.
class ScreenWalker {
public:
    struct Options {
        QSet<QString> allowedTokens{QStringLiteral("QR"), QStringLiteral("PDF"), QStringLiteral("USD")};
        double minimumContrast = 4.5;
    };

    ScreenWalker();
    explicit ScreenWalker(Options options);

    QList<ScreenFault> walk(QWidget *window, const QString &screen) const;

    // The WCAG contrast ratio of two opaque colours, 1 to 21.
    static double contrast(const QColor &a, const QColor &b);
    // The Latin words of a text that are not allowed, in order.
    QStringList latinWords(const QString &text) const;

    // A picture of each walked screen, and one sheet of all of them side by side.
    static void saveContactSheet(const QList<QPair<QString, QImage>> &shots, const QString &path);

private:
    void checkText(QWidget *w, const QString &text, const QString &screen, QList<ScreenFault> &out) const;
    void checkContrast(QWidget *w, const QString &text, const QImage &shot, QWidget *window, const QString &screen,
                       QList<ScreenFault> &out) const;

    Options m_options;
};

} // namespace norvale::test
