/*
 * Shared helpers for the picture tests: they draw sample images, write and read files, and drive a
 * coroutine to its end. A file that can't be opened for writing, or a picture that can't be saved,
 * is reported as a test failure and the helper still returns its path. Running starts its task on
 * construction; the caller turns the event loop until finished() and then takes result().
 */
#pragma once

#include "core/base/async.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

// gtest finds PrintTo by argument-dependent lookup, so it has to stay in QString's own global
// namespace.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace norvale::test {

// A picture with some detail in it (a flat colour would compress to almost nothing).
inline QImage samplePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv((i * 30) % 360, 200, 220));
        painter.drawEllipse(width * i / 14, height * (i % 4) / 5, width / 5 + 1, height / 4 + 1);
    }
    return image;
}

// Writes a picture file and answers its path.
inline QString writePicture(const QString &folder, const QString &name, int width, int height, const char *format)
{
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    EXPECT_TRUE(samplePicture(width, height).save(path, format)) << path.toStdString();
    return path;
}

inline QString writeBytes(const QString &path, const QByteArray &bytes)
{
    // Drops the last segment: "x/src/scan.pdf" needs the folder "x/src".
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
}

inline QByteArray readBytes(const QString &path)
{
    QFile in(path);
    // An unreadable file and an empty one give the same empty answer.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

// Runs a task to its end while a test keeps the event loop turning (network replies, workers).
template<typename T>
class Running {
public:
    explicit Running(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        // The coroutine shares ownership of the state and never touches this object, so it may
        // outlive it.
        startDetached(run(std::move(task), m_state), QStringLiteral("test task"));
    }
    bool finished() const { return m_state->done; }
    // Call once, after finished(): the value is moved out, and before the end there is none to
    // take.
    T result()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return std::move(*m_state->value);
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        // Set last on both paths, so a finished task already holds its value or its error.
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

} // namespace norvale::test
