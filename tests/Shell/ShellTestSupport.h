#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellicor::test {

// Two colours equal within one step of 8-bit rounding, per channel.
::testing::AssertionResult colorsMatch(const QColor& actual, const QColor& expected);

// The widget drawn to an image at its current size (laid out first).
QImage grabbedImage(QWidget& widget);

// A plain window of the workspace's light or dark palette, for widgets
// that must be laid out and drawn.
QPalette lightPalette();
QPalette darkPalette();

} // namespace vellicor::test
