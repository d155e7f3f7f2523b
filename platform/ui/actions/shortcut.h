#pragma once
// Shortcut keys as the class library stores them: a virtual-key code with modifier bits
// (Ctrl+E = 16453), spelled "Ctrl+E", "F1", "Alt+Ins" in menus.
#include "base/ansistring.h"

#include <cstdint>

using TShortCut = std::uint16_t;

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// Virtual-key codes used by the windows.
namespace vk {
constexpr std::uint8_t Back = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20,
                       Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26,
                       Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E, Add = 0x6B,
                       Subtract = 0x6D, F1 = 0x70;
}

constexpr TShortCut ShortCut(std::uint8_t key, TShortCut modifiers) { return TShortCut(key | modifiers); }

// "Ctrl+Shift+F5"; "" for none or a key without a name.
AnsiString ShortCutToText(TShortCut shortCut);
// The reverse, ignoring case; 0 for text that names no key.
TShortCut TextToShortCut(const AnsiString& text);

class QKeyEvent;
// The shortcut a key press spells; 0 for a modifier alone or a key without a code.
TShortCut ShortCutOf(const QKeyEvent& event);
