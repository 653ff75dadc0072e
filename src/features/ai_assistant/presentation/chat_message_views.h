#pragma once

#include "features/ai_assistant/domain/agent_message.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QFrame>
#include <QHash>
#include <QPixmap>
#include <QPushButton>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QCheckBox;
class QStackedLayout;

namespace norvale {

class AgentChatController;
class BaseProducts;
class Clock;
class FrameTicker;
class LoadingSpinner;
class MessageViewMemory;
class NetworkImageCache;
class ZoomablePictureView;

// What the message views of the chat need from the running application.
struct ChatViewServices {
    AgentChatController *controller = nullptr;
    // The whole catalogue: previews never depend on what the till's search box holds.
    std::shared_ptr<BaseProducts> products;
    Clock *clock = nullptr;  // null: the system clock
    // The review page of a read invoice (InvoiceReviewScreen with its services).
    std::function<QWidget *(const ParsedInvoice &invoice, const std::optional<QString> &imageUrl, QWidget *parent)>
        invoiceReview;
    // A product's first picture as a square thumbnail; none: the box icon.
    std::function<QWidget *(const QString &reference, int size, QWidget *parent)> productThumbnail;
    // The invoice copies: loaded only from the shop's file store or over https.
    std::shared_ptr<NetworkImageCache> images;
    std::function<bool(const QString &address)> isStoreAddress;
    // Shows a page above the chat (the navigator's push); none: the enclosing navigator's.
    std::function<void(QWidget *page, QWidget *from)> push;
    // What the views remember while their widgets come and go; none: each view keeps its own.
    std::shared_ptr<MessageViewMemory> memory;
};

// The shaped lines of one bubble's text at one width.
struct ShapedBubbleText;

// What the message views of a conversation remember while their widgets come and go. A long chat
// keeps widgets only for the messages near the visible part, so whatever a view shows beyond its
// message (the ticks of a checklist, its shaped text) lives here and a rebuilt view shows the same.
class MessageViewMemory final {
public:
    static constexpr int kShapedTexts = 256;
    MessageViewMemory();
    ~MessageViewMemory();

    // The ticked rows of a several-actions card; none while the user has changed no tick.
    std::optional<QSet<int>> ticked(const QString &messageId) const;
    void setTicked(const QString &messageId, QSet<int> rows);

    // A bubble's text shaped for a wrapping width, kept for the most recent bubbles.
    std::shared_ptr<const ShapedBubbleText> shaped(const QString &messageId, const QString &text, int width,
                                                   const QFont &font, Qt::LayoutDirection direction) const;
    void keepShaped(const QString &messageId, std::shared_ptr<const ShapedBubbleText> shaped);
    int shapedCount() const { return int(m_shaped.size()); }

    // Forgets the messages not in `ids` (another conversation, deleted messages).
    void keepOnly(const QSet<QString> &ids);

private:
    QHash<QString, QSet<int>> m_ticked;
    QHash<QString, std::shared_ptr<const ShapedBubbleText>> m_shaped;
    QList<QString> m_shapedOrder;  // oldest first
};

// A bubble's plain text, painted from lines shaped once per width (a QLabel builds a text
// document for each, which a long conversation cannot afford for every frame of a scroll).
class BubbleText final : public QWidget {
    Q_OBJECT
public:
    BubbleText(std::shared_ptr<MessageViewMemory> memory, QString messageId, QWidget *parent = nullptr);
    ~BubbleText() override;
    // `whole`: the message's full text (kept shaped in the memory); else a part being revealed.
    void setText(const QString &text, bool whole);
    const QString &text() const { return m_text; }
    // The width the text wraps at when given room enough.
    void setWrapWidth(int width);
    void setTextColor(const QColor &color);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const ShapedBubbleText &shapedFor(int width) const;
    void forgetShape();

