#pragma once
// The colour scheme the program's pages are drawn in.
//
// Every shipped style has a light and a dark variant. A page the program marks carries the scheme
// on its root element (data-color-scheme="light" or "dark") and links the style folder's scheme
// layer (kSchemeSheet), so the pane shows the same scheme as the window around it whatever the
// browser engine itself prefers, and a page already shown switches when only the mark changes. An
// unmarked page (one the command line renders) leaves the choice to the browser that opens it.
#include <string_view>

namespace brontle {

enum class TBRColorScheme { Unmarked, Light, Dark };

// The root element's attribute and the layer every marked page links. The layer comes with the
// base style, so every style has it; a style may carry its own in its place.
inline constexpr std::string_view kColorSchemeAttribute = "data-color-scheme";
inline constexpr std::string_view kSchemeSheet = "scheme.css";

// "light", "dark", or empty for an unmarked page.
std::string_view ColorSchemeName(TBRColorScheme scheme);

// The scheme pages rendered from now on are marked with (any thread may render); unmarked until
// the program sets one.
void SetPageColorScheme(TBRColorScheme scheme);
TBRColorScheme PageColorScheme();

} // namespace brontle
