/*
 * Checks a registry that maps integer command ids to handlers: add accepts one non-empty handler
 * per id and reports refusals, run calls the matching handler and reports whether one existed, and
 * contains and ids show only accepted registrations.
 */
#include "shell/command_registry.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandRegistry, RunsTheHandlerOfTheIdAndNoOther)
{
    CommandRegistry registry;
    QList<int> ran;
    ASSERT_TRUE(registry.add(32804, [&] { ran << 32804; }));
    ASSERT_TRUE(registry.add(57665, [&] { ran << 57665; }));
    EXPECT_TRUE(registry.run(57665));
    EXPECT_TRUE(registry.run(32804));
    EXPECT_TRUE(registry.run(32804));
    // Each run calls its handler once, in call order, so the list follows the order of the runs,
    // not the order of registration.
    EXPECT_EQ(ran, (QList<int>{57665, 32804, 32804}));
}

TEST(CommandRegistry, UnknownIdIsNotHandled)
{
    CommandRegistry registry;
    bool ran = false;
    registry.add(32804, [&] { ran = true; });
    EXPECT_FALSE(registry.run(32805));
    EXPECT_FALSE(registry.run(0));
    EXPECT_FALSE(registry.contains(32805));
    EXPECT_FALSE(ran);
}

// Two owners of one command: the second is refused and the first keeps the command.
TEST(CommandRegistry, SecondHandlerForAnIdIsRefused)
{
    CommandRegistry registry;
    QString ran;
    ASSERT_TRUE(registry.add(32813, [&] { ran += QLatin1Char('a'); }));
    EXPECT_FALSE(registry.add(32813, [&] { ran += QLatin1Char('b'); }));
    // A default-constructed handler is refused too, so its id never becomes known.
    EXPECT_FALSE(registry.add(32814, CommandRegistry::Handler()));
    EXPECT_FALSE(registry.contains(32814));
    EXPECT_TRUE(registry.run(32813));
    EXPECT_EQ(ran, QStringLiteral("a"));
    EXPECT_EQ(registry.ids(), QList<int>{32813});
}

} // namespace