    std::shared_ptr<MessageViewMemory> m_memory;
    QString m_messageId;
    QString m_text;
    bool m_whole = true;
    int m_wrapWidth = 400;
    QColor m_color;
    mutable std::shared_ptr<const ShapedBubbleText> m_atWrap;  // shaped at the wrapping width
    mutable std::shared_ptr<const ShapedBubbleText> m_narrow;  // shaped at a narrower width
    QPixmap m_painted;  // the whole text as last painted, while it is on screen
};

// The amounts of the cards: fmtPrice.
QString _fmtPrice(double amount);

// The Arabic search key the previews compare names by: normalised, lower case, trimmed.
QString _matchKey(const QString &name);

// "{label}: value" of an argument key of the generic body; an unknown key is its own label.
QString _argLabel(const QString &key);

// What a row of the several-actions card says of its action: a product its cost, retail price
// and stock; a client its name, phone and opening debt; an expense its amount and category; a
// price change the product, tier and old → new price; a stock change the product and old → new
// stock. An absent value is "—".
QString _actionPreviewLine(const PendingAction &action, const QList<Product> &products);

// The products of the catalogue whose name key is the given name's.
QList<Product> _matchingProducts(const QString &name, const QList<Product> &products);


// The card of a reply that proposes one action: a header, the body by tool, the footer.
class AgentActionCard final : public QFrame {
    Q_OBJECT
public:
    AgentActionCard(const ChatViewServices &services, AgentMessage message, QWidget *parent = nullptr);
    void setMessage(AgentMessage message);
    // The body's lines as shown, top to bottom ("label: value" and warnings).
    QStringList bodyLines() const;
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *rejectButton() const { return m_reject; }
    // The footer's banner text; empty while the buttons show.
    QString bannerText() const;

private:
    void buildBody();
    void buildFooter();
    void addRow(const QString &label, const QString &value, const QColor &color = {});
    void addWarning(const QString &text);
    void addPreview(const Product &product);
    void priceBody(const QList<Product> &products);
    void stockBody(const QList<Product> &products);
    void genericBody();

    ChatViewServices m_services;
    AgentMessage m_message;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_footer = nullptr;
    QVBoxLayout *m_footerLayout = nullptr;
    QStringList m_lines;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_reject = nullptr;
    QLabel *m_banner = nullptr;
};

// The card of a reply that proposes several actions: one row per action with its tick and its
// own preview line, "أضف المحدد ({k})" and "إلغاء", or the banner once answered.
class InvoiceReviewCard final : public QFrame {
    Q_OBJECT
public:
    InvoiceReviewCard(const ChatViewServices &services, AgentMessage message, QWidget *parent = nullptr);
    void setMessage(AgentMessage message);
    QList<QCheckBox *> checkBoxes() const { return m_ticks; }
    QStringList detailLines() const;
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString bannerText() const;
    const QSet<int> &selected() const { return m_selected; }

private:
    void rebuild();

    ChatViewServices m_services;
    AgentMessage m_message;
    QSet<int> m_selected;  // also kept in the memory, for a card built again
    QVBoxLayout *m_rows = nullptr;
    QList<QCheckBox *> m_ticks;
    QList<QLabel *> m_details;
    QPushButton *m_add = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_banner = nullptr;
};

// The stored invoice copy as a small chip, "الصورة"; a tap opens the picture page (a PDF copy
// opens in the PDF preview).
class AttachmentChip final : public QPushButton {
    Q_OBJECT
public:
    AttachmentChip(const ChatViewServices &services, QString url, QWidget *parent = nullptr);
    const QString &url() const { return m_url; }
    // Opens the page and answers it.
    QWidget *_open();

private:
    ChatViewServices m_services;
    QString m_url;
};

// A reply that carries an invoice read from a photo: its line count, supplier and the way to
// the review page.
class InvoiceEntryCard final : public QFrame {
    Q_OBJECT
public:
    InvoiceEntryCard(const ChatViewServices &services, ParsedInvoice invoice, std::optional<QString> imageUrl,
                     QWidget *parent = nullptr);
    AttachmentChip *chip() const { return m_chip; }
    QLabel *supplierLine() const { return m_supplier; }
    QPushButton *reviewButton() const { return m_review; }
    // Pushes the review page and answers it.
    QWidget *openReview();

private:
    ChatViewServices m_services;
    ParsedInvoice m_invoice;
    std::optional<QString> m_imageUrl;
    AttachmentChip *m_chip = nullptr;
    QLabel *m_supplier = nullptr;
    QPushButton *m_review = nullptr;
};

// "صورة الفاتورة": the invoice copy on a dark page, zoomable from half to five times and panned
// by dragging. Only an https address or one the shop's file store gave out is loaded; any other
// shows "تعذّر تحميل الصورة" without a request.
class InvoicePicturePage final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFailed = QStringLiteral("تعذّر تحميل الصورة");
    InvoicePicturePage(std::shared_ptr<NetworkImageCache> images, std::function<bool(const QString &)> isStoreAddress,
                       QString url, QWidget *parent = nullptr);
    ~InvoicePicturePage() override;

