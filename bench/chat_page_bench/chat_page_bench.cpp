// The assistant's chat page over a stored conversation of 2,000 messages, in a 1280 × 800 window.
// - From loading the conversation to the page painted at its end: target at most 100 ms.
// - A scroll through the whole conversation, 120 pixels a frame, from its end to its start: the
//   slowest frame (the scroll step and the repaint), target at most 16 ms.

#include "../support/bench_figures.h"

#include "core/base/clock.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/presentation/agent_chat_screen.h"
#include "features/products/application/base_products.h"
#include "shared/theme/theme_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

constexpr int kMessages = 2000;

AiConversation conversation(int run)
{
    AiConversation c;
    c.id = u"c%1"_s.arg(run);
    c.title = u"محادثة طويلة"_s;
    const QString words = u"شنو مبيعات اليوم وكم بعت من الشاي والسكر والرز، وشنو المنتجات الناقصة بالمخزون؟ "_s;
    for (int i = 0; i < kMessages; ++i) {
        AgentMessage m;
        // Ids of their own each run: a new conversation builds new views.
        m.id = u"r%1-m%2"_s.arg(run).arg(i);
        m.role = i % 2 ? AgentRole::assistant : AgentRole::user;
        // From a short question to a reply of several lines.
        m.text = words.repeated(1 + (i * 7) % 5).left(20 + (i * 37) % 400);
        m.createdAt = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000LL + i * 1000LL, Qt::UTC);
        c.messages.append(m);
    }
    return c;
}

struct World {
    FakeClock clock;
    std::unique_ptr<AgentChatController> controller;
    std::shared_ptr<BaseProducts> products = BaseProducts::fixed({});
    QWidget window;
    // The application's theme and its style sheet, as the page is shown in the application.
    ThemeController theme{ThemeMode::light};
    AgentChatScreen *screen = nullptr;

    World()
    {
        theme.follow(&window);
        AgentChatController::Services services;
        services.clock = &clock;
        services.send = [](AgentTurn) -> QCoro::Task<AgentChatResult> { co_return AgentChatResult{}; };
        services.isOffline = []() -> QCoro::Task<bool> { co_return false; };
        controller = std::make_unique<AgentChatController>(std::move(services));
        AgentChatScreen::Services page;
        page.views.controller = controller.get();
        page.views.products = products;
        page.views.clock = &clock;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(1280, 800);
        screen = new AgentChatScreen(std::move(page), &window);
        screen->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
    }
};

World &world()
{
    static World w;
    return w;
}

void BM_LoadedConversationPainted(benchmark::State &state)
{
    World &w = world();
    bench::Figure figure("chat_page_bench", "a stored conversation of 2,000 messages from its loading to the page painted",
                         100, "ms");
    int run = 0;
    for (auto _ : state) {
        const AiConversation c = conversation(run++);
        QElapsedTimer timer;
        timer.start();
        w.controller->loadConversation(c);
        QCoreApplication::processEvents();
        w.window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        w.controller->newChat();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_LoadedConversationPainted)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_ScrollThroughTheConversation(benchmark::State &state)
{
    World &w = world();
    bench::Figure slowest("chat_page_bench", "the slowest frame of a scroll through 2,000 messages, 120 px a frame", 16, "ms");
    bench::Figure typical("chat_page_bench", "the median frame of that scroll", bench::kNoTarget, "ms");
    int run = 100;
    for (auto _ : state) {
        state.PauseTiming();
        w.controller->loadConversation(conversation(run++));
        QCoreApplication::processEvents();
        w.window.repaint();
        QScrollBar *bar = w.screen->messageList()->verticalScrollBar();
        state.ResumeTiming();
        std::vector<double> frames;
        while (bar->value() > 0) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(std::max(0, bar->value() - 120));
            QCoreApplication::processEvents();
            w.window.repaint();
            frames.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        slowest.add(frames.empty() ? 0 : frames.back());
        typical.add(frames.empty() ? 0 : frames[frames.size() / 2]);
        state.PauseTiming();
        w.controller->newChat();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    slowest.report();
    typical.report();
}
BENCHMARK(BM_ScrollThroughTheConversation)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace
