/*
 * Ties stored virtual key codes to Linux keys through one fixed table of virtual key code, evdev
 * code, US keysym and whether the entry is matched by keysym. The table is the only state, and
 * lookups scan it in order and return the first match. find() goes from a stored code to its
 * entry, and virtualKeyCode() goes from a key event back to a stored code: first by keysym among
 * the entries matched that way, then by the key's position among all entries.
 */
#include "PellomarCore/Linux/StoredKeyCodes.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>

namespace StoredKeyCodes {

namespace {
// Values for the byKeysym field: false matches an entry by evdev code, true by keysym.
constexpr bool position = false;
constexpr bool function = true;

// virtual key code, evdev code, US keysym, matched by
// clang-format off
constexpr std::array<Key, 90> table{{
    {0, 30, XKB_KEY_a, position},           {1, 31, XKB_KEY_s, position},
    {2, 32, XKB_KEY_d, position},           {3, 33, XKB_KEY_f, position},
    {4, 35, XKB_KEY_h, position},           {5, 34, XKB_KEY_g, position},
    {6, 44, XKB_KEY_z, position},           {7, 45, XKB_KEY_x, position},
    {8, 46, XKB_KEY_c, position},           {9, 47, XKB_KEY_v, position},
    {11, 48, XKB_KEY_b, position},          {12, 16, XKB_KEY_q, position},
    {13, 17, XKB_KEY_w, position},          {14, 18, XKB_KEY_e, position},
    {15, 19, XKB_KEY_r, position},          {16, 21, XKB_KEY_y, position},
    {17, 20, XKB_KEY_t, position},          {18, 2, XKB_KEY_1, position},
    {19, 3, XKB_KEY_2, position},           {20, 4, XKB_KEY_3, position},
    {21, 5, XKB_KEY_4, position},           {22, 7, XKB_KEY_6, position},
    {23, 6, XKB_KEY_5, position},           {24, 13, XKB_KEY_equal, position},
    {25, 10, XKB_KEY_9, position},          {26, 8, XKB_KEY_7, position},
    {27, 12, XKB_KEY_minus, position},      {28, 9, XKB_KEY_8, position},
    {29, 11, XKB_KEY_0, position},          {30, 27, XKB_KEY_bracketright, position},
    {31, 24, XKB_KEY_o, position},          {32, 22, XKB_KEY_u, position},
    {33, 26, XKB_KEY_bracketleft, position}, {34, 23, XKB_KEY_i, position},
    {35, 25, XKB_KEY_p, position},          {36, 28, XKB_KEY_Return, function},
    {37, 38, XKB_KEY_l, position},          {38, 36, XKB_KEY_j, position},
    {39, 40, XKB_KEY_apostrophe, position}, {40, 37, XKB_KEY_k, position},
    {41, 39, XKB_KEY_semicolon, position},  {42, 43, XKB_KEY_backslash, position},
    {43, 51, XKB_KEY_comma, position},      {44, 53, XKB_KEY_slash, position},
    {45, 49, XKB_KEY_n, position},          {46, 50, XKB_KEY_m, position},
    {47, 52, XKB_KEY_period, position},     {48, 15, XKB_KEY_Tab, function},
    {49, 57, XKB_KEY_space, position},      {50, 41, XKB_KEY_grave, position},
    {51, 14, XKB_KEY_BackSpace, function},  {53, 1, XKB_KEY_Escape, function},
    // the keypad
    {65, 83, XKB_KEY_KP_Decimal, position}, {67, 55, XKB_KEY_KP_Multiply, position},
    {69, 78, XKB_KEY_KP_Add, position},     {75, 98, XKB_KEY_KP_Divide, position},
    {76, 96, XKB_KEY_KP_Enter, position},   {78, 74, XKB_KEY_KP_Subtract, position},
    {81, 117, XKB_KEY_KP_Equal, position},  {82, 82, XKB_KEY_KP_0, position},
    {83, 79, XKB_KEY_KP_1, position},       {84, 80, XKB_KEY_KP_2, position},
    {85, 81, XKB_KEY_KP_3, position},       {86, 75, XKB_KEY_KP_4, position},
    {87, 76, XKB_KEY_KP_5, position},       {88, 77, XKB_KEY_KP_6, position},
    {89, 71, XKB_KEY_KP_7, position},       {91, 72, XKB_KEY_KP_8, position},
    {92, 73, XKB_KEY_KP_9, position},
    // function keys
    {122, 59, XKB_KEY_F1, function},        {120, 60, XKB_KEY_F2, function},
    {99, 61, XKB_KEY_F3, function},         {118, 62, XKB_KEY_F4, function},
    {96, 63, XKB_KEY_F5, function},         {97, 64, XKB_KEY_F6, function},
    {98, 65, XKB_KEY_F7, function},         {100, 66, XKB_KEY_F8, function},
    {101, 67, XKB_KEY_F9, function},        {109, 68, XKB_KEY_F10, function},
    {103, 87, XKB_KEY_F11, function},       {111, 88, XKB_KEY_F12, function},
    // navigation
    {115, 102, XKB_KEY_Home, function},     {116, 104, XKB_KEY_Prior, function},
    {117, 111, XKB_KEY_Delete, function},   {119, 107, XKB_KEY_End, function},
    {121, 109, XKB_KEY_Next, function},     {123, 105, XKB_KEY_Left, function},
    {124, 106, XKB_KEY_Right, function},    {125, 108, XKB_KEY_Down, function},
    {126, 103, XKB_KEY_Up, function},
}};
// clang-format on
}  // namespace

// The span covers the static table, so it stays valid for the life of the program.
std::span<const Key> all() {
    return table;
}

// Codes the table skips, such as 10 or 52, give none.
std::optional<Key> find(std::uint32_t virtualKeyCode) {
    for (const auto& key : table)
        if (key.virtualKeyCode == virtualKeyCode) return key;
    return std::nullopt;
}

std::optional<std::uint32_t> virtualKeyCode(std::uint32_t x11KeyCode, std::uint32_t keysym) {
    // A keysym of 0 means unknown, so the event goes straight to the position pass.
    if (keysym != 0) {
        // Only entries matched by keysym take part here, so a letter's keysym never decides. An a
        // typed by the key at evdev 16 finds nothing here and yields 12 from its position, not 0.
        // A key remapped to Escape yields 53 wherever it sits.
        for (const auto& key : table)
            if (key.byKeysym && key.keysym == keysym) return key.virtualKeyCode;
    }
    // Anything else goes by position; so does a function key whose keysym a modifier
    // changed (Shift-Tab types ISO_Left_Tab).
    if (x11KeyCode < 8) return std::nullopt;
    // X key codes are evdev codes plus 8, as in x11KeyCode(), and the guard above keeps the
    // unsigned subtraction from wrapping. X key code 38 becomes evdev 30, which is code 0. This
    // pass checks every entry, including those matched by keysym, so an unknown keysym on the key
    // at evdev 1 still yields 53.
    for (const auto& key : table)
        if (key.evdevCode == x11KeyCode - 8) return key.virtualKeyCode;
    return std::nullopt;
}

}  // namespace StoredKeyCodes
