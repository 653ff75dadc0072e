/*
 * Builds a frameless modal card from top to bottom: title row, version line, framed notes,
 * question and buttons. The later button ends the dialog through reject(), while the download
 * button accepts it and then emits downloadRequested; the download itself is left to the receiver.
 * The dialog deletes itself once closed, so it must be created with new, and code that keeps a
 * pointer to it should hold a QPointer.
 */
#include "core/gates/update_dialog.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/icon_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QColor kBlueAccent(0x44, 0x8A, 0xFF);
constexpr int kWidth = 440;
} // namespace

UpdateDialog::UpdateDialog(const QString &version, const QString &releaseNotes, QWidget *parent) : KitDialog(parent)
{
    setObjectName(u"updateDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    // Frameless and translucent so the card's rounded corners show; no window decoration means
    // no close box either, so only the two buttons (or Escape, as "later") end it.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing by either button or by Escape frees the dialog together with its labels and buttons,
    // so pointers taken from the accessors end with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);

    auto *outer = new QVBoxLayout(this);
    // With no outer margin the window is exactly as large as the card, and only the rounded
    // corners stay see-through.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    card->setObjectName(u"updateDialogCard"_s);
    card->setStyleSheet(u"#updateDialogCard { background: #1E1E2A; border-radius: 20px; }"_s);
    // The fixed width makes long notes wrap and grow the card downwards instead of widening it.
    card->setFixedWidth(kWidth);
    outer->addWidget(card);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new IconLabel(u"system_update"_s, 28, kBlueAccent, card));
    m_title = new QLabel(kTitle, card);
    m_title->setObjectName(u"updateDialogTitle"_s);
    m_title->setStyleSheet(u"color: white; font-size: 20px; font-weight: bold;"_s);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);

    m_version = new QLabel(versionLine(version), card);
    m_version->setObjectName(u"updateDialogVersion"_s);
    // The version is supplied from outside like the notes, so it is shown literally too.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setWordWrap(true);
    m_version->setStyleSheet(u"color: rgba(255, 255, 255, 0.70); font-size: 16px;"_s);
    column->addWidget(m_version);

    auto *notesBox = new QFrame(card);
    notesBox->setObjectName(u"updateDialogNotesBox"_s);
    // Selecting by object name keeps this frame and background from being applied again to the
    // notes label inside the box.
    notesBox->setStyleSheet(u"#updateDialogNotesBox { background: rgba(0, 0, 0, 0.30);"
                            " border: 1px solid rgba(255, 255, 255, 0.20); border-radius: 12px; }"_s);
    auto *notesColumn = new QVBoxLayout(notesBox);
    notesColumn->setContentsMargins(12, 12, 12, 12);
    m_notes = new QLabel(releaseNotes, notesBox);
    m_notes->setObjectName(u"updateDialogNotes"_s);
    // The notes come from the web host: shown as text, never interpreted as markup.
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setWordWrap(true);
    m_notes->setStyleSheet(u"color: white; font-size: 14px; background: transparent; border: none;"_s);
    notesColumn->addWidget(m_notes);
    column->addWidget(notesBox);

    auto *question = new QLabel(kQuestion, card);
    question->setObjectName(u"updateDialogQuestion"_s);
    question->setStyleSheet(u"color: white; font-size: 15px; font-weight: bold;"_s);
    column->addWidget(question);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The stretch comes first, so it takes the free space on the right of this right-to-left row
    // and pushes both buttons to the left.
    actions->addStretch(1);
    m_later = new QPushButton(kLaterLabel, card);
    m_later->setObjectName(u"updateDialogLater"_s);
    m_later->setFlat(true);
    m_later->setCursor(Qt::PointingHandCursor);
    m_later->setStyleSheet(u"QPushButton { background: transparent; color: #9E9E9E; border: none;"
                           " font-size: 14px; padding: 8px 16px; }"_s);
    actions->addWidget(m_later);
    m_download = new QPushButton(MaterialIcons::icon(u"download"_s, Qt::white, 18), kDownloadLabel, card);
    m_download->setObjectName(u"updateDialogDownload"_s);
    m_download->setCursor(Qt::PointingHandCursor);
    // As the default button, this one is pressed when the user hits Enter.
    m_download->setDefault(true);
    // The accent's name() fills %1 as #448aff, so the button and the title icon share one colour
    // constant.
    m_download->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                              " font-size: 14px; font-weight: 600; padding: 8px 18px; }"_s.arg(kBlueAccent.name()));
    actions->addWidget(m_download);
    column->addLayout(actions);

    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    // Accepting first means a receiver can show its own window or hint without this modal dialog
    // in front. Emitting afterwards still works because delete-on-close defers the deletion to the
    // event loop.
    connect(m_download, &QPushButton::clicked, this, [this] {
        accept();
        Q_EMIT downloadRequested();
    });
}

QString UpdateDialog::versionLine(const QString &version)
{
    return u"النسخة %1 تجلب تحسينات هامة لاستقرار حساباتك."_s.arg(version);
}

} // namespace norvale
