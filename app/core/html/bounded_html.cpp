#include "app/core/html/bounded_html.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace quorin::html {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool isTagNameEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>';
}

bool nameIn(const QByteArray &name, std::initializer_list<const char *> names)
{
    for (const char *candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// Elements that never hold children.
bool isVoidName(const QByteArray &name)
{
    return nameIn(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                         "input", "keygen", "link", "menuitem", "meta", "param", "source", "track", "wbr"});
}

// Elements a later sibling start tag closes, so that they cannot stack up by themselves.
bool isClosedBySibling(const QByteArray &name)
{
    return nameIn(name, {"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot",
                         "rb", "rt", "rtc", "rp", "colgroup", "caption"});
}

// Elements whose content is text up to their own end tag.
bool isRawText(const QByteArray &name)
{
    return nameIn(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"});
}

// The end of the tag that starts at `from` ("<" already read): the index after its ">",
// or the input's end. Quoted attribute values may hold ">".
qsizetype tagEnd(QByteArrayView html, qsizetype from)
{
    char quote = 0;
    for (qsizetype i = from; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            // A quote only opens a value right after "=" (blanks between allowed).
            qsizetype back = i - 1;
            while (back > from && (html[back] == ' ' || html[back] == '\t' || html[back] == '\n' || html[back] == '\r'))
                --back;
            if (back > from && html[back] == '=')
                quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return html.size();
}

QByteArray tagNameAt(QByteArrayView html, qsizetype from)
{
    QByteArray name;
    for (qsizetype i = from; i < html.size() && !isTagNameEnd(html[i]); ++i)
        name += asciiLower(html[i]);
    return name;
}

// The index of the "</name" that ends a raw-text element, or the input's end.
qsizetype rawTextEnd(QByteArrayView html, qsizetype from, const QByteArray &name)
{
    for (qsizetype i = from; i + 2 + name.size() <= html.size(); ++i) {
        if (html[i] != '<' || html[i + 1] != '/')
            continue;
        bool same = true;
        for (qsizetype k = 0; k < name.size() && same; ++k)
            same = asciiLower(html[i + 2 + k]) == name[k];
        if (same && (i + 2 + name.size() == html.size() || isTagNameEnd(html[i + 2 + name.size()])))
            return i;
    }
    return html.size();
}

} // namespace

QByteArray withBoundedNesting(QByteArrayView html, int maxDepth)
{
    QByteArray out;
    out.reserve(html.size());
    QHash<QByteArray, int> openByName;
    int depth = 0;
    qsizetype copiedUpTo = 0;
    qsizetype i = 0;
    const auto copyUpTo = [&](qsizetype end) {
        out.append(html.sliced(copiedUpTo, end - copiedUpTo));
        copiedUpTo = end;
    };
    while (i < html.size()) {
        const qsizetype open = html.indexOf('<', i);
        if (open < 0 || open + 1 >= html.size())
            break;
        const char next = html[open + 1];
        if (next == '!') {
            // A comment, a doctype or a CDATA section: kept as it stands.
            if (html.sliced(open).startsWith("<!--")) {
                const qsizetype close = html.indexOf("-->", open + 4);
                i = close < 0 ? html.size() : close + 3;
            } else {
                i = tagEnd(html, open + 2);
            }
            continue;
        }
        if (next == '/' && open + 2 < html.size() && isAsciiLetter(html[open + 2])) {
            const QByteArray name = tagNameAt(html, open + 2);
            if (auto found = openByName.find(name); found != openByName.end() && *found > 0) {
                --*found;
                --depth;
            }
            i = tagEnd(html, open + 2);
            continue;
        }
        if (!isAsciiLetter(next)) {
            i = open + 1;
            continue;
        }
        const QByteArray name = tagNameAt(html, open + 1);
        const qsizetype end = tagEnd(html, open + 1);
        const bool selfClosing = end >= 2 && html[end - 1] == '>' && html[end - 2] == '/';
        if (isRawText(name)) {
            i = rawTextEnd(html, end, name);
            continue;
        }
        i = end;
        if (selfClosing || isVoidName(name) || isClosedBySibling(name))
            continue;
        if (depth >= maxDepth) {
            copyUpTo(open);
            copiedUpTo = end; // the start tag is left out, its content stays
            continue;
        }
        ++depth;
        ++openByName[name];
    }
    copyUpTo(html.size());
    return out;
}

QByteArrayView boundedPrefix(QByteArrayView html, qsizetype maxBytes)
{
    if (html.size() <= maxBytes)
        return html;
    qsizetype cut = maxBytes;
    // Never inside a UTF-8 sequence: step back over continuation bytes.
    while (cut > 0 && (uchar(html[cut]) & 0xC0) == 0x80)
        --cut;
    // Never inside a tag: cut before the last "<" whose ">" lies beyond the cut.
    const qsizetype lastOpen = html.first(cut).lastIndexOf('<');
    if (lastOpen >= 0 && html.first(cut).sliced(lastOpen).indexOf('>') < 0)
        cut = lastOpen;
    return html.first(cut);
}

BoundedHtml::BoundedHtml(QByteArrayView utf8, qsizetype maxBytes, int maxDepth)
    : m_options(kGumboDefaultOptions)
{
    const QByteArrayView prefix = boundedPrefix(utf8, maxBytes);
    m_cut = prefix.size() < utf8.size();
    m_input = withBoundedNesting(prefix, maxDepth);
    m_options.max_errors = 0;
    m_options.allocator = &BoundedHtml::allocate;
    m_options.deallocator = &BoundedHtml::release;
    m_options.userdata = this;
    m_output = gumbo_parse_with_options(&m_options, m_input.constData(), std::size_t(m_input.size()));
}

namespace {
thread_local std::size_t largestParseBytes = 0;
}

std::size_t largestParseBytesOnThisThread()
{
    return largestParseBytes;
}

void resetLargestParseBytesOnThisThread()
{
    largestParseBytes = 0;
}

BoundedHtml::~BoundedHtml()
{
    // The tree lives in the chunks, which go with this object.
    largestParseBytes = std::max(largestParseBytes, m_arenaBytes);
}

const GumboNode *BoundedHtml::body() const
{
    const GumboNode *top = root();
    for (unsigned i = 0; i < top->v.element.children.length; ++i) {
        const GumboNode *node = childAt(top, i);
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY)
            return node;
    }
    return nullptr;
}

// Each block carries its size class in front, so that a released small block can be
// found again for the next block of its class.
namespace {
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);
constexpr std::size_t kClassStep = alignof(std::max_align_t);
constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::size_t kLargeClass = std::size_t(-1);
} // namespace

