// A dark palette for the Fusion style, as desktop dark themes give: what
// `zun --dark` shows, and what the tests check the window's colours against.
#pragma once
#include <QPalette>

QPalette DarkPalette();
