/*
 * Fills the shared frame with an icon, two paragraphs and a row of buttons, and records which
 * button closed it. Each button's role decides whether its click accepts or rejects. While busy,
 * the reject() override blocks closing by Escape or the frame's close button, so the owner ends
 * the notice through finish(), which does not pass through reject().
 */
#include "shared/widgets/kit_message_dialog.h"

#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

KitMessageDialog::KitMessageDialog(const QString &title, const QString &text, QWidget *parent)
    : KitDialog(title, parent), m_icon(new QLabel(this)), m_text(new QLabel(text, this)),
      m_informative(new QLabel(this)), m_actions(new QHBoxLayout)
{
    setObjectName(u"kitMessageDialog"_s);
    setMinimumWidth(340);
    setMaximumWidth(520);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 14);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_icon->setObjectName(u"kitMessageIcon"_s);
    m_icon->hide();
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_text->setObjectName(u"kitMessageText"_s);
    // Plain text keeps markup in the message from being interpreted; it is shown literally.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setProperty("kitRole", u"dialogBody"_s);
    // A text that only repeats the title is said once, by the frame's title row.
    m_text->setVisible(text.trimmed() != title.trimmed());
    texts->addWidget(m_text);
    m_informative->setObjectName(u"kitMessageInformative"_s);
    m_informative->setTextFormat(Qt::PlainText);
    m_informative->setWordWrap(true);
    m_informative->hide();
    texts->addWidget(m_informative);
    row->addLayout(texts, 1);
    column->addLayout(row);

    m_actions->setContentsMargins(0, 10, 0, 0);
    m_actions->setSpacing(8);
    // This stretch has to remain the last item: addButton() inserts at count() - 1, so the first
    // button goes to index 0 and the second to index 1, both ahead of it.
    m_actions->addStretch();
    column->addLayout(m_actions);
}

QString KitMessageDialog::text() const
{
    return m_text->text();
}

void KitMessageDialog::setInformativeText(const QString &text)
{
    m_informative->setText(text);
    m_informative->setVisible(!text.isEmpty());
}

QString KitMessageDialog::informativeText() const
{
    return m_informative->text();
}

void KitMessageDialog::setIconPixmap(const QPixmap &pixmap)
{
    m_icon->setPixmap(pixmap);
    m_icon->setVisible(!pixmap.isNull());
}

QPushButton *KitMessageDialog::addButton(const QString &text, Role role)
{
    auto *button = new QPushButton(text, this);
    button->setCursor(Qt::PointingHandCursor);
    // Enter presses no button by accident (a scanner's burst ends in Enter) until one is named.
    button->setAutoDefault(false);
    if (role == Role::reject)
        button->setProperty("kitVariant", u"textGrey"_s);
    // Buttons run from the start of the row in the order they are added, after the stretch.
    m_actions->insertWidget(m_actions->count() - 1, button);
    // The two lists run in parallel and must grow together, because buttonRole() uses the index
    // from one to read the other.
    m_buttons.append(button);
    m_roles.append(role);
    connect(button, &QPushButton::clicked, this, [this, button, role] {
        // Stored before the dialog closes, so that code run by the finished signal can already
        // read clickedButton().
        m_clicked = button;
        if (role == Role::accept)
            accept();
        else
            KitDialog::reject();
    });
    return button;
}

KitMessageDialog::Role KitMessageDialog::buttonRole(const QAbstractButton *button) const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons.at(i) == button)
            return m_roles.at(i);
    // A button that was not added here, or null, counts as rejecting.
    return Role::reject;
}

void KitMessageDialog::setDefaultButton(QPushButton *button)
{
    // Passing null clears the default from every added button and leaves the focus where it is.
    for (QPushButton *b : std::as_const(m_buttons))
        b->setDefault(b == button);
    if (button)
        button->setFocus();
}

void KitMessageDialog::setBusy(bool busy)
{
    m_busy = busy;
    setClosable(!busy);
    if (busy && !m_spinner) {
        m_spinner = new LoadingSpinner(this);
        m_spinner->setObjectName(u"kitMessageSpinner"_s);
        m_spinner->setDiameter(22);
        // The casts are unchecked and rely on the constructor's layout: a vertical column whose
        // first item is the row with icon and texts. Keep that order when changing it. The spinner
        // is created once and then only shown or hidden.
        auto *row = static_cast<QHBoxLayout *>(static_cast<QVBoxLayout *>(layout())->itemAt(0)->layout());
        row->insertWidget(0, m_spinner, 0, Qt::AlignVCenter);
    }
    if (m_spinner)
        m_spinner->setVisible(busy);
}

void KitMessageDialog::reject()
{
    // A wait notice stays until its work ends.
    if (m_busy)
        return;
    KitDialog::reject();
}

} // namespace norvale
