#pragma once

namespace quorin::calendar_engine {

// Lets accessibility services read a calendar page as its list of labelled regions (time
// slots, cells, header cells, tiles, +N markers); the page draws them all itself, so they
// have no widgets of their own. Installed once, on the first page made.
void installPageAccessibility();

} // namespace quorin::calendar_engine