    static bool mayLoad(const QString &url, const std::function<bool(const QString &)> &isStoreAddress);
    enum class Shown { loading, picture, failed };
    Shown shown() const { return m_shown; }
    ZoomablePictureView *pictureView() const { return m_picture; }

Q_SIGNALS:
    void backRequested();

private:
    QCoro::Task<void> load();
    void showState(Shown what);

    std::shared_ptr<NetworkImageCache> m_images;
    QString m_url;
    Shown m_shown = Shown::loading;
    QStackedLayout *m_stack = nullptr;
    ZoomablePictureView *m_picture = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The invoice copy kept as a PDF, its pages one under the other.
class InvoicePdfPage final : public QWidget {
    Q_OBJECT
public:
    InvoicePdfPage(std::shared_ptr<NetworkImageCache> images, std::function<bool(const QString &)> isStoreAddress,
                   QString url, QWidget *parent = nullptr);
    ~InvoicePdfPage() override;
    bool failed() const { return m_failed; }

Q_SIGNALS:
    void backRequested();

private:
    QCoro::Task<void> load(std::shared_ptr<NetworkImageCache> images);

    QString m_url;
    bool m_failed = false;
    QStackedLayout *m_stack = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The rounded background of a bubble.
class BubbleFrame final : public QWidget {
    Q_OBJECT
public:
    BubbleFrame(QColor fill, QColor border, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    QPixmap m_painted;  // the frame as last painted, while it is on screen
};

// One message of the chat: its bubble with the progressive reveal, the retry button of a
// failed typed turn, and the card it carries.
class MessageBubble final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;
    static constexpr double kWidthShare = 0.78;
    static constexpr int kRevealTicks = 30;

    MessageBubble(const ChatViewServices &services, AgentMessage message, bool animate, QWidget *parent = nullptr);
    ~MessageBubble() override;

    const AgentMessage &message() const { return m_message; }
    // The same message with a new status (its card's footer follows); the reveal goes on.
    void setMessage(AgentMessage message);
    int shownCharacters() const { return m_shown; }
    QString shownText() const;
    bool isRevealing() const;
    QPushButton *retryButton() const { return m_retry; }
    AgentActionCard *actionCard() const { return m_actionCard; }
    InvoiceReviewCard *checklistCard() const { return m_checklist; }
    InvoiceEntryCard *invoiceCard() const { return m_invoiceCard; }
    void setAvailableWidth(int width);

private:
    void tick();
    void buildExtras();

    ChatViewServices m_services;
    AgentMessage m_message;
    int m_shown = 0;
    int m_step = 1;
    FrameTicker *m_ticker = nullptr;
    BubbleText *m_text = nullptr;
    BubbleFrame *m_bubble = nullptr;
    QPushButton *m_retry = nullptr;
    AgentActionCard *m_actionCard = nullptr;
    InvoiceReviewCard *m_checklist = nullptr;
    InvoiceEntryCard *m_invoiceCard = nullptr;
    QVBoxLayout *m_column = nullptr;
};

// "Norvale AI يحلّل" with a breathing sparkle and three dots, while a reply is pending.
class TypingDots final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 1100;
    explicit TypingDots(Clock *clock, QWidget *parent = nullptr);
    // The driver's value, 0 to 1.
    double phase() const;
    // The scale of dot i at driver value t.
    static double dotScale(int i, double t);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FrameTicker *m_ticker;
};

} // namespace norvale
