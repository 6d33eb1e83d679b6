#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quorin::emoji {

enum class EmojiQualification { fullyQualified, minimallyQualified, unqualified, component };

// One emoji of the Unicode set, a light handle into the table generated at build time.
class EmojiEntry {
public:
    explicit EmojiEntry(int index) : m_index(index) {}

    // The fully qualified character sequence, "😄".
    QString character() const;
    // Its code points as upper-case hexadecimal joined by "-", "1F604", "2764-FE0F".
    QString codePoints() const;
    // The Unicode name, "SMILING FACE WITH OPEN MOUTH AND SMILING EYES".
    QString name() const;
    // The display name people read, "grinning face with smiling eyes".
    QString appleName() const;
    // Text forms that stand for it, ":D".
    QStringList aliases() const;
    QString group() const;
    QString subgroup() const;
    // The emoji version that brought it, "0.6", "13.1".
    QString version() const;
    EmojiQualification qualification() const;
    // Slack's short codes first, then GitHub's, without colons: "smile".
    QStringList shortCodes() const;
    // Slack's short codes alone (empty when Slack has none for it).
    QStringList slackShortCodes() const;

    int index() const { return m_index; }
    friend bool operator==(const EmojiEntry &, const EmojiEntry &) = default;

private:
    int m_index;
};

int emojiCount();

// The first emoji, in table order, whose character or code-point text equals the key,
// whose name, display name or an alias equals it ignoring letter case, or one of whose
// short codes equals the key with one leading and one trailing colon removed.
std::optional<EmojiEntry> findEmoji(QStringView key);

} // namespace quorin::emoji
