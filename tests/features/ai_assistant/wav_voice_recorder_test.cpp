// The application's voice recorder over a synthetic microphone, alone and behind the chat page's
// microphone button: the WAV it writes, the two-minute end, and the file gone afterwards.

#include "chat_input_harness.h"
#include "shared/widgets/app_toast.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// The bytes are read at any offset, aligned or not, and in little-endian order whatever the host's
// own order is. Neither this nor le16 checks the length, so a caller first makes sure that `at`
// plus the width of the value lies inside the array.
quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// One second of synthetic sound recorded into `path`, split and with a partial frame at the end.
QByteArray recordOneSecond(const QString &path)
{
    // The recorder takes ownership of the microphone, so the raw pointer is kept before the move
    // to feed it. It is good only while `recorder` lives, which is to the end of this function.
    auto source = std::make_unique<SyntheticMicrophone>();
    SyntheticMicrophone *mic = source.get();
    WavVoiceRecorder recorder(std::move(source));
    EXPECT_TRUE(recorder.hasPermission());
    EXPECT_TRUE(recorder.start(path));
    // At four bytes a frame these 16000 frames are 64000 bytes.
    const QByteArray pcm = pcmFrames(16000);  // one second
    // 30001 is 7500 whole frames and one byte, so the first delivery ends inside a frame and the
    // second begins with that frame's other three bytes.
    mic->pipe->write(pcm.left(30001));        // a frame split across two deliveries
    mic->pipe->write(pcm.mid(30001));
    // The recorder receives 64003 bytes in all, of which 64000 belong in the file. The explicit
    // length makes the array hold just these three bytes, without the literal's ending zero.
    mic->pipe->write(QByteArray("\x01\x02\x03", 3));  // a partial frame at the end is dropped
    // The callers read the file once this function has returned, so the recording is ended here
    // first, and stop() hands back the path it was started with.
    EXPECT_EQ(recorder.stop(), std::optional<QString>(path));
    EXPECT_FALSE(recorder.isRecording());
    return pcm;
}

TEST(WavVoiceRecorderTest, TheHeaderDescribesSixteenKilohertzStereoSixteenBitAndItsData)
{
    TempDir dir;
    const QString path = dir.filePath(u"norvale_voice_1.wav"_s);
    const QByteArray pcm = recordOneSecond(path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // The length is asserted before the fixed offsets are read, so that a short file ends the test
    // instead of being read past its end. One second gives 44 + 64000 = 64044 bytes.
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out the tag and the size field themselves, eight bytes: 64044 - 8 =
    // 64036.
    EXPECT_EQ(le32(wav, 4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1) << "PCM";
    EXPECT_EQ(le16(wav, 22), 2) << "channels";
    EXPECT_EQ(le32(wav, 24), 16000u);
    EXPECT_EQ(le32(wav, 28), 16000u * 4) << "bytes per second";
    EXPECT_EQ(le16(wav, 32), 4) << "block align";
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), quint32(pcm.size()));
    // Comparing all the sound shows both that the split frame was joined again without a gap and
    // that the three stray bytes are not there.
    EXPECT_EQ(wav.mid(44), pcm);
}

// A reader that shares no code with the recorder has to agree with the header. It is an optional
// tool: without it the test returns early and counts as passed, with only the printed line to
// tell.
TEST(WavVoiceRecorderTest, SoxiReadsTheSameFormat)
{
    TempDir dir;
    const QString path = dir.filePath(u"norvale_voice_2.wav"_s);
    recordOneSecond(path);
    const QString soxi = QStandardPaths::findExecutable(u"soxi"_s);
    if (soxi.isEmpty()) {
        std::cout << "[  SKIPPED ] soxi: sox is not installed\n";
        return;
    }
    const struct {
        // The -s flag gives samples per channel, so one second of stereo is 16000 and not 32000.
        QString flag, value;
    } checks[] = {{u"-r"_s, u"16000"_s}, {u"-c"_s, u"2"_s}, {u"-b"_s, u"16"_s}, {u"-s"_s, u"16000"_s}, {u"-e"_s, u"Signed Integer PCM"_s}};
    for (const auto &c : checks) {
        QProcess p;
        p.start(soxi, {c.flag, path});
        // waitForFinished() also returns false when the program could not be started, so the
        // output is not looked at in that case.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), c.value) << c.flag.toStdString();
    }
}

