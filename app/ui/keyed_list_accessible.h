#pragma once

class QAccessibleInterface;

namespace quorin::ui {

class KeyedListArea;

// The master list as assistive tools read it: a list of the rows on screen, each named by
// the texts it paints, selected as the list selects and pressed as a tap on it opens it.
QAccessibleInterface *createKeyedListAccessible(KeyedListArea *list);

} // namespace quorin::ui
