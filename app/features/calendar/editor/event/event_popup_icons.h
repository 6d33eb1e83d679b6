/*
 * Names the glyphs the popup draws as UTF-32 code points, fixed at compile time and shared by all
 * files that include them.
 */
#pragma once

// The icon-font code points of the event popup.

namespace quorin::event_popup::icons {

inline constexpr char32_t kDuplicate = 59430;
inline constexpr char32_t kDelete = 59594;
inline constexpr char32_t kConfirm = 59414;
inline constexpr char32_t kCancel = 59423;
inline constexpr char32_t kLocation = 59538;
inline constexpr char32_t kDescription = 59438;
inline constexpr char32_t kGuests = 59466;
inline constexpr char32_t kChevron = 59579;
inline constexpr char32_t kBell = 59528;
inline constexpr char32_t kVideo = 59408;
// The same glyph as `kDuplicate`, under its own name so that either can change alone.
inline constexpr char32_t kCopy = 59430;
inline constexpr char32_t kAccepted = 59413;
inline constexpr char32_t kTentative = 59472;
inline constexpr char32_t kDeclined = 59420;
// Shares its glyph with `kDeclined`.
inline constexpr char32_t kRemove = 59420;
inline constexpr char32_t kWaiting = 59606;
inline constexpr char32_t kRepeat = 59540;
inline constexpr char32_t kTime = 59541;

} // namespace quorin::event_popup::icons
