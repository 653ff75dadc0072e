#include "features/pos/presentation/post_sale_receipt_dialog.h"

#include "features/pos/presentation/scan_burst_filter.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A scanner ends every code with Enter: none of the choices is pressed by an Enter, so the next
// customer's scan can never open a preview or a print. Space or a click chooses.
void takesNoEnter(QPushButton *button)
{
    button->setAutoDefault(false);
    button->setDefault(false);
}

} // namespace

PostSaleReceiptDialog::PostSaleReceiptDialog(const QString &totalText, const std::optional<QString> &clientName,
                                             QWidget *parent)
    : KitDialog(parent)
{
    setObjectName(u"postSaleReceiptDialog"_s);
    setWindowTitle(u"تمام! البيع انتهى بنجاح"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Not modal: a modal dialog's screen behind receives no presses, and a press there closes it.
    setModal(false);
    // The next customer's scan closes the choices and goes to the cart.
    setProperty(ScanBurstFilter::kScopeProperty, u"close"_s);
    setMaximumWidth(380);
    setMinimumWidth(340);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);

    auto *header = new QFrame(this);
    header->setObjectName(u"postSaleHeader"_s);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 18, 16, 18);
    headerColumn->setSpacing(6);
    auto *party = new QLabel(u"🎉"_s, header);
    party->setAlignment(Qt::AlignCenter);
    party->setStyleSheet(u"font-size: 34px; background: transparent;"_s);
    auto *done = new QLabel(u"تمام! البيع انتهى بنجاح"_s, header);
    done->setObjectName(u"postSaleDone"_s);
    done->setAlignment(Qt::AlignCenter);
    done->setStyleSheet(u"color: white; font-size: 18px; font-weight: 700; background: transparent;"_s);
    auto *total = new QLabel(totalText + u" د.ع"_s, header);
    total->setObjectName(u"postSaleTotal"_s);
    total->setAlignment(Qt::AlignCenter);
    total->setStyleSheet(u"color: white; font-size: 20px; font-weight: 800; background: rgba(0,0,0,0.22);"
                         " border-radius: 16px; padding: 6px 18px;"_s);
    headerColumn->addWidget(party);
    headerColumn->addWidget(done);
    headerColumn->addWidget(total, 0, Qt::AlignHCenter);
    if (clientName) {
        auto *client = new QLabel(u"👤 "_s + *clientName, header);
        client->setObjectName(u"postSaleClient"_s);
        client->setAlignment(Qt::AlignCenter);
        client->setStyleSheet(u"color: white; font-size: 14px; background: transparent;"_s);
        headerColumn->addWidget(client);
    }
    column->addWidget(header);

    auto *question = new QLabel(u"تريد تطبع إيصال؟"_s, this);
    question->setAlignment(Qt::AlignCenter);
    question->setStyleSheet(u"font-size: 16px; font-weight: 700; color: #333;"_s);
    column->addWidget(question);
    const std::pair<ReceiptChoice, QString> options[] = {{ReceiptChoice::preview, u"عرض الإيصال"_s},
                                                         {ReceiptChoice::print, u"اطبع الإيصال"_s},
                                                         {ReceiptChoice::share, u"شارك الإيصال"_s}};
    for (const auto &[choice, label] : options) {
        ReceiptOptionButton *button = ReceiptOptionButton::forChoice(choice, label, this);
        takesNoEnter(button);
        connect(button, &QPushButton::clicked, this, [this, choice = choice] { this->choose(choice); });
        auto *inset = new QHBoxLayout;
        inset->setContentsMargins(16, 0, 16, 0);
        inset->addWidget(button);
        column->addLayout(inset);
    }
    auto *skip = new QPushButton(u"تمام، بدون إيصال"_s, this);
    takesNoEnter(skip);
    skip->setFlat(true);
    skip->setCursor(Qt::PointingHandCursor);
    skip->setProperty("kitVariant", u"textGrey"_s);
    connect(skip, &QPushButton::clicked, this, [this] { choose(ReceiptChoice::none); });
    column->addWidget(skip, 0, Qt::AlignHCenter);
}

void PostSaleReceiptDialog::choose(ReceiptChoice choice)
{
    m_choice = choice;
    done(choice == ReceiptChoice::none ? QDialog::Rejected : QDialog::Accepted);
}

void PostSaleReceiptDialog::showEvent(QShowEvent *event)
{
    KitDialog::showEvent(event);
    // The band fills the top of the frame's card, so its corners follow the card's radius (the
    // theme's, known once the dialog is polished).
    if (auto *header = findChild<QFrame *>(u"postSaleHeader"_s))
        header->setStyleSheet(PosPalette{}.styled(u"QFrame#postSaleHeader { background: {green};"
                                                  " border-top-left-radius: %1px; border-top-right-radius: %1px; }"_s)
                                  .arg(cornerRadius()));
    qApp->installEventFilter(this);
}

void PostSaleReceiptDialog::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool PostSaleReceiptDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere outside the dialog closes it, and goes no further: the screen behind it
    // is not reached by the press that dismissed the dialog.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() != this) {
            reject();
            return true;
        }
    }
    return KitDialog::eventFilter(watched, event);
}

} // namespace norvale