TEST(WavVoiceRecorderTest, ARefusedDeviceStartsNothingAndLeavesNoFile)
{
    TempDir dir;
    auto source = std::make_unique<SyntheticMicrophone>();
    // The flag is set while the test still holds the microphone, since the next line gives it to
    // the recorder.
    source->refuseStart = true;
    WavVoiceRecorder recorder(std::move(source));
    const QString path = dir.filePath(u"v.wav"_s);
    EXPECT_FALSE(recorder.start(path));
    EXPECT_FALSE(QFile::exists(path));
    // stop() after a refused start has no path to give and returns nothing.
    EXPECT_EQ(recorder.stop(), std::nullopt);
}

class WavVoiceRecorderPageTest : public ::testing::Test {
protected:
    // The same button starts a recording and ends it, so what a tap does depends on whether one is
    // under way.
    void tapMic() { QTest::mouseClick(h.screen->inputBar()->micButton(), Qt::LeftButton); }
    // A toast that is no longer showing counts as empty, so a message left from an earlier step
    // cannot satisfy a check.
    QString toastText() const
    {
        AppToast *t = AppToast::of(h.screen);
        return t->isShowing() ? t->message() : QString();
    }
    QStringList voiceFiles() const { return QDir(h.voices).entryList(QDir::Files); }
    QString startRecording()
    {
        tapMic();
        EXPECT_TRUE(processEventsUntil([&] { return h.screen->isRecording(); }));
        const QString path = h.screen->recordingPath();
        // The name is built from the fake clock, which stands still until a test advances it, so
        // it can be foretold to the millisecond.
        EXPECT_EQ(QFileInfo(path).fileName(), u"norvale_voice_%1.wav"_s.arg(h.chat.clock.now().toMillis()));
        return path;
    }

    ChatInputHarness h;
};

TEST_F(WavVoiceRecorderPageTest, AVoiceIsSentAsWavAndItsFileIsGoneAfterwards)
{
    h.open();
    const QString path = startRecording();
    const QByteArray pcm = pcmFrames(8000);
    h.microphone->pipe->write(pcm);
    tapMic();
    // The turn is recorded before the reply has ended, so both are waited for; only then is the
    // file looked for.
    ASSERT_TRUE(processEventsUntil([&] { return h.chat.turns.size() == 1 && !h.chat.controller->state().isLoading; }));
    const AgentTurn &turn = h.chat.turns.first();
    EXPECT_EQ(turn.audioMime, u"audio/wav"_s);
    const QByteArray sent = QByteArray::fromBase64(turn.audioBase64.toLatin1());
    EXPECT_EQ(sent.left(4), "RIFF");
    EXPECT_EQ(sent.mid(44), pcm);
    EXPECT_FALSE(QFile::exists(path)) << "the voice does not stay on disk";
    EXPECT_TRUE(voiceFiles().isEmpty());
}

