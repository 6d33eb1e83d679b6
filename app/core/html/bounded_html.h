#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <gumbo.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace quorin::html {

// Outside HTML is parsed with these bounds: a longer input is cut at a tag boundary, and
// start tags nested deeper than the depth bound are left out (their content stays, one
// level up), as browsers do with very deep documents. The parser's cost grows with the
// nesting depth for each tag, so the depth bound is what keeps the time linear.
inline constexpr qsizetype kMaxHtmlBytes = 2 * 1024 * 1024;
inline constexpr int kMaxNestingDepth = 256;
// The size bound for HTML that is shown to a person (a mail's body): none, since a cut
// would hide the end of what was sent. The nesting bound still keeps the parse linear.
inline constexpr qsizetype kWholeInput = std::numeric_limits<qsizetype>::max();

// `html` with at most `maxDepth` open elements at any point: the start tags beyond it are
// dropped. Void elements, self-closing tags and the elements HTML closes by itself (p, li,
// td...) do not count; comments and the text of script, style and the like are kept as
// they are.
QByteArray withBoundedNesting(QByteArrayView html, int maxDepth = kMaxNestingDepth);

// The first `maxBytes` of `html` at most, cut before a tag that would be split and never
// inside a UTF-8 sequence.
QByteArrayView boundedPrefix(QByteArrayView html, qsizetype maxBytes = kMaxHtmlBytes);

// One parse of outside HTML (UTF-8), within the bounds above, with the parser's error
// list off (it copies the open-element stack for every error). Owns the tree.
class BoundedHtml
{
public:
    explicit BoundedHtml(QByteArrayView utf8, qsizetype maxBytes = kMaxHtmlBytes, int maxDepth = kMaxNestingDepth);
    ~BoundedHtml();
    BoundedHtml(const BoundedHtml &) = delete;
    BoundedHtml &operator=(const BoundedHtml &) = delete;

    const GumboNode *root() const { return m_output->root; }
    const GumboNode *document() const { return m_output->document; }
    // The <body> element (the parser always makes one for a document).
    const GumboNode *body() const;
    // Whether the input was longer than the size bound and was cut.
    bool wasCut() const { return m_cut; }
    // The memory the parse holds, in bytes: the tree and what the parser kept on the way.
    std::size_t peakBytes() const { return m_arenaBytes; }

private:
    static void *allocate(void *self, std::size_t size);
    static void release(void *self, void *pointer);

    // The parser's memory comes from large chunks owned by this object and goes back all
    // at once with it: no walk over the tree to free it node by node. Small blocks the
    // parser lets go are reused for blocks of the same size class.
    static constexpr int kSizeClasses = 32;
    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    unsigned char *m_chunkNext = nullptr;
    std::size_t m_chunkLeft = 0;
    std::size_t m_arenaBytes = 0;
    void *m_freeBlocks[kSizeClasses] = {};
    bool m_cut = false;
    // The parsed text: the tree's original-text pieces point into it.
    QByteArray m_input;
    GumboOptions m_options;
    GumboOutput *m_output = nullptr;
};

// The most memory one parse on this thread held since the last reset, in bytes: how the
// bound on the parser's memory is checked from outside a reader.
std::size_t largestParseBytesOnThisThread();
void resetLargestParseBytesOnThisThread();

inline const GumboNode *childAt(const GumboNode *node, unsigned index)
{
    return static_cast<const GumboNode *>(node->v.element.children.data[index]);
}

inline bool isElement(const GumboNode *node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

inline bool isText(const GumboNode *node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// An element's tag name in lower case; an element the parser does not know (a custom
// one, such as an emoji) keeps its name only in the source text.
inline QString elementTag(const GumboNode *node)
{
    if (node->v.element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(node->v.element.tag));
    GumboStringPiece piece = node->v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, static_cast<qsizetype>(piece.length)).toLower();
}

// An element's attribute, empty when it has none of that name.
inline QString elementAttribute(const GumboNode *node, const char *name)
{
    const GumboAttribute *found = gumbo_get_attribute(&node->v.element.attributes, name);
    return found ? QString::fromUtf8(found->value) : QString();
}

inline bool elementHasClass(const GumboNode *node, QLatin1String name)
{
    return elementAttribute(node, "class").split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(name);
}

// Walks the tree under `top` (itself included) in document order with an explicit stack:
// `enter(node)` before a node's children, returning whether to visit them; `leave(node)`
// after them, for the nodes whose children were visited. The document node's children
// are walked like an element's.
template <typename Enter, typename Leave>
void walkTree(const GumboNode *top, Enter &&enter, Leave &&leave)
{
    struct Frame {
        const GumboNode *node;
        unsigned next;
    };
    const auto childrenOf = [](const GumboNode *node) -> const GumboVector * {
        if (node->type == GUMBO_NODE_DOCUMENT)
            return &node->v.document.children;
        if (isElement(node))
            return &node->v.element.children;
        return nullptr;
    };
    std::vector<Frame> stack;
    if (!enter(top) || !childrenOf(top))
        return;
    stack.push_back({top, 0});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const GumboVector *children = childrenOf(frame.node);
        if (frame.next < children->length) {
            const auto *child = static_cast<const GumboNode *>(children->data[frame.next++]);
            if (enter(child) && childrenOf(child))
                stack.push_back({child, 0});
            continue;
        }
        const GumboNode *done = frame.node;
        stack.pop_back();
        leave(done);
    }
}

template <typename Enter>
void walkTree(const GumboNode *top, Enter &&enter)
{
    walkTree(top, std::forward<Enter>(enter), [](const GumboNode *) {});
}

} // namespace quorin::html
