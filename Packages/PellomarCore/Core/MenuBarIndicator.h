#pragma once

// The state of the menu-bar icon that a tool asks for.
enum class MenuBarIndicator { none, dot, filled, filledWithDot };