TEST_F(WavVoiceRecorderPageTest, AnEmptyRecordingSendsNothingAndShowsNothing)
{
    h.open();
    const QString path = startRecording();
    tapMic();
    // The expected outcome is that nothing happens, so there is no condition to wait for and the
    // pending events are simply run.
    drainEvents();
    EXPECT_FALSE(h.screen->isRecording());
    EXPECT_TRUE(h.chat.turns.isEmpty());
    EXPECT_EQ(toastText(), QString());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(WavVoiceRecorderPageTest, TwoMinutesStopAndSendByThemselves)
{
    h.open();
    const QString path = startRecording();
    // A tenth of a second of sound gives the recording something to send. The limit follows the
    // clock and not the amount of sound.
    h.microphone->pipe->write(pcmFrames(1600));
    // One millisecond short of 120000 the recording must still run; the single millisecond added
    // below reaches the limit.
    h.chat.clock.advance(119'999ms);
    drainEvents();
    EXPECT_TRUE(h.screen->isRecording());
    EXPECT_TRUE(h.chat.turns.isEmpty());
    h.chat.clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return h.chat.turns.size() == 1; }));
    EXPECT_FALSE(h.screen->isRecording());
    EXPECT_EQ(h.chat.turns.first().audioMime, u"audio/wav"_s);
    EXPECT_EQ(toastText(), u"وقّفت التسجيل عند دقيقتين"_s);
    processEventsUntil([&] { return !h.chat.controller->state().isLoading; });
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(WavVoiceRecorderPageTest, AFailedSendAndAClosedPageLeaveNoFile)
{
    // The send fails: the message says so and the file is gone.
    h.open();
    QString path = startRecording();
    h.microphone->pipe->write(pcmFrames(800));
    QFile::remove(path);  // the file is lost under the recorder: reading it fails
    QDir().mkpath(path);  // and a folder in its place cannot be read as a file
    tapMic();
    drainEvents();
    EXPECT_TRUE(h.chat.turns.isEmpty());
    EXPECT_EQ(toastText(), u"تعذّر إرسال الرسالة الصوتية، حاول مرة ثانية"_s);
    // The clock has not moved, so the second recording gets the same file name, and the folder
    // must be out of its way.
    QDir().rmdir(path);

    // A recording under way when the page closes is not sent and its file goes.
    path = startRecording();
    h.microphone->pipe->write(pcmFrames(800));
    // Without this check the file's absence after the page closes would prove nothing.
    ASSERT_TRUE(QFile::exists(path));
    delete h.screen.data();
    drainEvents();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(voiceFiles().isEmpty());
    EXPECT_TRUE(h.chat.turns.isEmpty());
}

TEST_F(WavVoiceRecorderPageTest, ARefusedMicrophoneSaysSoAndTheStripCountsMinutesAndSeconds)
{
    h.micAvailable = false;
    h.open();
    tapMic();
    drainEvents();
    EXPECT_FALSE(h.screen->isRecording());
    EXPECT_EQ(toastText(), u"محتاج إذن استخدام المايكروفون"_s);
    EXPECT_TRUE(voiceFiles().isEmpty());

    // The strip's time, on the fake clock.
    RecordingIndicator strip(&h.chat.clock);
    const struct {
        std::chrono::milliseconds at;
        QString shown;
    } steps[] = {{0ms, u"00:00"_s}, {7'000ms, u"00:07"_s}, {59'999ms, u"00:59"_s}, {60'000ms, u"01:00"_s},
                 {61'000ms, u"01:01"_s}, {765'000ms, u"12:45"_s}};
    std::chrono::milliseconds now{0};
    for (const auto &s : steps) {
        // The table holds times from the start while advance() takes a step, so the difference is
        // passed: from 59'999 to 60'000 the clock moves one millisecond.
        h.chat.clock.advance(s.at - now);
        now = s.at;
        EXPECT_EQ(strip.shownElapsed(), s.shown);
    }
    // Minutes are not carried into hours, so a hundred of them take three digits.
    EXPECT_EQ(RecordingIndicator::elapsedText(100 * 60'000), u"100:00"_s);
    // The bars move between 6 and 20 pixels.
    EXPECT_DOUBLE_EQ(RecordingIndicator::barHeight(0.0, 0), 6.0);
    EXPECT_DOUBLE_EQ(RecordingIndicator::barHeight(0.5, 0), 20.0);
    // The second bar is already 26% up the 14-pixel span when the first is at its lowest: 6 + 3.64
    // = 9.64.
    EXPECT_NEAR(RecordingIndicator::barHeight(0.0, 1), 6 + 14 * 0.26, 1e-9);
}

} // namespace
} // namespace norvale::test
