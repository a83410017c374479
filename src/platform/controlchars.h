// Control characters: the one rule for what outside text may not carry into
// a protocol line, a link, a command line, a header or a file record, and
// for what must not reach a terminal unmasked.
#pragma once

namespace rozsyl {

// C0 (below 32: line breaks and tab among them) or DEL.
constexpr bool IsControlCharacter(char16_t c) { return c < 32 || c == 127; }

// The same or C1 (U+0080 to U+009F), which a terminal may take as the start
// of an escape sequence: what text shown to the user has masked.
constexpr bool IsTerminalControl(char16_t c) {
    return IsControlCharacter(c) || (c >= 0x80 && c < 0xA0);
}

}  // namespace rozsyl
