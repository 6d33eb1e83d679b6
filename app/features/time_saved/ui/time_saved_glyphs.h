#pragma once

// The glyphs of the app's icon font that the time-saved screens use.

namespace quorin::time_saved_glyphs {

inline constexpr char32_t kClose = 59423;
inline constexpr char32_t kArrow = 59399;
inline constexpr char32_t kNoLogo = 59413;
inline constexpr char32_t kInfo = 59477;
inline constexpr char32_t kDropDown = 59682;
inline constexpr char32_t kDownload = 59431;

} // namespace quorin::time_saved_glyphs
