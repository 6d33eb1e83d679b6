#pragma once

#include <QList>
#include <QString>

#include <gumbo.h>

#include <functional>
#include <utility>

namespace quorin::mail_ui {

using HtmlAttributes = QList<std::pair<QString, QString>>;

// How a parsed tree is written back: elements left out with everything in them, and a
// change of an element's attributes (tag name and attributes as written).
struct HtmlWriteRules {
    std::function<bool(const GumboNode *)> skip;
    std::function<void(const GumboNode *, const QString &tag, HtmlAttributes &)> attributes;
};

// The element's lower-case tag name, for unknown elements the one written.
QString htmlTagName(const GumboNode *node);
// The element's markup (outer: with its own tags), walked without recursion.
QString writeHtml(const GumboNode *top, const HtmlWriteRules &rules = {}, bool outer = true);
// The text of every text node below the node, in order.
QString htmlTextOf(const GumboNode *node, const HtmlWriteRules &rules = {});

} // namespace quorin::mail_ui
