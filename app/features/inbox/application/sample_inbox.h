#pragma once

// The demonstration workspace's inbox: the suggestions the language model would make for
// its mails and messages, read from "assets/mock/suggestions.json".

#include "app/features/inbox/data/inbox_entity.h"

#include <qcoro/qcorotask.h>

namespace quorin::inbox {

inline constexpr char kSampleSuggestionsAsset[] = "assets/mock/suggestions.json";

// The sample suggestions, their dates moved as their items' are: a mail's by the whole
// days the demonstration mail moves, a message's by those of the demonstration chat, so
// a suggestion keeps its time of day and its distance from its item. "As soon as
// possible" stays what it is. Throws when the asset is missing or malformed.
QCoro::Task<QList<InboxSuggestionEntity>> loadSampleSuggestions();
QList<InboxSuggestionEntity> sampleSuggestionsFromJson(const QByteArray &json, int mailDays, int chatDays);

// The whole days the demonstration mail and chat are moved by today.
int sampleMailDayShift();
int sampleChatDayShift();

} // namespace quorin::inbox