void *BoundedHtml::allocate(void *self, std::size_t size)
{
    auto *parse = static_cast<BoundedHtml *>(self);
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + kClassStep - 1) / kClassStep * kClassStep;
    const std::size_t sizeClass = rounded / kClassStep - 1;
    const bool small = sizeClass < std::size_t(kSizeClasses);
    if (small && parse->m_freeBlocks[sizeClass]) {
        void *block = parse->m_freeBlocks[sizeClass];
        std::memcpy(&parse->m_freeBlocks[sizeClass], block, sizeof(void *));
        return block;
    }
    const std::size_t needed = rounded + kBlockHeader;
    if (needed > parse->m_chunkLeft) {
        const std::size_t chunk = std::max(needed, kChunkBytes);
        parse->m_chunks.push_back(std::make_unique_for_overwrite<unsigned char[]>(chunk));
        parse->m_chunkNext = parse->m_chunks.back().get();
        parse->m_chunkLeft = chunk;
        parse->m_arenaBytes += chunk;
    }
    unsigned char *block = parse->m_chunkNext;
    parse->m_chunkNext += needed;
    parse->m_chunkLeft -= needed;
    const std::size_t stored = small ? sizeClass : kLargeClass;
    std::memcpy(block, &stored, sizeof stored);
    return block + kBlockHeader;
}

void BoundedHtml::release(void *self, void *pointer)
{
    if (!pointer)
        return;
    auto *parse = static_cast<BoundedHtml *>(self);
    std::size_t sizeClass = 0;
    std::memcpy(&sizeClass, static_cast<unsigned char *>(pointer) - kBlockHeader, sizeof sizeClass);
    if (sizeClass == kLargeClass)
        return; // stays in its chunk until the parse goes
    std::memcpy(pointer, &parse->m_freeBlocks[sizeClass], sizeof(void *));
    parse->m_freeBlocks[sizeClass] = pointer;
}

} // namespace quorin::html
