#pragma once

// Addresses the main window links to.

namespace quorin {

// The invite page of the users' community chat workspace.
inline constexpr char kCommunityInviteUrl[] = "https://quorin.app/community";

// A favicon drawn as a dark glyph on a transparent ground: the sidebar inverts it in the
// dark theme so it stays visible.
inline constexpr char kDarkGlyphFaviconUrl[] = "https://github.githubassets.com/favicons/favicon.png";

} // namespace quorin
