/*
 * Shows a finished PDF receipt as a page inside the window and reports what the person wants next.
 * The bytes flow from m_bytes through m_buffer into m_pdf, which m_view draws, so the four depend
 * on each other in that order for the page's whole life. The back, print and share buttons only
 * emit signals; whoever owns the page prints, shares or removes it.
 */
#include "features/pos/presentation/receipt_preview_page.h"

#include "shared/widgets/icon_label.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Takes the colour as a palette placeholder such as {green}, not as a colour value. arg() puts it
// into the rule first and styled() resolves it afterwards, so the two calls can't change places.
QPushButton *actionButton(const QString &icon, const QString &label, const QString &name, const QString &colour,
                          QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // The height goes in the button's own rule: the theme's button rule sets a minimum height of
    // its own when the button is polished, over any set before.
    button->setStyleSheet(PosPalette{}.styled(
        u"QPushButton { background: %1; border: none; border-radius: 12px; padding: 0 18px; min-height: 44px; }"_s.arg(colour)));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(14, 4, 14, 4);
    row->setSpacing(8);
    auto *glyph = new IconLabel(icon, 22, Qt::white, button);
    auto *text = new QLabel(label, button);
    text->setStyleSheet(u"color: white; font-size: 15px; font-weight: 700; background: transparent;"_s);
    // The icon and the text cover much of the button, so they let the mouse through to it.
    for (QWidget *child : {static_cast<QWidget *>(glyph), static_cast<QWidget *>(text)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    row->addWidget(text);
    button->setAccessibleName(label);
    return button;
}

} // namespace

ReceiptPreviewPage::ReceiptPreviewPage(QByteArray document, QWidget *parent)
    : QWidget(parent), m_bytes(std::move(document)), m_buffer(new QBuffer(this)), m_pdf(new QPdfDocument(this)),
      m_view(nullptr)
{
    setObjectName(u"receiptPreviewPage"_s);
    setFocusPolicy(Qt::StrongFocus);
    setLayoutDirection(Qt::RightToLeft);
    // A QWidget subclass paints no style sheet background without this attribute. The rule below
    // names the page by its object name, which keeps the colour from spreading to the child
    // widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(PosPalette{}.styled(u"QWidget#receiptPreviewPage { background: {page}; }"_s));
    // The buffer reads m_bytes in place, without a copy, so the bytes must not change while it is
    // open. setBuffer() has to come before open(), as QBuffer refuses a new array once it is open.
    m_buffer->setBuffer(&m_bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_pdf->load(m_buffer);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QFrame(this);
    bar->setObjectName(u"receiptPreviewBar"_s);
    bar->setStyleSheet(PosPalette{}.styled(u"QFrame#receiptPreviewBar { background: {card}; border-bottom: 1px solid {outline}; }"_s));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 16, 6);
    auto *back = new QToolButton(bar);
    back->setObjectName(u"receiptPreviewBack"_s);
    back->setToolTip(u"رجوع"_s);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    // In a right-to-left layout the way back points to the right, hence the forward arrow.
    auto *backGlyph = new IconLabel(u"arrow_forward"_s, 24, PosPalette{}.text(), back);
    backGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    // 40 pixels less the 8 pixel margins on both sides leave exactly 24 for the glyph.
    back->setFixedSize(40, 40);
    auto *backRow = new QHBoxLayout(back);
    backRow->setContentsMargins(8, 8, 8, 8);
    backRow->addWidget(backGlyph);
    connect(back, &QToolButton::clicked, this, &ReceiptPreviewPage::backRequested);
    auto *title = new QLabel(u"معاينة الإيصال"_s, bar);
    title->setObjectName(u"receiptPreviewTitle"_s);
    title->setStyleSheet(u"font-size: 18px; font-weight: 700; color: #222;"_s);
    barRow->addWidget(back);
    barRow->addWidget(title, 1);
    column->addWidget(bar);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(12, 12, 12, 12);
    // The stretches of 1 around the content's 100 give it nearly the whole width until it reaches
    // kMaxWidth; what is left over is then split between the sides. A 1000 wide page has 976
    // inside the margins, so the content takes 720 and each side 128.
    middle->addStretch(1);
    auto *content = new QWidget(this);
    content->setMaximumWidth(kMaxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(10);
    m_view = new QPdfView(content);
    m_view->setObjectName(u"receiptPreviewView"_s);
    // The pages read top to bottom whatever the interface's direction.
    m_view->setLayoutDirection(Qt::LeftToRight);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    // The zoom follows the view's width, so a resized window rescales the pages and needs no code
    // here.
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setDocument(m_pdf);
    contentColumn->addWidget(m_view, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton *print = actionButton(u"print"_s, u"طباعة"_s, u"receiptPreviewPrint"_s, u"{green}"_s, content);
    QPushButton *share = actionButton(u"share"_s, u"مشاركة"_s, u"receiptPreviewShare"_s, u"{orange}"_s, content);
    connect(print, &QPushButton::clicked, this, &ReceiptPreviewPage::printRequested);
    connect(share, &QPushButton::clicked, this, &ReceiptPreviewPage::shareRequested);
    buttons->addWidget(print, 1);
    buttons->addWidget(share, 1);
    contentColumn->addLayout(buttons);
    middle->addWidget(content, 100);
    middle->addStretch(1);
    column->addLayout(middle, 1);
}

void ReceiptPreviewPage::keyPressEvent(QKeyEvent *event)
{
    // The key is accepted and not passed on, so a parent doesn't act on the same Escape. It
    // arrives here when the page has the focus or when a focused child ignores it, which is why
    // the page takes focus itself.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT backRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Child widgets and objects are deleted only after this body has run, so m_view and m_pdf are both
// still alive here.
ReceiptPreviewPage::~ReceiptPreviewPage()
{
    // The view lets go of the document before the document and its buffer go.
    m_view->setDocument(nullptr);
}

} // namespace norvale
