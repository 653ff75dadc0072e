#include "shared/widgets/form_bottom_sheet.h"

#include <QCoroSignal>
#include <QEasingCurve>
#include <QFrame>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

FormBottomSheet::FormBottomSheet(QWidget *context)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      m_context(context),
      m_card(new QFrame(this)),
      m_cardLayout(new QVBoxLayout(m_card)),
      m_ticker(new FrameTicker([this] { stepInset(); }, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    m_card->setProperty("kitRole", u"sheetCard"_s);
    m_cardLayout->setContentsMargins(20, 10, 20, 20);
    m_cardLayout->setSpacing(12);
    auto *handle = new QFrame(m_card);
    handle->setProperty("kitRole", u"sheetHandle"_s);
    handle->setFixedSize(40, 4);
    m_cardLayout->addWidget(handle, 0, Qt::AlignHCenter);

    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this, im] {
            setKeyboardInset(im->isVisible() ? static_cast<int>(im->keyboardRectangle().height()) : 0);
        });
    }
}

void FormBottomSheet::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_cardLayout->addWidget(content);
}

void FormBottomSheet::finish(const QVariant &result)
{
    m_result = result;
    accept();
}

void FormBottomSheet::setClock(Clock *clock)
{
    m_ticker->setClock(clock);
}

void FormBottomSheet::setKeyboardInset(int height)
{
    m_fromInset = m_currentInset;
    m_targetInset = std::max(0, height);
    m_ticker->stop();
    m_ticker->start();
}

void FormBottomSheet::stepInset()
{
    const double t = std::min(1.0, static_cast<double>(m_ticker->elapsedMs()) / kInsetAnimation.count());
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    m_currentInset = static_cast<int>(std::lround(m_fromInset + (m_targetInset - m_fromInset) * eased));
    QMargins margins = m_cardLayout->contentsMargins();
    margins.setBottom(20 + m_currentInset);
    m_cardLayout->setContentsMargins(margins);
    if (t >= 1.0)
        m_ticker->stop();
    anchor();
}

void FormBottomSheet::anchor()
{
    const QWidget *window = m_context ? m_context->window() : nullptr;
    const QRect area = window ? window->geometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect(0, 0, 1024, 768));
    const int width = std::min(area.width(), kMaxWidth);
    adjustSize();
    const int height = std::min(area.height(), std::max(sizeHint().height(), minimumSizeHint().height()));
    setGeometry(area.x() + (area.width() - width) / 2, area.y() + area.height() - height, width, height);
}

void FormBottomSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    anchor();
}

QCoro::Task<std::optional<QVariant>> showFormBottomSheet(QWidget *context,
                                                          std::function<QWidget *(FormBottomSheet *)> builder)
{
    QPointer<FormBottomSheet> sheet = new FormBottomSheet(context);
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->setContent(builder ? builder(sheet) : nullptr);
    sheet->open();
    const auto code = co_await qCoro(sheet.data(), &QDialog::finished);
    std::optional<QVariant> answer;
    if (sheet && code == QDialog::Accepted)
        answer = sheet->result();
    if (sheet)
        sheet->deleteLater();
    co_return answer;
}

} // namespace norvale
