#pragma once

#include <QByteArray>
#include <QWidget>

class QBuffer;
class QKeyEvent;
class QPdfDocument;
class QPdfView;

namespace norvale {

// "معاينة الإيصال": the receipt's pages one under the other, at most 720 wide and centred, with a
// way back and the print and share buttons. The page holds its own copy of the document.
class ReceiptPreviewPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;

    explicit ReceiptPreviewPage(QByteArray document, QWidget *parent = nullptr);
    ~ReceiptPreviewPage() override;

    const QByteArray &document() const { return m_bytes; }
    QPdfDocument *pdf() const { return m_pdf; }

Q_SIGNALS:
    void backRequested();
    void printRequested();
    void shareRequested();

protected:
    // Escape goes back, as the back arrow does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QByteArray m_bytes;
    QBuffer *m_buffer;
    QPdfDocument *m_pdf;
    QPdfView *m_view;
};

} // namespace norvale
