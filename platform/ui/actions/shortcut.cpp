/*
 * Converts shortcuts between three forms: the packed TShortCut, its menu spelling and a Qt key
 * press. KeyText names a bare key code and serves both text directions, so writing and parsing
 * agree on the names. ShortCutOf maps Qt's key numbers to the same codes, which lets a pressed key
 * be compared directly with a stored shortcut. Nothing here keeps state between calls.
 */
#include "ui/actions/shortcut.h"

#include <QKeyEvent>

#include <cctype>
#include <cstdio>

namespace {

struct KeyName {
    std::uint8_t key;
    const char* name;
};
// A new row makes a key writable and readable as text; ShortCutOf needs its own case before a
// press can produce it.
constexpr KeyName kNames[] = {
    {vk::Back, "BkSp"},  {vk::Tab, "Tab"},    {vk::Escape, "Esc"},    {vk::Return, "Enter"},
    {vk::Space, "Space"}, {vk::Prior, "PgUp"}, {vk::Next, "PgDn"},    {vk::End, "End"},
    {vk::Home, "Home"},  {vk::Left, "Left"},  {vk::Up, "Up"},         {vk::Right, "Right"},
    {vk::Down, "Down"},  {vk::Insert, "Ins"}, {vk::Delete, "Del"},    {vk::Add, "+"},
    {vk::Subtract, "-"},
};

AnsiString KeyText(std::uint8_t key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return AnsiString(1, char(key));
    // Codes count up from F1, so F1 + 2 gives "F3".
    if (key >= vk::F1 && key < vk::F1 + 24)
        return "F" + std::to_string(key - vk::F1 + 1);
    for (const auto& n : kNames)
        if (n.key == key)
            return n.name;
    return {};
}

} // namespace

AnsiString ShortCutToText(TShortCut s)
{
    // The low byte is the key, the high bits the modifiers: 16453 is 0x4045, so key 0x45 ('E')
    // with scCtrl.
    const AnsiString key = KeyText(std::uint8_t(s & 0xFF));
    if (key.empty())
        return {};
    AnsiString out;
    if (s & scShift)
        out += "Shift+";
    if (s & scCtrl)
        out += "Ctrl+";
    if (s & scAlt)
        out += "Alt+";
    return out + key;
}

TShortCut TextToShortCut(const AnsiString& text)
{
    TShortCut mods = 0;
    std::string_view rest = text;
    auto eat = [&rest](std::string_view prefix) {
        // The text must be longer than the prefix: "Ctrl++" leaves "+", while a bare "Ctrl+" stays
        // whole, names no key and ends as 0.
        if (rest.size() > prefix.size() && AnsiSameText(rest.substr(0, prefix.size()), prefix)) {
            rest.remove_prefix(prefix.size());
            return true;
        }
        return false;
    };
    // Repeats until a pass removes nothing, so the modifiers may come in any order: "Alt+Ctrl+F5"
    // loses "Alt+" in the first pass and "Ctrl+" in the second.
    for (bool more = true; more;) {
        more = false;
        if (eat("Shift+")) { mods |= scShift; more = true; }
        if (eat("Ctrl+")) { mods |= scCtrl; more = true; }
        if (eat("Alt+")) { mods |= scAlt; more = true; }
    }
    // Searches the codes through KeyText instead of keeping a second table.
    for (int k = 1; k < 256; ++k)
        if (const AnsiString name = KeyText(std::uint8_t(k)); !name.empty() && AnsiSameText(name, rest))
            return TShortCut(k | mods);
    return 0;
}

TShortCut ShortCutOf(const QKeyEvent& e)
{
    const int k = e.key();
    std::uint8_t key = 0;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        key = std::uint8_t('A' + (k - Qt::Key_A));
    else if (k >= Qt::Key_0 && k <= Qt::Key_9)
        key = std::uint8_t('0' + (k - Qt::Key_0));
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        key = std::uint8_t(vk::F1 + (k - Qt::Key_F1));
    else {
        switch (k) {
        case Qt::Key_Backspace: key = vk::Back; break;
        // Qt reports Shift+Tab as Key_Backtab; the Shift is put back below, giving 0x2009.
        case Qt::Key_Tab: case Qt::Key_Backtab: key = vk::Tab; break;
        case Qt::Key_Escape: key = vk::Escape; break;
        case Qt::Key_Return: case Qt::Key_Enter: key = vk::Return; break;
        case Qt::Key_Space: key = vk::Space; break;
        case Qt::Key_PageUp: key = vk::Prior; break;
        case Qt::Key_PageDown: key = vk::Next; break;
        case Qt::Key_End: key = vk::End; break;
        case Qt::Key_Home: key = vk::Home; break;
        case Qt::Key_Left: key = vk::Left; break;
        case Qt::Key_Up: key = vk::Up; break;
        case Qt::Key_Right: key = vk::Right; break;
        case Qt::Key_Down: key = vk::Down; break;
        case Qt::Key_Insert: key = vk::Insert; break;
        case Qt::Key_Delete: key = vk::Delete; break;
        case Qt::Key_Plus: key = vk::Add; break;
        case Qt::Key_Minus: key = vk::Subtract; break;
        // A modifier pressed alone ends here too.
        default: return 0;
        }
    }
    TShortCut s = key;
    const Qt::KeyboardModifiers m = e.modifiers();
    // "+" is typed with Shift on most layouts; the key names the character.
    if ((m & Qt::ShiftModifier) && k != Qt::Key_Plus && k != Qt::Key_Backtab)
        s |= scShift;
    if (k == Qt::Key_Backtab)
        s |= scShift;
    if (m & Qt::ControlModifier)
        s |= scCtrl;
    if (m & Qt::AltModifier)
        s |= scAlt;
    return s;
}
