#include <gtest/gtest.h>

#include <QApplication>

TEST(Window, RunsOnTheOffscreenPlatform) { EXPECT_EQ(QApplication::platformName(), "offscreen"); }
