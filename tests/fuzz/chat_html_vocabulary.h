#pragma once

// The vocabulary of the chat message HTML, checked on gumbo's parse of a converter's
// output: only these elements and attributes, links only to web and mail addresses,
// pictures only from web addresses, styles only in the converters' own forms.

#include <gumbo.h>

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorin::chat_vocabulary {

inline QString tagName(const GumboElement &element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

inline bool isWebAddress(const QString &value)
{
    return value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Empty when the attribute is allowed, else what is wrong.
inline QString attributeProblem(const QString &tag, const QString &name, const QString &value)
{
    static const QSet<QString> kMentionClasses{QStringLiteral("user-mention"), QStringLiteral("usergroup-mention"),
                                               QStringLiteral("channel-mention"), QStringLiteral("broadcast-mention")};
    static const QSet<QString> kDivClasses{
        QStringLiteral("image-container"), QStringLiteral("video-container"), QStringLiteral("context-container"),
        QStringLiteral("attachment"), QStringLiteral("attachment-content"), QStringLiteral("attachment-content-wrapper"),
        QStringLiteral("service-info"), QStringLiteral("author-info"), QStringLiteral("title-section"),
        QStringLiteral("text-section"), QStringLiteral("blocks-section"), QStringLiteral("attachment-fields"),
        QStringLiteral("attachment-field"), QStringLiteral("attachment-footer"),
        QStringLiteral("forwarded-message-footer")};
    static const QRegularExpression kListStyle(
        QStringLiteral("^list-style-type:(disc|circle|square|decimal|lower-alpha|lower-roman)$"));
    static const QRegularExpression kBorderStyle(QStringLiteral(
        "^border-left: 3px solid #[0-9A-Fa-f]{3,8}; border-radius: 4px; padding-left: 8px; margin-top: 8px;$"));
    const bool mentionTag = tag == QLatin1String("span") || tag == QLatin1String("p");

    if (name == QLatin1String("href"))
        return tag == QLatin1String("a")
                && (isWebAddress(value) || value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            ? QString()
            : QStringLiteral("href");
    if (name == QLatin1String("src")) {
        static const QSet<QString> kPictures{QStringLiteral("emoji"), QStringLiteral("icon"), QStringLiteral("img"),
                                             QStringLiteral("serviceicon"), QStringLiteral("footericon")};
        return kPictures.contains(tag) && (isWebAddress(value) || value == QLatin1String("null")) ? QString()
                                                                                                  : QStringLiteral("src");
    }
    if (name == QLatin1String("style")) {
        if ((tag == QLatin1String("ul") || tag == QLatin1String("ol")) && kListStyle.match(value).hasMatch())
            return {};
        if (tag == QLatin1String("span") && value == QLatin1String("padding-right: 18px;"))
            return {};
        if (tag == QLatin1String("div") && kBorderStyle.match(value).hasMatch())
            return {};
        return QStringLiteral("style");
    }
    if (name == QLatin1String("class")) {
        if (mentionTag && kMentionClasses.contains(value))
            return {};
        if (tag == QLatin1String("div") && kDivClasses.contains(value))
            return {};
        if ((tag == QLatin1String("emoji") && value == QLatin1String("emoji"))
            || (tag == QLatin1String("a") && value == QLatin1String("link"))
            || (tag == QLatin1String("img") && value == QLatin1String("author-icon"))
            || (tag == QLatin1String("serviceicon") && value == QLatin1String("service-icon"))
            || (tag == QLatin1String("footericon") && value == QLatin1String("footer-icon")))
            return {};
        return QStringLiteral("class");
    }
    if (mentionTag
        && (name == QLatin1String("data-user-id") || name == QLatin1String("data-group-id")
            || name == QLatin1String("data-channel-id") || name == QLatin1String("data-range")))
        return {};
    if (tag == QLatin1String("emoji")
        && (name == QLatin1String("name") || name == QLatin1String("unicode") || name == QLatin1String("single")))
        return {};
    if ((tag == QLatin1String("icon") || tag == QLatin1String("img")) && name == QLatin1String("alt"))
        return {};
    if ((tag == QLatin1String("serviceicon") || tag == QLatin1String("footericon")) && name == QLatin1String("text"))
        return {};
    return QStringLiteral("attribute");
}

// Empty when the tree holds only the vocabulary, else the first thing outside it.
inline QString problemIn(const GumboNode *node)
{
    static const QSet<QString> kElements{
        QStringLiteral("html"), QStringLiteral("head"), QStringLiteral("body"), QStringLiteral("span"),
        QStringLiteral("p"), QStringLiteral("emoji"), QStringLiteral("a"), QStringLiteral("icon"),
        QStringLiteral("color"), QStringLiteral("strong"), QStringLiteral("em"), QStringLiteral("del"),
        QStringLiteral("code"), QStringLiteral("blockquote"), QStringLiteral("pre"), QStringLiteral("ul"),
        QStringLiteral("ol"), QStringLiteral("li"), QStringLiteral("h3"), QStringLiteral("hr"), QStringLiteral("br"),
        QStringLiteral("div"), QStringLiteral("img"), QStringLiteral("serviceicon"), QStringLiteral("footericon")};
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
        return {};
    const GumboVector &children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    if (node->type == GUMBO_NODE_ELEMENT) {
        const GumboElement &element = node->v.element;
        const QString tag = tagName(element);
        if (!kElements.contains(tag))
            return QStringLiteral("element <%1>").arg(tag);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            const QString name = QString::fromUtf8(attribute->name);
            const QString value = QString::fromUtf8(attribute->value);
            const QString problem = attributeProblem(tag, name, value);
            if (!problem.isEmpty())
                return QStringLiteral("<%1 %2=\"%3\">").arg(tag, name, value);
        }
    }
    for (unsigned i = 0; i < children.length; ++i) {
        const QString problem = problemIn(static_cast<const GumboNode *>(children.data[i]));
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

// Aborts, with the offending HTML, when the HTML leaves the vocabulary.
inline void requireVocabulary(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    const QString problem = problemIn(output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "HTML outside the vocabulary (%s):\n%s\n", qPrintable(problem), utf8.constData());
        std::abort();
    }
}

} // namespace quorin::chat_vocabulary
