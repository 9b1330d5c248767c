#include "platform/machine/code_page_437.h"

namespace platform {

namespace {

// Code page 437 from 0x80 on; below that the printable range is ASCII.
constexpr char32_t kCp437High[] =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof kCp437High / sizeof kCp437High[0] == 129);
static_assert(kCp437High[0x00] == U'Ç' && kCp437High[0x50] == U'╨' && kCp437High[0x7F] == U'\u00A0');

}  // namespace

char32_t cp437ToUnicode(uint8_t c) { return c >= 0x80 ? kCp437High[c - 0x80] : char32_t(c); }

}  // namespace platform
