#include "app/features/mail/ui/details/mail_quoted_text.h"

#include "app/core/html/bounded_html.h"
#include "app/features/mail/ui/body/mail_html_writer.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <string_view>

namespace quorin::mail_ui {

namespace {

QString attributeOf(const GumboNode *node, const char *name)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&node->v.element.attributes, name);
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

// Whether the element's class list holds `name`, read in place.
bool hasClass(const GumboNode *node, std::string_view name)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&node->v.element.attributes, "class");
    if (!attribute)
        return false;
    const std::string_view classes(attribute->value);
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    std::size_t from = 0;
    while (from < classes.size()) {
        while (from < classes.size() && isBlank(classes[from]))
            ++from;
        std::size_t to = from;
        while (to < classes.size() && !isBlank(classes[to]))
            ++to;
        if (classes.substr(from, to - from) == name)
            return true;
        from = to;
    }
    return false;
}

bool isFurniture(const GumboNode *node)
{
    if (!html::isElement(node))
        return false;
    switch (node->v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
        return true;
    default:
        return false;
    }
}

// The elements below `top` in document order.
QList<const GumboNode *> elementsOf(const GumboNode *top)
{
    QList<const GumboNode *> elements;
    html::walkTree(top, [&elements, top](const GumboNode *node) {
        if (!html::isElement(node))
            return node->type == GUMBO_NODE_DOCUMENT;
        if (node != top)
            elements << node;
        return true;
    });
    return elements;
}

const QList<QRegularExpression> &headerPatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        for (const char *pattern : {"On\\s+.+?\\s+wrote:", "From:\\s*.+", "Sent:\\s*.+", "Date:\\s*.+", "Subject:\\s*.+",
                                    "To:\\s*.+", "De:\\s*.+", "Von:\\s*.+", "Enviado:\\s*.+", "Envoyé:\\s*.+",
                                    "Gesendet:\\s*.+"})
            list << QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption);
        return list;
    }();
    return patterns;
}

} // namespace

MailBodyParts detectQuotedText(const QString &html)
{
    if (html.trimmed().isEmpty())
        return {};
    const html::BoundedHtml parsed(html.toUtf8(), html::kWholeInput);
    const GumboNode *body = parsed.body();
    QSet<const GumboNode *> detached;
    HtmlWriteRules rules;
    rules.skip = [&detached](const GumboNode *node) { return isFurniture(node) || detached.contains(node); };
    const auto isDetached = [&detached](const GumboNode *node) {
        for (const GumboNode *up = node; up; up = up->parent) {
            if (detached.contains(up))
                return true;
        }
        return false;
    };

    QStringList quoted;
    const QList<const GumboNode *> all = elementsOf(parsed.document());
    const auto matching = [&all](const std::function<bool(const GumboNode *)> &test) {
        QList<const GumboNode *> found;
        for (const GumboNode *node : all) {
            if (!isFurniture(node) && test(node))
                found << node;
        }
        return found;
    };
    QList<const GumboNode *> quotes;
    quotes << matching([](const GumboNode *n) { return hasClass(n, "gmail_quote"); })
           << matching([](const GumboNode *n) { return hasClass(n, "gmail_attr"); })
           << matching([](const GumboNode *n) { return n->v.element.tag == GUMBO_TAG_BLOCKQUOTE; })
           << matching([](const GumboNode *n) { return hasClass(n, "yahoo_quoted"); })
           << matching([](const GumboNode *n) { return hasClass(n, "moz-cite-prefix"); });
    for (const GumboNode *node : std::as_const(quotes)) {
        // A quote inside one already taken went with it: its markup is empty now.
        if (isDetached(node->parent)) {
            quoted << QString();
            continue;
        }
        quoted << writeHtml(node, rules);
        detached.insert(node);
    }

    if (quoted.isEmpty() && body) {
        // The first element whose text begins with a reply header, with what follows it.
        const GumboNode *header = nullptr;
        for (const GumboNode *node : elementsOf(body)) {
            if (isFurniture(node))
                continue;
            const QString text = htmlTextOf(node, rules).replace(QChar(0xa0), QLatin1Char(' ')).trimmed();
            const bool reads = std::any_of(headerPatterns().begin(), headerPatterns().end(), [&text](const QRegularExpression &pattern) {
                const QRegularExpressionMatch match = pattern.match(text);
                return match.hasMatch() && match.capturedStart() == 0;
            });
            if (reads) {
                header = node;
                break;
            }
        }
        if (header && header->parent && html::isElement(header->parent)) {
            const GumboVector &siblings = header->parent->v.element.children;
            bool from = false;
            QString tail;
            for (unsigned i = 0; i < siblings.length; ++i) {
                const auto *sibling = static_cast<const GumboNode *>(siblings.data[i]);
                from = from || sibling == header;
                if (!from)
                    continue;
                if (html::isElement(sibling))
                    tail += writeHtml(sibling, rules);
                else if (html::isText(sibling) && !QString::fromUtf8(sibling->v.text.text).trimmed().isEmpty())
                    tail += QString::fromUtf8(sibling->v.text.text).toHtmlEscaped();
                detached.insert(sibling);
            }
            quoted << tail;
        }
    }

    if (quoted.isEmpty()) {
        const QList<const GumboNode *> containers =
            matching([](const GumboNode *n) { return attributeOf(n, "id") == QLatin1String("mail-editor-reference-message-container"); })
            + matching([](const GumboNode *n) { return attributeOf(n, "data-outlook-triage") == QLatin1String("container"); });
        if (!containers.isEmpty()) {
            quoted << writeHtml(containers.first(), rules);
            detached.insert(containers.first());
        }
    }

    MailBodyParts parts;
    parts.main = body ? writeHtml(body, rules, false).trimmed() : QString();
    QStringList kept;
    for (const QString &entry : std::as_const(quoted)) {
        if (!entry.trimmed().isEmpty())
            kept << entry;
    }
    parts.quoted = kept.join(QLatin1Char('\n'));
    if (!parts.main.isEmpty() || parts.quoted.isEmpty())
        return parts;
    return {html.trimmed(), QString()};
}

} // namespace quorin::mail_ui
