#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace norvale {

// The voice messages' recorder: one recording at a time into a file the caller names.
class VoiceRecorder {
public:
    virtual ~VoiceRecorder() = default;
    // Whether the microphone may be used (a machine without one, or whose audio device refuses,
    // answers false).
    virtual bool hasPermission() = 0;
    // Starts recording into `path`; false when the device or the file cannot be opened.
    virtual bool start(const QString &path) = 0;
    // Ends the recording and gives its file, or none when nothing was recording.
    virtual std::optional<QString> stop() = 0;
    virtual bool isRecording() const = 0;
};

// Where raw sound comes from: 16000 Hz, 2 channels, signed 16-bit little-endian samples.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    virtual bool isAvailable() = 0;
    // The stream the samples arrive on (readyRead), or null when the device refuses.
    virtual QIODevice *start() = 0;
    virtual void stop() = 0;
};

// The application's recorder: raw PCM from the source written after a WAV header of its own,
// whose sizes are filled in when the recording stops.
class WavVoiceRecorder final : public QObject, public VoiceRecorder {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kChannels = 2;
    static constexpr int kBitsPerSample = 16;
    static constexpr int kHeaderBytes = 44;

    // None: the default audio input through QtMultimedia.
    explicit WavVoiceRecorder(std::unique_ptr<PcmSource> source = nullptr, QObject *parent = nullptr);
    ~WavVoiceRecorder() override;

    bool hasPermission() override;
    bool start(const QString &path) override;
    std::optional<QString> stop() override;
    bool isRecording() const override { return m_file != nullptr; }

    // The 44 bytes of a canonical PCM WAV header for `dataBytes` bytes of samples.
    static QByteArray wavHeader(quint32 dataBytes);
    // The default audio input (QAudioSource in the format above).
    static std::unique_ptr<PcmSource> audioInput();

private:
    void drain();

    std::unique_ptr<PcmSource> m_source;
    QIODevice *m_stream = nullptr;
    std::unique_ptr<QFile> m_file;
    quint32 m_dataBytes = 0;
};

} // namespace norvale
