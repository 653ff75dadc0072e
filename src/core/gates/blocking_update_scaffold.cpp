/*
 * Builds a centred right-to-left page that shows an update message, the two versions and one
 * button that runs the given callback. The status is read only during construction, so the page
 * does not follow later changes to it. The key and mouse handlers take back navigation for
 * themselves and leave other input to QWidget.
 */
#include "core/gates/blocking_update_scaffold.h"

#include "core/gates/back_keys.h"
#include "core/gates/gate_button.h"
#include "shared/widgets/icon_label.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QColor kBlueGrey(0x60, 0x7D, 0x8B);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kBlue(0x21, 0x96, 0xF3);
constexpr int kIconSize = 96;
} // namespace

BlockingUpdateScaffold::BlockingUpdateScaffold(const ForceUpdateStatus &status, std::function<void()> onUpdate,
                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"blockingUpdateScaffold"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setStyleSheet(u"#blockingUpdateScaffold { background: white; }"_s);
    // Without a focus policy the page could not hold the keyboard focus, and back keys pressed
    // while no child has it would miss keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // This stretch and the one after the button share the spare height equally, which keeps the
    // content in the vertical middle.
    column->addStretch();

    column->addWidget(new IconLabel(u"system_update"_s, kIconSize, kBlueGrey, this), 0, Qt::AlignHCenter);
    column->addSpacing(24);

    m_title = new QLabel(kTitle, this);
    m_title->setObjectName(u"blockingUpdateTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(u"font-size: 22px; font-weight: bold; color: #212121;"_s);
    column->addWidget(m_title);
    column->addSpacing(12);

    m_message = new QLabel(status.message, this);
    m_message->setObjectName(u"blockingUpdateMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // The message comes from the status, and a label left to guess the format would render text
    // that looks like markup; this shows it literally.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setStyleSheet(u"font-size: 16px; color: #212121;"_s);
    column->addWidget(m_message);
    column->addSpacing(12);

    m_versions = new QLabel(versionsText(status), this);
    m_versions->setObjectName(u"blockingUpdateVersions"_s);
    m_versions->setAlignment(Qt::AlignCenter);
    m_versions->setWordWrap(true);
    m_versions->setTextFormat(Qt::PlainText);
    m_versions->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(kGrey.name()));
    column->addWidget(m_versions);
    column->addSpacing(32);

    m_update = new GateButton(u"download"_s, kUpdateLabel, kBlue, this);
    m_update->setObjectName(u"blockingUpdateButton"_s);
    // Only a status that names a download page can be acted on; an empty address still enables
    // the button, which then opens nothing.
    m_update->setEnabled(status.storeUrl.has_value());
    // The callback lives in this connection alone, and an empty one makes a click do nothing.
    connect(m_update, &QPushButton::clicked, this, [onUpdate = std::move(onUpdate)] {
        if (onUpdate)
            onUpdate();
    });
    column->addWidget(m_update);
    column->addStretch();
}

QString BlockingUpdateScaffold::versionsText(const ForceUpdateStatus &status)
{
    return u"النسخة الحالية: %1\nأقل نسخة مدعومة: %2"_s.arg(status.currentVersion, status.minVersion);
}

// A swallowed key is accepted and so stops here; QWidget ignores the others, which lets them
// travel on to the parent.
void BlockingUpdateScaffold::keyPressEvent(QKeyEvent *event)
{
    if (!swallowBackKey(event))
        QWidget::keyPressEvent(event);
}

void BlockingUpdateScaffold::mousePressEvent(QMouseEvent *event)
{
    // The back button of a mouse arrives as a mouse press, not a key, so swallowBackKey() never
    // sees it. Accepting it keeps it from reaching the parent widget.
    if (event->button() == Qt::BackButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace norvale
