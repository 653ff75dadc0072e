/*
 * Builds a right-to-left page whose accept button can be pressed only while the box is ticked and
 * no acceptance is being written. Two flags carry that state: the check box sets m_agreed,
 * setSaving() sets m_saving, and both then go through updateAcceptButton(), which derives the
 * button's look from the pair. An accepted click starts press(), a coroutine that may outlive the
 * page and turns the saving state on before the callback and off after it. The document cards and
 * the links in the sentence all end in openLink().
 */
#include "core/gates/acceptance_screen.h"

#include "core/base/async.h"
#include "core/gates/back_keys.h"
#include "core/gates/gate_button.h"
#include "core/gates/legal_document_card.h"
#include "core/gates/legal_summaries.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/icon_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QColor kIndigo(0x3F, 0x51, 0xB5);
constexpr int kIconSize = 72;
} // namespace

AcceptanceScreen::AcceptanceScreen(AcceptCallback onAccept, OpenLegalPage openLegalPage,
                                   std::function<void()> onSignOut, const QString &supportEmail, QWidget *parent)
    : QWidget(parent), m_onAccept(std::move(onAccept)), m_openLegalPage(std::move(openLegalPage)),
      m_supportEmail(supportEmail)
{
    const QColor primary = ColorScheme::light().primary;
    setObjectName(u"acceptanceScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A QWidget subclass does not paint its style sheet background without this attribute. The
    // rule below selects by object name, so the white is not inherited by the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#acceptanceScreen { background: white; }"_s);
    // Lets the page itself take keyboard focus, so that key presses reach keyPressEvent() even
    // when no child has it.
    setFocusPolicy(Qt::StrongFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);

    column->addWidget(new IconLabel(u"policy"_s, kIconSize, kIndigo, this), 0, Qt::AlignHCenter);

    auto *title = new QLabel(kTitle, this);
    title->setObjectName(u"acceptanceTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(u"font-size: 22px; font-weight: bold; color: #212121;"_s);
    column->addWidget(title);

    auto *line = new QLabel(kLine, this);
    line->setObjectName(u"acceptanceLine"_s);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setStyleSheet(u"font-size: 14px; color: #616161;"_s);
    column->addWidget(line);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"acceptanceDocuments"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *documents = new QWidget(scroll);
    documents->setObjectName(u"acceptanceDocumentsContent"_s);
    documents->setStyleSheet(u"#acceptanceDocumentsContent { background: white; }"_s);
    auto *documentsColumn = new QVBoxLayout(documents);
    documentsColumn->setContentsMargins(0, 4, 0, 4);
    documentsColumn->setSpacing(12);
    // _buildLink() makes the cards with the page as parent; adding them to this layout moves them
    // under `documents`, so they scroll with it.
    documentsColumn->addWidget(_buildLink(kPrivacyTitle, [this] { openLink(kPrivacyLink); }));
    documentsColumn->addWidget(_buildLink(kTermsTitle, [this] { openLink(kTermsLink); }));
    documentsColumn->addStretch();
    scroll->setWidget(documents);
    // The stretch of 1 gives the scroll area all spare height: long summaries scroll inside it and
    // the check box and buttons below stay in view.
    column->addWidget(scroll, 1);

    auto *agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(8);
    m_agree = new QCheckBox(this);
    m_agree->setObjectName(u"acceptanceAgree"_s);
    m_agree->setCursor(Qt::PointingHandCursor);
    agreeRow->addWidget(m_agree, 0, Qt::AlignTop);
    // The sentence is a label of its own because a check box shows plain text only and could not
    // carry links. A click on it therefore does not toggle the box.
    m_sentence = new QLabel(sentenceHtml(), this);
    m_sentence->setObjectName(u"acceptanceSentence"_s);
    m_sentence->setTextFormat(Qt::RichText);
    m_sentence->setWordWrap(true);
    m_sentence->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_sentence->setStyleSheet(u"font-size: 13px; color: #212121;"_s);
    agreeRow->addWidget(m_sentence, 1);
    column->addLayout(agreeRow);

    m_accept = new GateButton(u"check"_s, kAcceptLabel, primary, this);
    m_accept->setObjectName(u"acceptanceAccept"_s);
    column->addWidget(m_accept);

    m_signOut = new QPushButton(MaterialIcons::icon(u"logout"_s, QColor(0x61, 0x61, 0x61), 18), kSignOutLabel, this);
    m_signOut->setObjectName(u"acceptanceSignOut"_s);
    m_signOut->setFlat(true);
    m_signOut->setCursor(Qt::PointingHandCursor);
    m_signOut->setStyleSheet(u"QPushButton { background: transparent; border: none; color: #616161;"
                             " font-size: 14px; padding: 6px 12px; }"_s);
    column->addWidget(m_signOut, 0, Qt::AlignHCenter);

    connect(m_agree, &QCheckBox::toggled, this, [this](bool checked) {
        m_agreed = checked;
        updateAcceptButton();
    });
    // The label does not open links by itself; it hands over the bare href, "privacy" or "terms",
    // which openLink() understands.
    connect(m_sentence, &QLabel::linkActivated, this, &AcceptanceScreen::openLink);
    connect(m_accept, &QPushButton::clicked, this, [this] {
        // A second press while the first is still being written does nothing.
        if (!m_agreed || m_saving)
            return;
        // The callback is copied and the page passed as a QPointer, so the coroutine uses nothing
        // owned by the page once it is suspended.
        startDetached(press(QPointer<AcceptanceScreen>(this), m_onAccept), u"legal acceptance"_s);
    });
    connect(m_signOut, &QPushButton::clicked, this, [onSignOut = std::move(onSignOut)] {
        if (onSignOut)
            onSignOut();
    });
    // Neither flag is set yet, so the button starts disabled with its normal label.
    updateAcceptButton();
}

QString AcceptanceScreen::acceptLabel() const
{
    return m_accept->label();
}

// The arg() call with several values fills all places in one pass: %1 becomes the href, %2 the
// colour name and %3 the title. The hrefs must stay the constants openLink() compares with, or a
// click does nothing.
QString AcceptanceScreen::sentenceHtml()
{
    const QString link = u"<a href=\"%1\" style=\"color: %2; text-decoration: underline;\">%3</a>"_s;
    const QString primary = ColorScheme::light().primary.name();
    return u"<div style=\"line-height: 20px;\">"_s + u"أوافق على "_s + link.arg(kPrivacyLink, primary, kPrivacyTitle)
         + u" و"_s + link.arg(kTermsLink, primary, kTermsTitle) + u"."_s + u"</div>"_s;
}

// The title also picks the summary text. m_supportEmail must be set before this runs, which the
// constructor's initializer list ensures. `onOpen` is called without a test, so it must not be
// empty.
LegalDocumentCard *AcceptanceScreen::_buildLink(const QString &title, std::function<void()> onOpen)
{
    auto *card = new LegalDocumentCard(title, LegalSummaries::forTitle(title, m_supportEmail), this);
    connect(card, &LegalDocumentCard::openRequested, this, [onOpen = std::move(onOpen)] { onOpen(); });
    m_cards.append(card);
    return card;
}

void AcceptanceScreen::openLink(const QString &link)
{
    // Without this test an unknown link would open the terms, since the call below only tells
    // privacy (true) from everything else (false).
    if (link != kPrivacyLink && link != kTermsLink)
        return;
    if (m_openLegalPage)
        m_openLegalPage(link == kPrivacyLink);
}

// A QCoro task runs at once up to its first suspension, so the page still exists on the first line
// and m_saving is already true when the click handler returns. Static, with parameters by value,
// because the page may be destroyed during the wait.
QCoro::Task<void> AcceptanceScreen::press(QPointer<AcceptanceScreen> screen, AcceptCallback onAccept)
{
    screen->setSaving(true);
    std::exception_ptr failure;
    try {
        if (onAccept)
            co_await onAccept();
    } catch (...) {
        // Kept rather than passed on at once, so that the button is released after a failure too;
        // the error then leaves through the task.
        failure = std::current_exception();
    }
    // The gate may have taken the screen away meanwhile (the acceptance went through).
    if (screen)
        screen->setSaving(false);
    if (failure)
        std::rethrow_exception(failure);
}

void AcceptanceScreen::setSaving(bool saving)
{
    m_saving = saving;
    updateAcceptButton();
}

void AcceptanceScreen::updateAcceptButton()
{
    // Example: ticked and saving gives a disabled, busy button with the saving label. After a
    // failed save m_agreed is still true, so the button is enabled again for another try.
    m_accept->setEnabled(m_agreed && !m_saving);
    m_accept->setBusy(m_saving);
    m_accept->setLabel(m_saving ? kSavingLabel : kAcceptLabel);
}

void AcceptanceScreen::keyPressEvent(QKeyEvent *event)
{
    if (!swallowBackKey(event))
        QWidget::keyPressEvent(event);
}

} // namespace norvale
