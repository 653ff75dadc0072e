/*
 * Builds the real chat page on top of ChatHarness and replaces the file dialog, microphone and
 * camera with fields the test sets. open() wires these into the page's services and shows it in
 * the window. The service functions read their fields when they are called, so chosen, photo,
 * camera and the microphone flags may change while the page is open, whereas shopForPage is read
 * once, during open(). What the page asked for comes back through dialogs, captures and
 * microphone.
 */
#pragma once

// The chat page with its sending side under test: the scripted chat, the embedded file store,
// files the test chooses instead of the file dialog, a synthetic microphone and no camera unless
// the test gives one.

#include "chat_harness.h"
#include "core/cloud/cloud_file_store.h"
#include "core/config/preferences_store.h"
#include "features/ai_assistant/application/voice_recorder.h"
#include "features/ai_assistant/presentation/agent_chat_screen.h"
#include "features/ai_assistant/presentation/ai_welcome.h"
#include "features/ai_assistant/presentation/chat_input.h"
#include "support/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>

namespace norvale::test {

// Sound the test writes, delivered as the audio device would.
class PcmPipe final : public QIODevice {
public:
    // Opened unbuffered, so QIODevice keeps no read buffer of its own and m_data holds the bytes
    // still waiting.
    PcmPipe() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    // Gives at most what is waiting and removes it: with 10 bytes held and a max of 4, it returns
    // 4 and leaves 6. An empty pipe returns 0.
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_data.size());
        memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, n);
        return n;
    }
    qint64 writeData(const char *data, qint64 len) override
    {
        // Appended before the signal, because a directly connected slot reads the pipe while
        // readyRead is being emitted.
        m_data.append(data, len);
        Q_EMIT readyRead();
        return len;
    }

private:
    QByteArray m_data;
};

class SyntheticMicrophone final : public PcmSource {
public:
    bool available = true;
    bool refuseStart = false;
    // Not owned. It is null before start() and after stop(), while m_pipe keeps the device itself
    // alive until the next start() or the end of the source.
    PcmPipe *pipe = nullptr;
    bool isAvailable() override { return available; }
    QIODevice *start() override
    {
        if (refuseStart)
            return nullptr;
        m_pipe = std::make_unique<PcmPipe>();
        pipe = m_pipe.get();
        return pipe;
    }
    void stop() override { pipe = nullptr; }

private:
    std::unique_ptr<PcmPipe> m_pipe;
};

inline QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF1, 0xE8));
    // A dark line on every 40th row keeps the picture from being one flat colour: a height of 1200
    // gets 30 lines, a height of 10 just the one at row 0.
    for (int y = 0; y < height; y += 40)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(30, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A stereo sine-ish ramp of `frames` sample frames.
inline QByteArray pcmFrames(int frames)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i) {
        // A sawtooth that climbs by 97 a frame: -10000, -9903, up to 9982 at frame 206, then back
        // to -9921 at frame 207.
        const qint16 v = qint16((i * 97) % 20000 - 10000);
        // The same sample is written twice, once for each channel, so a frame takes 4 bytes.
        out.append(reinterpret_cast<const char *>(&v), 2);
        out.append(reinterpret_cast<const char *>(&v), 2);
    }
    return out;
}

class ChatInputHarness {
public:
    ChatInputHarness()
    {
        preferences = std::make_unique<PreferencesStore>(chat.folder.filePath(QStringLiteral("preferences.ini")));
        voices = chat.folder.filePath(QStringLiteral("voices"));
        QDir().mkpath(voices);
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(800, 640);
    }
    // The page goes first, while the fields its service functions read are still alive; left to
    // the window, it would outlive those declared after it. If a test has already deleted it, the
    // QPointer is null and nothing happens.
    ~ChatInputHarness() { delete screen.data(); }

    AgentChatScreen *open(bool welcomed = true)
    {
        // With false the key is left as it is, not written as false, so a page can also be
        // reopened on what an earlier one stored.
        if (welcomed)
            preferences->setBool(AiWelcomeModal::kWelcomedKey, true);
        AgentChatScreen::Services services;
        services.views.controller = chat.controller.get();
        services.views.products = chat.products;
        services.views.clock = &chat.clock;
        services.preferences = preferences.get();
        services.files = &chat.client->fileStore();
        services.shop = shopForPage ? shopForPage : &chat.shop;
        services.voiceFolder = voices;
        services.recorder = [this]() -> std::unique_ptr<VoiceRecorder> {
            auto source = std::make_unique<SyntheticMicrophone>();
            source->available = micAvailable;
            source->refuseStart = micRefusesStart;
            // Taken before the source moves into the recorder, which then owns it. The pointer is
            // valid only as long as that recorder lives.
            microphone = source.get();
            return std::make_unique<WavVoiceRecorder>(std::move(source));
        };
        services.openFile = [this](QWidget *, const QString &caption, const QString &filter) {
            dialogs.append(caption + QStringLiteral(" | ") + filter);
            return chosen;
        };
        services.hasCamera = [this] { return camera; };
        services.capturePhoto = [this](QWidget *) -> QCoro::Task<QByteArray> {
            ++captures;
            co_return photo;
        };
        screen = new AgentChatScreen(std::move(services), &window);
        // The window has no layout, so the page is given its size by hand. Resize the window
        // before calling open().
        screen->resize(window.size());
        window.show();
        drainEvents();
        return screen;
    }

    // The file is closed when the function returns, so the bytes are on disk before the caller
    // uses the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = chat.folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Searches all widgets of the application, since a dialog or sheet need not be inside the
    // window. An empty name matches by type alone, and the last visible match wins. It returns
    // null after five seconds, so callers assert the result.
    template <class T> T *waitForChild(const QString &name = {})
    {
        T *found = nullptr;
        processEventsUntil([&] {
            for (QWidget *top : QApplication::allWidgets()) {
                T *w = qobject_cast<T *>(top);
                if (!w)
                    continue;
                if ((name.isEmpty() || w->objectName() == name) && w->isVisible())
                    found = w;
            }
            return found != nullptr;
        }, std::chrono::seconds(5));
        return found;
    }

    ChatHarness chat;
    std::unique_ptr<PreferencesStore> preferences;
    QString voices;
    QWidget window;
    QPointer<AgentChatScreen> screen;
    SyntheticMicrophone *microphone = nullptr;
    // The shop the page reads for the copy, when not the chat's.
    CurrentShopSource *shopForPage = nullptr;
    bool micAvailable = true;
    bool micRefusesStart = false;
    QString chosen;
    QStringList dialogs;
    bool camera = false;
    QByteArray photo;
    int captures = 0;
};

} // namespace norvale::test
