#include "features/ai_assistant/application/ai_chat_open_bus.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvale;

// Each request is a new counter, so the assistant's button tells a new request from one it has
// handled already; nothing is published before the first.
TEST(AiChatOpenBusTest, EachRequestCountsOneAndIsPublished)
{
    AiChatOpenBus bus;
    EXPECT_FALSE(bus.state().has_value());
    QSignalSpy published(&bus, &AiChatOpenBus::stateChanged);

    bus.fire();
    bus.fire();
    ASSERT_TRUE(bus.state().has_value());
    EXPECT_EQ(bus.state()->counter, 2);
    ASSERT_EQ(published.count(), 2);
    EXPECT_EQ(published.at(0).at(0).value<AiChatOpenEvent>(), AiChatOpenEvent{1});
    EXPECT_EQ(published.at(1).at(0).value<AiChatOpenEvent>(), AiChatOpenEvent{2});
}

// The application's one bus: the shortcut and the assistant's button read the same.
TEST(AiChatOpenBusTest, TheProviderHandsOutOneBus)
{
    ProviderContainer container;
    const auto bus = container.read(aiChatOpenRequestProvider);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus, container.read(aiChatOpenRequestProvider));
}
