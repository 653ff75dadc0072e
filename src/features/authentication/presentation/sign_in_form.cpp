/*
 * Builds the parts the sign-in screens share and turns a stored failure into text to show.
 * pageColumn prepares the page and hands back a content widget and its column, which a screen
 * fills with the header card, labelled fields and text buttons. A LabelledField keeps its
 * validation state in its error label alone, with no separate flag. failureText unwraps the
 * exception and passes its text through reduceExceptionText.
 */
#include "features/authentication/presentation/sign_in_form.h"

#include "core/base/app_error.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/pos_theme.h"
#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::sign_in_form {

// `content` is purely an output: its old value is overwritten. Call this once for each screen,
// since a widget can have only one layout. The returned column belongs to the content widget's
// layout, so the caller does not delete it.
QVBoxLayout *pageColumn(QWidget *screen, const QString &title, const QString &barName, QWidget *&content)
{
    POSTheme::applyTo(screen, POSTheme::lightTheme());
    screen->setAutoFillBackground(true);
    // Taken after the theme is applied, so only the Window colour differs from the palette the
    // screen then has. That colour fills the page because autoFillBackground is on.
    QPalette page = screen->palette();
    page.setColor(QPalette::Window, QColor(0xFFF5F5F5u));
    screen->setPalette(page);

    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QLabel(title, screen);
    bar->setObjectName(barName);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFont(AppFonts::uiFont(18, QFont::Bold));
    bar->setMinimumHeight(56);
    bar->setStyleSheet(u"background: white; border-bottom: 1px solid #E0E0E0;"_s);
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *centre = new QHBoxLayout(content);
    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    column->setContentsMargins(16, 24, 16, 24);
    // The equal stretches on both sides take up the spare width, so the column stays centred at
    // its own width instead of growing with the window.
    centre->addStretch();
    centre->addLayout(column, 0);
    centre->addStretch();
    return column;
}

QWidget *headerCard(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"signInHeaderCard"_s);
    // The selectors use the object name set above, so the two must change together. Without the
    // name, the gradient would also reach the labels inside the card.
    card->setStyleSheet(u"#signInHeaderCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                        u" stop:0 #1976D2, stop:1 #1565C0); border-radius: 16px; }"
                        u"#signInHeaderCard QLabel { color: white; background: transparent; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new IconLabel(u"store"_s, 32, Qt::white, card));
    auto *heading = new QLabel(title, card);
    heading->setObjectName(u"signInHeaderTitle"_s);
    heading->setFont(AppFonts::uiFont(18, QFont::Bold));
    heading->setWordWrap(true);
    row->addWidget(heading, 1);
    column->addLayout(row);
    auto *under = new QLabel(subtitle, card);
    under->setObjectName(u"signInHeaderSubtitle"_s);
    under->setFont(AppFonts::uiFont(14));
    column->addWidget(under);
    return card;
}

QPushButton *textButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { color: #1976D2; background: transparent; border: none; padding: 6px; }"
                          u"QPushButton:disabled { color: #9E9E9E; }"_s);
    return button;
}

LabelledField::LabelledField(const QString &label, QLineEdit *edit, QWidget *parent)
    : QWidget(parent), m_edit(edit), m_error(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new QLabel(label, this);
    caption->setFont(AppFonts::uiFont(14, QFont::DemiBold));
    column->addWidget(caption);
    // The field takes the edit over: whatever parent it was made with, it is now deleted together
    // with this widget. It must not be null.
    edit->setParent(this);
    edit->setMinimumHeight(44);
    column->addWidget(edit);
    // The name is read once, here, so the caller has to name the edit first: "registrationEmail"
    // gives "registrationEmailError".
    m_error->setObjectName(edit->objectName() + u"Error"_s);
    m_error->setStyleSheet(u"color: #D32F2F;"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
}

void LabelledField::setError(const std::optional<QString> &message)
{
    m_error->setText(message.value_or(QString()));
    // Visibility marks the error, not the text, so an empty message still counts as one; only
    // nullopt clears it.
    m_error->setVisible(message.has_value());
}

std::optional<QString> LabelledField::error() const
{
    // isHidden() reports the label's own explicit state. isVisible() would also be false while the
    // screen itself is not shown, and a real error would then be missed.
    return m_error->isHidden() ? std::nullopt : std::optional<QString>(m_error->text());
}

QString reduceExceptionText(const QString &text)
{
    const QString prefix = u"Exception("_s;
    // The prefix has 10 characters: "Exception(no)" has 13, so 13 - 10 - 1 = 2 are kept from
    // position 10, giving "no". "Exception()" gives an empty text, and a text that lacks either
    // end is returned unchanged.
    if (text.startsWith(prefix) && text.endsWith(u')') && text.size() > prefix.size())
        return text.mid(prefix.size(), text.size() - prefix.size() - 1);
    return text;
}

QString failureText(const std::exception_ptr &failure)
{
    // std::rethrow_exception must not be given a null pointer, so no failure means no text.
    if (!failure)
        return {};
    try {
        // The AppError handler comes first so that its own message() is used rather than what().
        // An exception of neither kind falls through to the empty text at the end, which callers
        // must expect.
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        return reduceExceptionText(error.message());
    } catch (const std::exception &error) {
        return reduceExceptionText(QString::fromUtf8(error.what()));
    } catch (...) {
    }
    return {};
}

} // namespace norvale::sign_in_form
