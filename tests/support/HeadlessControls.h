// A headless window system and a fresh application for every test.
#pragma once

#include <gtest/gtest.h>

#include "platform/Backend.h"
#include "ui/TApplication.h"

class HeadlessControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownPlatform();
    ASSERT_TRUE(InitPlatformWith("headless"));
    InitControls();
  }
  void TearDown() override {
    DoneControls();
    ShutdownPlatform();
  }
};
