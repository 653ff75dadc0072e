/*
 * Writes raw sound samples into a WAV file. start() puts down a header with zero sizes, opens the
 * source and connects its stream to drain(), which appends what has arrived and counts the bytes.
 * stop() drains once more, cuts the data to whole frames and writes the header again with the real
 * size. A set m_file is what marks a recording as running, so it is assigned last on the way in
 * and released on the way out.
 */
#include "features/ai_assistant/application/voice_recorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

namespace norvale {

namespace {

QAudioFormat voiceFormat()
{
    QAudioFormat format;
    format.setSampleRate(WavVoiceRecorder::kSampleRate);
    format.setChannelCount(WavVoiceRecorder::kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Owns the QAudioSource, which in turn owns the stream start() returns; that pointer is dead once
// stop() has run.
class AudioInputSource final : public PcmSource {
public:
    bool isAvailable() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        return !device.isNull() && device.isFormatSupported(voiceFormat());
    }
    QIODevice *start() override
    {
        if (!isAvailable())
            return nullptr;
        m_audio = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), voiceFormat());
        QIODevice *stream = m_audio->start();
        if (!stream || m_audio->error() != QAudio::NoError) {
            m_audio.reset();
            return nullptr;
        }
        return stream;
    }
    void stop() override
    {
        if (m_audio)
            m_audio->stop();
        m_audio.reset();
    }

private:
    std::unique_ptr<QAudioSource> m_audio;
};

// WAV numbers are little-endian, so the bytes are converted explicitly and come out the same on
// any host.
void putLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

WavVoiceRecorder::WavVoiceRecorder(std::unique_ptr<PcmSource> source, QObject *parent)
    : QObject(parent), m_source(source ? std::move(source) : audioInput())
{
}

WavVoiceRecorder::~WavVoiceRecorder()
{
    // A recording left running is abandoned, its file with it.
    if (m_file) {
        // Read before stop(), which releases m_file.
        const QString path = m_file->fileName();
        stop();
        QFile::remove(path);
    }
}

std::unique_ptr<PcmSource> WavVoiceRecorder::audioInput()
{
    return std::make_unique<AudioInputSource>();
}

bool WavVoiceRecorder::hasPermission()
{
    return m_source->isAvailable();
}

QByteArray WavVoiceRecorder::wavHeader(quint32 dataBytes)
{
    constexpr quint16 blockAlign = kChannels * kBitsPerSample / 8;
    QByteArray out;
    out.reserve(kHeaderBytes);
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    putLe32(out, 36 + dataBytes);
    out.append("WAVE");
    out.append("fmt ");
    putLe32(out, 16);
    putLe16(out, 1);  // PCM
    putLe16(out, kChannels);
    putLe32(out, kSampleRate);
    // Bytes per second: 16000 frames of 4 bytes make 64000.
    putLe32(out, kSampleRate * blockAlign);
    putLe16(out, blockAlign);
    putLe16(out, kBitsPerSample);
    out.append("data");
    putLe32(out, dataBytes);
    return out;
}

bool WavVoiceRecorder::start(const QString &path)
{
    if (m_file)
        return false;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Holds the first 44 bytes, so samples land behind them and stop() can overwrite the header in
    // place.
    if (file->write(wavHeader(0)) != kHeaderBytes) {
        file->close();
        QFile::remove(path);
        return false;
    }
    QIODevice *stream = m_source->start();
    if (!stream) {
        file->close();
        QFile::remove(path);
        return false;
    }
    m_file = std::move(file);
    m_dataBytes = 0;
    m_stream = stream;
    connect(m_stream, &QIODevice::readyRead, this, &WavVoiceRecorder::drain);
    // Takes samples that came in before the connection was made, for which no further readyRead is
    // promised.
    drain();
    return true;
}

void WavVoiceRecorder::drain()
{
    if (!m_file || !m_stream)
        return;
    const QByteArray chunk = m_stream->readAll();
    if (!chunk.isEmpty()) {
        m_file->write(chunk);
        m_dataBytes += quint32(chunk.size());
    }
}

std::optional<QString> WavVoiceRecorder::stop()
{
    if (!m_file)
        return std::nullopt;
    // Must come before the stream is let go, or the last samples would be lost.
    drain();
    if (m_stream)
        disconnect(m_stream, nullptr, this, nullptr);
    m_stream = nullptr;
    m_source->stop();
    // A partial sample frame at the end is dropped, so the data holds whole frames only.
    constexpr quint32 frame = kChannels * kBitsPerSample / 8;
    // With 4-byte frames, 10 bytes counted leave 10 - 2 = 8.
    const quint32 whole = m_dataBytes - m_dataBytes % frame;
    const QString path = m_file->fileName();
    m_file->resize(kHeaderBytes + whole);
    // The new header has the same length as the first, so the samples behind it stay untouched.
    m_file->seek(0);
    m_file->write(wavHeader(whole));
    m_file->close();
    m_file.reset();
    m_dataBytes = 0;
    return path;
}

} // namespace norvale
